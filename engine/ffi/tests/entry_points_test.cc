// The C entry points, linked statically: size cap, test hooks, null buffers and the log sink bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/tests/log_capture.h"
#include "engine/common/tests/wire_bytes.h"
#include "engine/dispatch/process_request.h"
#include "engine/ffi/palvo_core.h"

namespace {

using namespace palvo::test_wire;
using Bytes = std::vector<std::uint8_t>;

// Takes over the answer: the bytes are copied into a vector before palvo_byte_vector_free, since
// answer.ptr may not be read afterwards. Each answer passed here is freed once, so a test must not
// free it again.
Bytes take(PalvoByteVector answer) {
  Bytes bytes(answer.ptr, answer.ptr + answer.len);
  EXPECT_GE(answer.cap, answer.len);
  palvo_byte_vector_free(answer);
  return bytes;
}

Bytes engine_answer(const std::string& request) {
  return take(process_request_bytes(reinterpret_cast<const uint8_t*>(request.data()), request.size()));
}

// Key byte 0x10 is field 2 as a varint, here with the value 4. Field 1, the id, is absent, which
// is how an id of 0 appears on the wire.
const Bytes kRefusedIdZero{0x10, 0x04};

TEST(EngineEntry, SizeCapIsSixtyFourMebibytes) {
  constexpr std::size_t kCap = 67'108'864;
  // Id 3, then one undeclared field filling the rest; without a payload the answer keeps id 3.
  std::string request = varint_field(1, 3);
  // The length is measured with varint(kCap) but written as varint(kCap - header). Both take four
  // bytes, so header is 2 + 2 + 4 = 8 and the declared length is 67,108,856. The assertion below
  // guards that equality.
  const std::size_t header = request.size() + key(99, kLen).size() + varint(kCap).size();
  request += key(99, kLen) + varint(kCap - header);
  ASSERT_EQ(request.size(), header);
  request.resize(kCap, '\0');
  EXPECT_EQ(engine_answer(request), (Bytes{0x08, 0x03, 0x10, 0x04}));

  // One byte past the cap. The request still begins with id 3, yet the expected answer has no id,
  // so the refusal must not depend on reading the request.
  request.push_back('\0');
  palvo::test_log::Capture logs;
  EXPECT_EQ(engine_answer(request), kRefusedIdZero);
  EXPECT_TRUE(logs.records().empty()) << "an oversized request is refused without a record";
}

TEST(EngineEntry, PanicHookAnswersLikeAnOversizedRequest) {
  EXPECT_EQ(take(panic_for_test()), kRefusedIdZero);
  // Ties the literal bytes to the dispatcher's own encoder, so the two cannot drift apart
  // unnoticed.
  EXPECT_EQ(take(panic_for_test()), palvo::dispatch::encode_error(palvo::engine::FAIL_INVARIANT));
  EXPECT_FALSE(e2e_trace_open("anything"));
  EXPECT_FALSE(e2e_trace_open(nullptr));
}

TEST(EngineEntry, NullBuffers) {
  EXPECT_EQ(take(process_request_bytes(nullptr, 0)), kRefusedIdZero);  // an empty request: no payload
  EXPECT_EQ(take(process_request_bytes(nullptr, 5)), (Bytes{0x10, 0x01}));
  // Desktop answers carry the error code in field 1 and no id, hence 0x08 where the engine's
  // answer has 0x10.
  EXPECT_EQ(take(desktop_request_bytes(nullptr, 5)), (Bytes{0x08, 0x01}));
  // One byte over the cap and null at once: code 4 instead of 1 shows that the size is judged
  // before the pointer.
  EXPECT_EQ(take(desktop_request_bytes(nullptr, 67'108'865)), (Bytes{0x08, 0x04}));
  palvo_byte_vector_free(PalvoByteVector{0, nullptr, 0});
}

TEST(EngineEntry, MalformedRequestsAreParseFailures) {
  const std::string malformed[] = {
      len_field(1, "7"),                                                           // id sent length-delimited
      varint_field(1, 7) + len_field(14, len_field(20, len_field(1, bytes({0xC3})))),  // cut UTF-8 in a text field
      varint_field(1, 7) + nested_groups(50, 101),                                  // nesting past the budget
  };
  // Two of these requests carry id 7 ahead of the broken part, but a parse failure answers code 1
  // without any id.
  for (const auto& request : malformed) EXPECT_EQ(engine_answer(request), (Bytes{0x10, 0x01}));
}

TEST(EngineEntry, IdIsEchoed) {
  // A request with id 41 and a next-word member without a method: refused, under the same id.
  EXPECT_EQ(engine_answer(varint_field(1, 41) + len_field(13, "")), (Bytes{0x08, 0x29, 0x10, 0x04}));
}

// Reached through the sink's void* context, so it must outlive the installed sink.
struct SinkState {
  std::vector<std::string> lines;
  int freed = 0;
};

TEST(EngineEntry, ShellSinkReceivesZeroBasedLevelsAndIsReleased) {
  SinkState state;
  CoreLogSink sink{
      &state,
      [](void* context, uint8_t level, const char* category, const char* message) {
        static_cast<SinkState*>(context)->lines.push_back(std::to_string(level) + " " + category + " " + message);
      },
      [](void* context) { ++static_cast<SinkState*>(context)->freed; },
  };
  install_logger_sink(sink);
  // The threshold counts one higher than the level handed to the sink: 2 lets through a warning,
  // which arrives as 1, while 0 silences the same warning for id 3.
  set_log_level(2);
  engine_answer(varint_field(1, 2));
  set_log_level(0);
  engine_answer(varint_field(1, 3));
  // Replacing the sink is what releases the first one. It has to happen before state leaves scope,
  // because the sink holds its address.
  install_logger_sink(CoreLogSink{nullptr, nullptr, nullptr});  // a sink without operations is held and dropped
  EXPECT_EQ(state.lines, std::vector<std::string>{"1 dispatch engine request missing payload (id=2)"});
  EXPECT_EQ(state.freed, 1);
  set_log_level(0);
}

TEST(EngineEntry, ShellSinkReceivesTheDesktopRoadsWarnings) {
  SinkState state;
  CoreLogSink sink{
      &state,
      [](void* context, uint8_t level, const char* category, const char* message) {
        static_cast<SinkState*>(context)->lines.push_back(std::to_string(level) + " " + category + " " + message);
      },
      [](void* context) { ++static_cast<SinkState*>(context)->freed; },
  };
  install_logger_sink(sink);
  set_log_level(2);
  const std::string no_member;
  // An empty string still has a non-null data pointer, so this call and the null one below cover
  // both forms of an empty request.
  EXPECT_EQ(take(desktop_request_bytes(reinterpret_cast<const uint8_t*>(no_member.data()), 0)), (Bytes{0x08, 0x04}));
  set_log_level(1);  // errors only: the warning is never built
  EXPECT_EQ(take(desktop_request_bytes(nullptr, 0)), (Bytes{0x08, 0x04}));
  install_logger_sink(CoreLogSink{nullptr, nullptr, nullptr});
  EXPECT_EQ(state.lines, std::vector<std::string>{"1 palvo_macos_ffi desktop request has no variant"});
  EXPECT_EQ(state.freed, 1);
  // The level outlives the test, so it is set back to 0 for whatever runs next.
  set_log_level(0);
}

}  // namespace
