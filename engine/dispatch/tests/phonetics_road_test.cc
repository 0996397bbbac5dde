/*
 * Sends phonetics and case-transform requests through the dispatch entry and checks what comes
 * back, as raw bytes where the wire form matters and as parsed messages elsewhere. Phonetics
 * requests are put together from field numbers, so reserved fields and repeated methods can be
 * sent too; case requests come from the generated messages. Refusals are checked together with the
 * log records they leave, so a Capture has to exist before the request is sent. The last test
 * mixes three payload members over several threads and counts the answers that do not belong to
 * their request.
 */
#include "engine/dispatch/phonetics_road.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/common/tests/log_capture.h"
#include "engine/common/tests/wire_bytes.h"
#include "engine/dispatch/tests/dispatch_fixture.h"

namespace palvo::dispatch {
namespace {

using namespace palvo::test_wire;
using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using testing::answer_of;
using testing::as_span;
using testing::as_vector;

// The body is an encoded PhoneticsRequest, carried as payload field 10. An empty body still writes
// the tag and a zero length, so the payload is present while its method is not; the test for a
// request without a method relies on that.
std::string phonetics_request(std::uint32_t id, std::string_view body) {
  return varint_field(1, id) + len_field(10, body);
}

constexpr std::string_view kUnsupported =
    "unsupported op (e.g. PhoneticsRequest.method is None \u2014 likely proto schema mismatch)";

// Comparing whole encoded answers also pins which fields are written. 0x6A is (13 << 3) | 2, the
// length-delimited field 13: followed by 02 08 01 it holds a true bool, followed by 00 it holds
// false, which proto3 leaves out. 0x52 0x00 is field 10, a string result that is empty but
// present.
TEST(PhoneticsRoad, AnswersAreTheExactBytesOfTheResultMember) {
  struct Case {
    std::string_view what;
    std::string method;
    std::string answer;  // the PhoneticsResponse bytes
  };
  // The first method is spelled in raw bytes: 0xC2 0x02 is the varint 322, or (40 << 3) | 2, then
  // comes length 3 and the inner text field with a comma. In the last row fields 13 and 43 are
  // both methods; the answer sits in the bool member, so the later one was served.
  const Case cases[] = {
      {"comma attaches", bytes({0xC2, 0x02, 0x03, 0x0A, 0x01, 0x2C}), bytes({0x6A, 0x02, 0x08, 0x01})},
      {"katakana middle dot is no joiner", len_field(42, len_field(1, "\u30FB")), bytes({0x6A, 0x00})},
      {"middle dot is the joiner", len_field(42, len_field(1, "\u00B7")), bytes({0x6A, 0x02, 0x08, 0x01})},
      {"full-width comma is not spaced", len_field(43, len_field(1, "\uFF0C")), bytes({0x6A, 0x00})},
      {"no period after punctuation",
       len_field(44, len_field(1, "\u3002 ") + varint_field(2, 10)), bytes({0x52, 0x00})},
      {"tl_to_poj of the empty text", len_field(13, ""), bytes({0x52, 0x00})},
      {"reserved field 10 is ignored", len_field(10, "x") + len_field(43, len_field(1, ",")),
       bytes({0x6A, 0x02, 0x08, 0x01})},
      {"the method read last wins", len_field(13, len_field(1, "a")) + len_field(43, len_field(1, ",")),
       bytes({0x6A, 0x02, 0x08, 0x01})},
  };
  for (const auto& c : cases) {
    // The request string is a temporary that lives until the end of this full expression, so it
    // outlasts the call that reads it.
    const std::vector<std::uint8_t> encoded = process_request(as_span(phonetics_request(3, c.method)));
    EXPECT_EQ(encoded, as_vector(varint_field(1, 3) + len_field(10, c.answer))) << c.what;
  }
}

TEST(PhoneticsRoad, TextMethodsRunTheirConversions) {
  struct Case {
    std::string method;
    std::string output;
  };
  const std::string period = len_field(1, "tsiah-png ");
  // The three period rows share one text that ends in a space. With 120 in field 2 they yield a
  // period and a space, with field 3 set as well the full-width period, and with 300 an empty
  // output that is still a success.
  const Case cases[] = {
      {len_field(41, len_field(1, "T\u00E2i-u\u00E2n")), "tai5-uan5"},
      {len_field(41, len_field(1, "a--b")), "a--b"},
      {len_field(44, period + varint_field(2, 120)), ". "},
      {len_field(44, period + varint_field(2, 120) + varint_field(3, 1)), "\u3002"},
      {len_field(44, period + varint_field(2, 300)), ""},
  };
  for (const auto& c : cases) {
    const engine::Response answer = answer_of(phonetics_request(4, c.method));
    EXPECT_EQ(answer.error(), engine::OK) << c.output;
    // Fatal, because reading string_result() from an answer that holds another member gives an
    // empty output, which the last row would accept.
    ASSERT_TRUE(answer.phonetics().has_string_result()) << c.output;
    EXPECT_EQ(answer.phonetics().string_result().output(), c.output);
  }
}

TEST(PhoneticsRoad, ToneVariationsAnswerTheThreeTables) {
  Capture logs;
  // 0x92 0x01 is the varint 146, or (18 << 3) | 2: method field 18 with an empty body.
  const engine::Response answer = answer_of(phonetics_request(6, bytes({0x92, 0x01, 0x00})));
  EXPECT_EQ(answer.error(), engine::OK);
  ASSERT_TRUE(answer.phonetics().has_tone_variations_result());
  const engine::ToneVariationsResult& tables = answer.phonetics().tone_variations_result();
  EXPECT_FALSE(tables.poj_variations().empty());
  EXPECT_FALSE(tables.tl_variations().empty());
  EXPECT_GE(tables.universal_variations().size(), tables.tl_variations().size());
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].category, "phonetics::tone_variations");
  EXPECT_TRUE(logs.records()[0].message.starts_with("tone_variations init bulk-pull (poj=")) << logs.records()[0].message;
}

TEST(PhoneticsRoad, RequestWithoutMethodIsAnInvariantFailure) {
  Capture logs;
  const std::vector<std::uint8_t> encoded = process_request(as_span(phonetics_request(5, "")));
  // Id 5 in field 1 and error 4, FAIL_INVARIANT, in field 2, with no payload after them. The id
  // survives because the envelope itself was decoded.
  EXPECT_EQ(encoded, (std::vector<std::uint8_t>{0x08, 0x05, 0x10, 0x04}));
  const std::vector<Record> records = logs.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].category, "phonetics::requests");
  EXPECT_EQ(records[1], (Record{Level::Warn, "dispatch", fmt::format("phonetics dispatch failed (id=5): {}", kUnsupported)}));
  // The engine keeps serving.
  EXPECT_EQ(answer_of(phonetics_request(6, len_field(42, len_field(1, "\u00B7")))).phonetics().bool_result().value(),
            true);
}

engine::Request case_request(std::uint32_t id) {
  engine::Request request;
  request.set_id(id);
  return request;
}

engine::Request tone_case(std::string_view input, int kind, bool force_lowercase_marker = false) {
  engine::Request request = case_request(7);
  // Calling mutable_config_snapshot() creates the snapshot, so it is called just when the flag is
  // wanted and the other rows run without one.
  if (force_lowercase_marker) request.mutable_config_snapshot()->set_force_lowercase_nasal_marker(true);
  engine::ToneCase& method = *request.mutable_case_transform()->mutable_tone_case();
  method.set_input(std::string(input));
  // The cast lets a row send a number outside the enum, such as 7; proto3 enums are open, so the
  // value survives encoding.
  method.set_kind(static_cast<engine::ToneCaseKind>(kind));
  return request;
}

engine::Request input_case(std::string_view text, int letter_case, std::string_view mode = "") {
  engine::Request request = case_request(7);
  if (!mode.empty()) request.mutable_config_snapshot()->set_input_mode(std::string(mode));
  engine::TransformInputCase& method = *request.mutable_case_transform()->mutable_transform_input_case();
  method.set_text(std::string(text));
  method.set_letter_case(static_cast<engine::LetterCase>(letter_case));
  return request;
}

TEST(CaseRoad, TransformsRunInTheSnapshotsMode) {
  struct Case {
    std::string_view what;
    engine::Request request;
    std::string_view output;
  };
  const Case cases[] = {
      {"first letter of a tone-marked word", tone_case("\u00F3o", engine::TONE_CASE_KIND_UPPERCASE_FIRST), "\u00D3o"},
      {"nasal marker raised", tone_case("\u207F", engine::TONE_CASE_KIND_UPPERCASE_ALL), "\u1D3A"},
      {"nasal marker kept small", tone_case("\u207F", engine::TONE_CASE_KIND_UPPERCASE_ALL, true), "\u207F"},
      {"nasal marker lowered", tone_case("\u1D3A", engine::TONE_CASE_KIND_LOWERCASE), "\u207F"},
      {"capitalised", input_case("tSIT", engine::LETTER_CASE_UPPERCASED), "Tsit"},
      {"caps lock", input_case("tSit", engine::LETTER_CASE_CAPS_LOCKED), "TSIT"},
      {"unspecified lowers", input_case("tSIT", engine::LETTER_CASE_UNSPECIFIED), "tsit"},
      {"out of range lowers", input_case("tSIT", 7), "tsit"},
      {"empty text", input_case("", engine::LETTER_CASE_UPPERCASED), ""},
      {"phonetic-symbol mode cases as TL", input_case("\u00F3o", engine::LETTER_CASE_CAPS_LOCKED, "tps"),
       "\u00D3O"},
  };
  for (const auto& c : cases) {
    const engine::Response answer = answer_of(c.request);
    EXPECT_EQ(answer.id(), 7u) << c.what;
    EXPECT_EQ(answer.error(), engine::OK) << c.what;
    ASSERT_TRUE(answer.case_transform().has_string_result()) << c.what;
    EXPECT_EQ(answer.case_transform().string_result().output(), c.output) << c.what;
  }
}

TEST(CaseRoad, MissingMethodAndUnknownToneKindAreRefusedAlike) {
  engine::Request no_method = case_request(7);
  // Called for its effect: it selects the case member and leaves the method inside it unset.
  no_method.mutable_case_transform();
  const engine::Request refused[] = {no_method, tone_case("a", engine::TONE_CASE_KIND_UNSPECIFIED), tone_case("a", 7)};
  for (const auto& request : refused) {
    // A new Capture for each pass, since the expected list holds the single record of one request.
    Capture logs;
    const std::string bytes = request.SerializeAsString();
    EXPECT_EQ(process_request(as_span(bytes)), (std::vector<std::uint8_t>{0x08, 0x07, 0x10, 0x04}));
    EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Warn, "dispatch", "case request missing method (id=7)"}}));
  }
}

// The entry is called from several threads at once (the shell's user-data queue, the search task, the main
// thread); every answer must still be its own request's.
TEST(Roads, ConcurrentRequestsGetTheirOwnAnswers) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  // One slot per thread, so no two threads write the same element and no lock is needed.
  std::vector<int> mismatches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop counter moves on while the thread
    // runs.
    threads.emplace_back([t, &mismatches] {
      for (int round = 0; round < kRounds; ++round) {
        // Thread 2 in round 5 uses id 2006. Rounds stay below 1000, so ids of different threads
        // cannot collide, and the + 1 avoids 0, the id an answer has when none was set.
        const std::uint32_t id = static_cast<std::uint32_t>(t * 1000 + round + 1);
        engine::Request request;
        request.set_id(id);
        request.set_generation(77);
        switch (round % 3) {
          case 0: request.mutable_phonetics()->mutable_is_spaced_punctuation()->set_text(","); break;
          case 1: request.mutable_case_transform()->mutable_transform_input_case()->set_text("tsit"); break;
          default: request.mutable_nextword()->mutable_reset_all()->mutable_input()->set_now_ms(round); break;
        }
        const engine::Response answer = answer_of(request);
        // The case numbers can be compared because an answer member has the same field number as
        // the request member it answers, for example 14 for case transforms.
        const bool own = answer.id() == id && answer.error() == engine::OK &&
                         static_cast<int>(answer.payload_case()) == static_cast<int>(request.payload_case());
        mismatches[t] += own ? 0 : 1;
      }
    });
  }
  // The joins come before the comparison, so all counts are final and visible to this thread.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace palvo::dispatch
