#include "desktop/ffi/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/ffi/runtime.h"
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

// A text setting as the shell writes it into a snapshot.
std::string text_setting(std::string_view name, std::string_view text) {
  return len_field(1, len_field(1, name) + len_field(2, len_field(2, text)));
}

// The shell sends the same snapshot bytes again and again; a request that brings the bytes of the last snapshot
// decoded is served as decoding the whole request afresh serves it (on a new thread, which has kept nothing).
TEST(DesktopAnswer, ASnapshotSentAgainIsServedAsDecodingItAgainWould) {
  const std::string shortcuts = len_field(16, "");  // composing_shortcuts: needs the snapshot
  const std::string sound = text_setting("toneInputScheme", "telex") +
                            text_setting("composingShortcut.nextCandidate", "|005D");
  const std::string other = text_setting("composingShortcut.nextCandidate", "|005D");
  const std::string unknown = text_setting("bogus", "x");
  const std::string requests[] = {
      shortcuts + len_field(10, sound),
      shortcuts + len_field(10, sound),                          // the same bytes: kept
      len_field(10, sound) + shortcuts,                          // before the member
      shortcuts + varint_field(99, 1) + len_field(10, sound),    // beside an undeclared field
      shortcuts + len_field(10, sound) + len_field(10, sound),   // twice: merged into a repeated name
      shortcuts + len_field(10, sound) + key(99, kEndGroup),     // damage elsewhere
      len_field(14, "") + len_field(10, sound),                  // another member, refused before the snapshot
      shortcuts + len_field(10, unknown),
      shortcuts + len_field(10, unknown),
      shortcuts + len_field(10, other),
      shortcuts + len_field(10, sound),
      shortcuts + len_field(10, ""),                             // empty: every setting at its default
      shortcuts + len_field(10, ""),
      shortcuts,                                                 // none
      shortcuts + len_field(10, other),
  };
  struct Served {
    Bytes answer;
    std::vector<Record> logs;
    bool operator==(const Served&) const = default;
  };
  runtime::Shell shell;
  const auto serve = [&](const std::string& request) {
    Capture logs;
    Served served{answer(std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()), shell),
                  {}};
    served.logs = logs.records();
    return served;
  };
  std::vector<Bytes> answers;
  for (const std::string& request : requests) {
    const Served kept = serve(request);
    Served afresh;
    std::thread([&] { afresh = serve(request); }).join();
    EXPECT_EQ(kept, afresh) << answers.size();
    answers.push_back(kept.answer);
  }
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_GT(answers[0].size(), 100u) << "the shortcuts were answered";
  EXPECT_EQ(answers[4], kInvariant) << "a repeated name";
  EXPECT_EQ(answers[5], kParseFailed);
  EXPECT_EQ(answers[8], kInvariant) << "an unknown name";
  EXPECT_NE(answers[9], answers[0]) << "another snapshot, other shortcuts";
  EXPECT_EQ(answers[13], kInvariant) << "no snapshot";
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

// Session replies with candidate cells are written partly by hand; they must stay exactly what protobuf writes
// for the whole message, whatever the reply holds.
TEST(DesktopAnswer, SessionRepliesWithCellsAreWrittenAsProtobufWritesThem) {
  using namespace palvo::desktop_shell;
  // A field added to one of these messages must be written by the hand-written encoder too.
  EXPECT_EQ(DesktopResponse::descriptor()->field_count(), 15);
  EXPECT_EQ(SessionReply::descriptor()->field_count(), 4);
  EXPECT_EQ(Effect::descriptor()->field_count(), 9);
  EXPECT_EQ(CandidatesChanged::descriptor()->field_count(), 3);
  EXPECT_EQ(CandidateCell::descriptor()->field_count(), 2);

  const auto cells = [](int count, std::size_t text_bytes) {
    CandidatesChanged changed;
    for (int i = 0; i < count; ++i) {
      auto* cell = changed.add_cells();
      cell->set_text(i == 1 ? std::string() : std::string(text_bytes, static_cast<char>('a' + i % 26)));
      if (i % 3 == 0) cell->set_annotation(i == 3 ? std::string() : "ann" + std::to_string(i));
    }
    return changed;
  };
  struct Case {
    bool ignored, handled, composing;
    palvo::engine::ErrorCode error;
    std::vector<CandidatesChanged> lists;  // each becomes a candidates_changed effect between two others
  };
  const Case cases[] = {
      {false, true, true, palvo::engine::OK, {cells(1, 3)}},
      {true, false, false, palvo::engine::FAIL_INTERNAL, {cells(5, 9), cells(2, 1)}},
      {false, true, false, palvo::engine::OK, {cells(120, 40)}},   // lengths of two and three varint bytes
      {false, false, true, palvo::engine::OK, {cells(3, 200)}},
      {true, true, true, palvo::engine::OK, {}},  // no cells: protobuf writes it all
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    DesktopResponse whole;
    whole.set_error(c.error);
    SessionReply* reply = whole.mutable_session();
    reply->set_ignored(c.ignored);
    reply->set_handled(c.handled);
    reply->set_is_composing(c.composing);
    reply->add_effects()->mutable_set_marked_text()->set_text("ㄉ");
    for (std::size_t i = 0; i < c.lists.size(); ++i) {
      CandidatesChanged* changed = reply->add_effects()->mutable_candidates_changed();
      *changed = c.lists[i];
      changed->set_leads_with_literal_roman(i % 2 == 0);
      changed->set_anchor_end_utf16(static_cast<std::uint32_t>(i * 300));
      reply->add_effects()->mutable_navigate();
    }

    runtime::Answer answer(whole);
    for (auto& effect : *answer.response.mutable_session()->mutable_effects()) {
      if (!effect.has_candidates_changed()) continue;
      CandidatesChanged only_cells;
      *only_cells.mutable_cells() = effect.candidates_changed().cells();
      answer.cell_lists.push_back(only_cells.SerializeAsString());
      effect.mutable_candidates_changed()->clear_cells();
    }
    EXPECT_EQ(encode(answer), bytes_of(whole.SerializeAsString())) << "case " << n;
  }
}

}  // namespace
}  // namespace palvo_macos_ffi
