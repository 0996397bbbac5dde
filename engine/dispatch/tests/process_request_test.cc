/*
 * Checks how process_request treats the envelope: decoding it, choosing the road for the payload
 * member, echoing the id, and turning failures into error codes and log lines. Most tests pass in
 * their own Roads, whose handlers echo the context, return a chosen failure or throw, so the
 * outcome depends on the envelope code and not on an engine. Two file-level variables link
 * handlers and tests: seen is written by a road and read afterwards, while failure_to_return must
 * be set before the request is sent. Answers are parsed by answer_over, or compared as bytes where
 * the written fields matter.
 */
#include "engine/dispatch/process_request.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/common/tests/log_capture.h"
#include "engine/common/tests/wire_bytes.h"
#include "engine/dispatch/tests/dispatch_fixture.h"

namespace palvo::dispatch {
namespace {

using namespace palvo::test_wire;
using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using testing::as_span;

// That the answer parses is itself a check in each test using this helper. It is not fatal, so the
// caller's own expectations still run on whatever was parsed.
engine::Response answer_over(std::string_view bytes, const Roads& roads = engine_roads()) {
  const std::vector<std::uint8_t> encoded = process_request(as_span(bytes), roads);
  engine::Response answer;
  EXPECT_TRUE(answer.ParseFromArray(encoded.data(), static_cast<int>(encoded.size())));
  return answer;
}

// Encodes the id and a case body as payload field 14. Tests put further envelope fields in front
// of the result, which works because protobuf accepts fields in any order.
std::string case_request(std::uint32_t id, std::string_view case_body) {
  return varint_field(1, id) + len_field(14, case_body);
}

// Roads the tests drive: the case road echoes what it saw of the envelope; the others fail or fault.
struct Seen {
  std::uint32_t id = 0;
  std::uint64_t generation = 0;
  std::string input_mode;
  // Starts as true, the opposite of what the first request without a snapshot must report, so a
  // road that did not run cannot pass for one that saw no sources.
  bool has_sources = true;
};
Seen seen;

RoadResult echo_case(const RequestContext& context, const engine::CaseRequest&, engine::CaseResponse&) {
  // Copies the values out, so the test can read them after the context is gone. The empty return
  // value means success, and the untouched answer becomes an empty member on the wire.
  seen = {context.id, context.generation, context.config.input_mode(), context.config.has_dictionary_sources()};
  return {};
}

// Just the case road is set. A request for another member finds no road and is answered with
// FAIL_INVARIANT.
const Roads kEchoRoads{.case_transform = &echo_case};

// Zero bytes are a valid protobuf message with its fields at their defaults, so this fails for the
// absent payload and not in decoding, and the logged id is 0.
TEST(ProcessRequest, EmptyInputIsARequestWithoutPayload) {
  Capture logs;
  const engine::Response answer = answer_over("");
  EXPECT_EQ(answer.id(), 0u);
  EXPECT_EQ(answer.error(), engine::FAIL_INVARIANT);
  EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET);
  EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Warn, "dispatch", "engine request missing payload (id=0)"}}));
}

TEST(ProcessRequest, RequestWithoutPayloadKeepsItsId) {
  // 0x08 0x07 is id 7, and 0x10 0x04 is field 2 with FAIL_INVARIANT.
  const std::vector<std::uint8_t> encoded = process_request(as_span(varint_field(1, 7)));
  EXPECT_EQ(encoded, (std::vector<std::uint8_t>{0x08, 0x07, 0x10, 0x04}));
}

TEST(ProcessRequest, UndecodableRequestsAreRefusedAsParseFailures) {
  struct Case {
    std::string_view what;
    std::string bytes;
    std::string logged;
  };
  const std::string prefix = "engine request decode failed: failed to decode Protobuf message: ";
  // The first row announces 4 payload bytes and sends 2. The field paths in the messages run from
  // the innermost field outwards. 0xE2 0x82 is the start of a three-byte UTF-8 sequence without
  // its last byte. Depth 100 is refused inside the payload but accepted beside it, because the
  // payload message takes up a level of its own.
  const Case cases[] = {
      {"ends inside a field", varint_field(1, 5) + key(14, kLen) + varint(4) + "ab", prefix + "Request.payload: buffer underflow"},
      {"id with the wrong wire type", len_field(1, "x"),
       prefix + "Request.id: invalid wire type: LengthDelimited (expected Varint)"},
      {"payload text with the wrong wire type", case_request(5, len_field(13, varint_field(1, 3))),
       prefix + "ToneCase.input: CaseRequest.method: Request.payload: invalid wire type: Varint (expected LengthDelimited)"},
      {"invalid UTF-8 in payload text", case_request(5, len_field(20, len_field(1, bytes({0xE2, 0x82})))),
       prefix + "TransformInputCase.text: CaseRequest.method: Request.payload: invalid string value: data is not UTF-8 "
                "encoded"},
      {"groups nested too deep", varint_field(1, 5) + nested_groups(99, 101), prefix + "recursion limit reached"},
      {"groups nested too deep inside the payload", case_request(5, nested_groups(99, 100)),
       prefix + "Request.payload: recursion limit reached"},
  };
  for (const auto& c : cases) {
    Capture logs;
    const engine::Response answer = answer_over(c.bytes, kEchoRoads);
    // Several rows carry a readable id 5 ahead of the fault, yet the answer has 0: once decoding
    // fails, no part of the request is used.
    EXPECT_EQ(answer.id(), 0u) << c.what;
    EXPECT_EQ(answer.error(), engine::FAIL_PARSE) << c.what;
    EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET) << c.what;
    EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Warn, "dispatch", c.logged}})) << c.what;
  }
  // The deepest nesting still allowed is served.
  EXPECT_EQ(answer_over(varint_field(1, 5) + nested_groups(99, 100) + len_field(14, ""), kEchoRoads).error(), engine::OK);
}

// The four bytes expected at the end are id 9 and then 0x72, or (14 << 3) | 2, the member number
// the request used. No error field is written, and a reader takes its absence as OK.
TEST(ProcessRequest, ServedRequestEchoesIdAndAnswersTheSameMember) {
  const engine::Response answer = answer_over(case_request(9, ""), kEchoRoads);
  EXPECT_EQ(answer.id(), 9u);
  EXPECT_EQ(answer.error(), engine::OK);
  EXPECT_EQ(answer.payload_case(), engine::Response::kCaseTransform);
  // An empty answer member is still written: tag and length 0.
  EXPECT_EQ(process_request(as_span(case_request(9, "")), kEchoRoads),
            (std::vector<std::uint8_t>{0x08, 0x09, 0x72, 0x00}));
}

TEST(ProcessRequest, RoadsSeeGenerationAndEffectiveConfig) {
  seen = {};
  // Field 4 is the generation. The returned answer is not needed, since the road leaves what it
  // saw in seen.
  answer_over(varint_field(4, 12) + case_request(3, ""), kEchoRoads);
  EXPECT_EQ(seen.id, 3u);
  EXPECT_EQ(seen.generation, 12u);
  EXPECT_EQ(seen.input_mode, "");
  EXPECT_FALSE(seen.has_sources);

  // Field 3 is the config snapshot. Its field 2 is the input mode and its field 15 an empty
  // sources message, whose presence alone must reach the road. The road overwrites the whole of
  // seen, so no reset is needed in between.
  answer_over(len_field(3, len_field(2, "poj") + len_field(15, "")) + case_request(3, ""), kEchoRoads);
  EXPECT_EQ(seen.input_mode, "poj");
  EXPECT_TRUE(seen.has_sources);
}

TEST(ProcessRequest, UndeclaredFieldsAreDroppedAndTheLastMemberWins) {
  // Retired field 2, an unknown number, then a lexicon member replaced by the case member.
  const std::string bytes =
      varint_field(2, 1) + varint_field(1, 4) + len_field(77, "zz") + len_field(12, "") + len_field(14, "");
  // If the lexicon member had been kept, kEchoRoads would have had no road for it and the answer
  // would carry an error and no payload.
  const engine::Response answer = answer_over(bytes, kEchoRoads);
  EXPECT_EQ(answer.id(), 4u);
  EXPECT_EQ(answer.payload_case(), engine::Response::kCaseTransform);
}

TEST(ProcessRequest, UnservedMemberIsAnInvariantFailureWithItsLogLine) {
  struct Case {
    std::string bytes;
    std::string logged;
    std::string category;
  };
  // The log wording is fixed per member: the case member is "case" at the start of its line but
  // "case_transform" in the reason, and user data has its own category and phrase.
  const Case cases[] = {
      {len_field(10, ""), "phonetics dispatch failed (id=5): no engine serves phonetics yet", "dispatch"},
      {len_field(11, ""), "composing dispatch failed (id=5): no engine serves composing yet", "dispatch"},
      {len_field(12, ""), "lexicon dispatch failed (id=5): no engine serves lexicon yet", "dispatch"},
      {len_field(13, ""), "nextword dispatch failed (id=5): no engine serves nextword yet", "dispatch"},
      {len_field(14, ""), "case dispatch failed (id=5): no engine serves case_transform yet", "dispatch"},
      {len_field(15, ""), "user-data request refused (id=5): no engine serves user_data yet",
       "dispatch::user_data::with_stores"},
  };
  const Roads none{};
  for (const auto& c : cases) {
    Capture logs;
    const engine::Response answer = answer_over(varint_field(1, 5) + c.bytes, none);
    EXPECT_EQ(answer.id(), 5u);
    EXPECT_EQ(answer.error(), engine::FAIL_INVARIANT);
    EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET);
    EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Warn, c.category, c.logged}}));
  }
}

// Shared by the three failing roads below, so one set of functions can produce whatever kind of
// failure a row asks for.
DispatchError failure_to_return = DispatchError::invariant("");

RoadResult failing_lexicon(const RequestContext&, const engine::LexiconRequest&, engine::LexiconResponse&) {
  // The error is copied into the result, so the variable keeps its value.
  return std::unexpected(failure_to_return);
}
RoadResult failing_case(const RequestContext&, const engine::CaseRequest&, engine::CaseResponse&) {
  return std::unexpected(failure_to_return);
}
RoadResult failing_user_data(const RequestContext&, const engine::UserDataRequest&, engine::UserDataResponse&) {
  return std::unexpected(failure_to_return);
}

TEST(ProcessRequest, RoadFailuresMapByKindWithTheMembersLogLines) {
  struct Case {
    int member;
    DispatchError error;
    engine::ErrorCode code;
    Record logged;
  };
  // The error kind decides the code, the member decides the wording. A no_method error shares
  // FAIL_INVARIANT with invariant errors, but its message is logged as it is with the id appended.
  // An I/O failure is a warning for the lexicon and an error for user data.
  const Case cases[] = {
      {12, DispatchError::parse("path `a` is not absolute"), engine::FAIL_PARSE,
       {Level::Warn, "dispatch", "lexicon dispatch failed (id=8): path `a` is not absolute"}},
      {12, DispatchError::io("mmap `/d`: gone"), engine::FAIL_IO,
       {Level::Warn, "dispatch", "lexicon dispatch failed (id=8): mmap `/d`: gone"}},
      {12, DispatchError::internal("internal lexicon error: x"), engine::FAIL_INTERNAL,
       {Level::Warn, "dispatch", "lexicon dispatch failed (id=8): internal lexicon error: x"}},
      {12, DispatchError::no_method("lexicon request missing method"), engine::FAIL_INVARIANT,
       {Level::Warn, "dispatch", "lexicon request missing method (id=8)"}},
      {14, DispatchError::no_method("case request missing method"), engine::FAIL_INVARIANT,
       {Level::Warn, "dispatch", "case request missing method (id=8)"}},
      {15, DispatchError::invariant("user data is not open yet"), engine::FAIL_INVARIANT,
       {Level::Warn, "dispatch::user_data::with_stores", "user-data request refused (id=8): user data is not open yet"}},
      {15, DispatchError::io("custom dictionary failed"), engine::FAIL_IO,
       {Level::Error, "dispatch::user_data::with_stores", "user-data store failed (id=8): custom dictionary failed"}},
  };
  const Roads failing{.lexicon = &failing_lexicon, .case_transform = &failing_case, .user_data = &failing_user_data};
  for (const auto& c : cases) {
    // Must come before the request, because the road reads the variable when it is called.
    failure_to_return = c.error;
    Capture logs;
    // The member number picks the failing road; an empty body is enough, as these roads ignore the
    // request.
    const engine::Response answer = answer_over(varint_field(1, 8) + len_field(c.member, ""), failing);
    EXPECT_EQ(answer.id(), 8u) << c.logged.message;
    EXPECT_EQ(answer.error(), c.code) << c.logged.message;
    EXPECT_EQ(answer.payload_case(), engine::Response::PAYLOAD_NOT_SET) << c.logged.message;
    EXPECT_EQ(logs.records(), std::vector<Record>{c.logged});
  }
}

RoadResult faulting_case(const RequestContext&, const engine::CaseRequest&, engine::CaseResponse& answer) {
  // Part of the answer is filled in before the throw, so the test can show that none of it reaches
  // the caller.
  answer.mutable_string_result()->set_output("half-built");
  throw std::runtime_error("fault inside a road");
}

TEST(ProcessRequest, FaultInsideARoadIsAnsweredInternalWithIdZero) {
  Capture logs;
  const std::vector<std::uint8_t> encoded =
      process_request(as_span(case_request(6, "")), Roads{.case_transform = &faulting_case});
  // The result equals a bare encoded error: 0x10 0x02 is FAIL_INTERNAL, and there is no id
  // although 6 had been sent. The exception does not leave process_request, and its text is not in
  // the log line.
  EXPECT_EQ(encoded, encode_error(engine::FAIL_INTERNAL));
  EXPECT_EQ(encoded, (std::vector<std::uint8_t>{0x10, 0x02}));
  EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Error, "dispatch", "engine dispatch panicked"}}));
}

TEST(ErrorCodes, KindsAndLogNames) {
  EXPECT_EQ(error_code(ErrorKind::Parse), engine::FAIL_PARSE);
  EXPECT_EQ(error_code(ErrorKind::Io), engine::FAIL_IO);
  EXPECT_EQ(error_code(ErrorKind::Invariant), engine::FAIL_INVARIANT);
  EXPECT_EQ(error_code(ErrorKind::Internal), engine::FAIL_INTERNAL);
  EXPECT_EQ(error_code_log_name(engine::OK), "Ok");
  EXPECT_EQ(error_code_log_name(engine::FAIL_INVARIANT), "FailInvariant");
  // A number outside the enum is logged under the name of the internal failure.
  EXPECT_EQ(error_code_log_name(7), "FailInternal");
}

}  // namespace
}  // namespace palvo::dispatch
