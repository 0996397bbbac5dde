#include "desktop/ffi/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/common/tests/log_capture.h"
#include "engine/common/tests/wire_bytes.h"

namespace palvo_macos_ffi {
namespace {

using namespace palvo::test_wire;
using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using Bytes = std::vector<std::uint8_t>;

Bytes answer_of(std::string_view bytes) {
  return answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

const Bytes kParseFailed{0x08, 0x01};
const Bytes kInvariant{0x08, 0x04};
const Bytes kVersionReply = bytes_of(std::string("\x12\x07\x0A\x05") + "3.9.0");
const std::string kDecodeFailed = "desktop request decode failed: failed to decode Protobuf message: ";

std::string key_request(std::string_view body) { return len_field(6, body); }

TEST(DesktopAnswer, VersionIsAnsweredWithTheFixedText) {
  EXPECT_EQ(answer_of(len_field(1, "")), kVersionReply);
  // Whatever the field-less member carries is skipped; the last member on the wire decides.
  EXPECT_EQ(answer_of(key_request(varint_field(1, 3)) + len_field(1, varint_field(7, 1) + len_field(8, "x"))),
            kVersionReply);
  // A settings snapshot before or after the member changes nothing here.
  EXPECT_EQ(answer_of(len_field(10, "") + len_field(1, "")), kVersionReply);
  EXPECT_EQ(answer_of(len_field(1, "") + len_field(10, "")), kVersionReply);
  // Undeclared top-level numbers, the reserved 3 included, are skipped.
  EXPECT_EQ(answer_of(varint_field(3, 1) + len_field(1, "") + varint_field(99, 1)), kVersionReply);
}

TEST(DesktopAnswer, RequestWithoutMemberIsRefusedWithItsWarning) {
  for (const std::string& bytes : {std::string(), len_field(10, "")}) {
    Capture logs;
    EXPECT_EQ(answer_of(bytes), kInvariant);
    EXPECT_EQ(logs.records(),
              (std::vector<Record>{{Level::Warn, "palvo_macos_ffi", "desktop request has no variant"}}));
  }
}

TEST(DesktopAnswer, UndecodableRequestsAnswerParseFailureAndLogTheDescription) {
  struct Case {
    std::string bytes;
    std::string description;
  };
  const Case cases[] = {
      {key_request(len_field(1, "")), "KeyRequest.token: DesktopRequest.request: invalid wire type: LengthDelimited (expected Varint)"},
      {key_request(len_field(2, len_field(2, bytes({0xFF})))),
       "KeyEvent.characters: KeyRequest.event: DesktopRequest.request: invalid string value: data is not UTF-8 encoded"},
      {key_request(len_field(3, varint_field(3, 1))),
       "PanelState.slot_indices: KeyRequest.panel: DesktopRequest.request: invalid wire type: Varint (expected "
       "LengthDelimited)"},
      {len_field(10, len_field(1, len_field(2, key(1, kLen) + varint(1)))),
       "SettingValue.value: SettingEntry.value: SettingsSnapshot.entries: DesktopRequest.settings: invalid wire "
       "type: LengthDelimited (expected Varint)"},
      {key(1, kLen) + varint(3), "DesktopRequest.request: buffer underflow"},
      {varint_field(0, 1), "invalid tag value: 0"},
      {key(2, 6), "invalid wire type value: 6"},
      {key(1, kLen) + std::string(10, '\x80') + bytes({0x01}), "DesktopRequest.request: invalid varint"},
      {key(99, kEndGroup), "unexpected end group tag"},
      {nested_groups(99, 101), "recursion limit reached"},
      {nested_groups(99, 100, varint_field(1, 0)), "recursion limit reached"},
  };
  for (const auto& c : cases) {
    Capture logs;
    EXPECT_EQ(answer_of(c.bytes), kParseFailed) << c.description;
    EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Warn, "palvo_macos_ffi", kDecodeFailed + c.description}}));
  }
  // The deepest nesting allowed decodes.
  EXPECT_EQ(answer_of(nested_groups(99, 100) + len_field(1, "")), kVersionReply);
}

TEST(DesktopAnswer, RefusalsAreLoggedWithTheirDebugForm) {
  struct Case {
    std::string bytes;
    std::string refusal;
  };
  const Case cases[] = {
      {key_request(varint_field(1, 1)), "NotConfigured"},
      {len_field(4, ""), "NotConfigured"},
      {len_field(21, ""), "NotConfigured"},
      {len_field(14, ""), "Missing(\"event\")"},
  };
  for (const auto& c : cases) {
    Capture logs;
    EXPECT_EQ(answer_of(c.bytes), kInvariant) << c.refusal;
    EXPECT_EQ(logs.records(),
              (std::vector<Record>{{Level::Warn, "palvo_macos_ffi", "desktop request refused: " + c.refusal}}));
  }
}

TEST(DesktopAnswer, SizeCapIsSixtyFourMebibytes) {
  // Exactly the cap: the version member followed by one undeclared field filling the rest.
  std::string request = len_field(1, "");
  const std::string head = key(99, kLen) + varint(kMaxRequestBytes);  // length is fixed up below
  const std::size_t header = request.size() + head.size();
  const std::size_t body = kMaxRequestBytes - header;
  request += key(99, kLen) + varint(body);
  ASSERT_EQ(request.size(), header) << "the length prefix keeps its width";
  request.resize(kMaxRequestBytes, '\0');
  {
    Capture logs;
    EXPECT_EQ(answer_of(request), kVersionReply);
  }
  request.push_back('\0');
  Capture logs;
  EXPECT_EQ(answer_of(request), kInvariant);
  EXPECT_TRUE(logs.records().empty());
}

TEST(DesktopAnswer, ErrorAnswersCarryTheCodeAlone) {
  EXPECT_EQ(encode_error(palvo::engine::FAIL_INTERNAL), (Bytes{0x08, 0x02}));
}

}  // namespace
}  // namespace palvo_macos_ffi
