// The direct reading of composing answers against the message reading it stands in for: whatever it reads must
// equal what strict decoding and `ContinuousFetchResult::decode` give, and the answers the engine sends on a key
// must be read directly (else nothing was gained).
#include "desktop/core/engine/answer_reader.h"

#include <gtest/gtest.h>

#include <google/protobuf/unknown_field_set.h>

#include <random>
#include <string>
#include <vector>

#include "engine/common/strict_decode.h"
#include "engine/common/tests/wire_bytes.h"
#include "envelope.pb.h"

namespace palvo_desktop_core::engine {
namespace {

namespace wire = palvo::engine;
using answer_reader::read_composing_answer;

// The request id the readings below expect. The "another id" case asks for 42 while the answer
// carries 41.
constexpr std::uint32_t kId = 41;

// Wire pieces, for shapes the protobuf runtime never writes itself.
using palvo::test_wire::varint;
std::string delimited(int number, const std::string& bytes) { return palvo::test_wire::len_field(number, bytes); }
std::string scalar(int number, std::uint64_t value) { return palvo::test_wire::varint_field(number, value); }
// Field 1 is the id and field 11 the composing answer. The bytes start 08 29 for id 41, then 5A
// (11 << 3 | 2) and the length of the composing part.
std::string envelope(const std::string& composing) { return scalar(1, kId) + delimited(11, composing); }

std::string bytes_of(const google::protobuf::Message& message) { return message.SerializeAsString(); }

// The span only views the string, which must stay alive while it is read.
std::span<const std::uint8_t> span_of(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// What the message road makes of the bytes, or nothing where it refuses them or they are no good composing answer.
std::optional<ContinuousFetchResult> by_message(const std::string& bytes, std::uint32_t id) {
  wire::Response response;
  if (!palvo::common::strict_decode(span_of(bytes), response)) return std::nullopt;
  // Well-formed bytes are still no result when the id differs, an error is set or the composing
  // answer is absent. The direct reading is held to the same three conditions by the second test.
  if (response.id() != id || response.error() != wire::OK || !response.has_composing()) return std::nullopt;
  return ContinuousFetchResult::decode(response.composing());
}

wire::CandidateMessage candidate(std::string display, std::string roman, std::optional<std::string> hanji,
                                 int cell_script, std::uint32_t end, std::uint32_t syllables) {
  wire::CandidateMessage message;
  message.set_display_text(std::move(display));
  message.set_roman(roman);
  // The added "5" keeps this text different from the roman, so a reader that mixed up the two
  // fields would fail the comparison.
  message.set_canonical_tl(roman + "5");
  message.set_tps_text("ㄉㄞˊ");
  // Left unset when absent, because an unset hanji and a present empty one are different inputs,
  // and the typical answer holds both.
  if (hanji) message.set_hanji(*hanji);
  message.set_cell_script(static_cast<wire::CellScript>(cell_script));
  message.set_consumed_span_end(end);
  message.set_syllable_count(syllables);
  return message;
}

// One answer with the effect members the direct reading is expected to take, an effect without a
// member and a list of varied candidates. The other tests derive their refused and damaged answers
// from it, so a member added here that the direct reading refuses would spoil them as well.
wire::Response typical_answer() {
  wire::Response response;
  response.set_id(kId);
  auto* composing = response.mutable_composing();
  composing->mutable_preedit()->set_raw_input("tai5uan5");
  composing->mutable_preedit()->set_display_text("tâi-uân");
  // Counted in UTF-16 units: "tâi-uân" has 7 of them, though it takes 9 bytes in UTF-8.
  composing->mutable_preedit()->set_caret_utf16(7);
  composing->set_is_composing(true);
  auto* update = composing->add_effect()->mutable_update_preedit();
  update->set_display("tâi-uân");
  update->set_caret_utf16(7);
  composing->add_effect()->mutable_clear_preedit_without_commit();
  composing->add_effect()->mutable_commit_text_replacing_preedit()->set_text("臺灣");
  composing->add_effect()->mutable_clear_candidates();
  composing->add_effect()->mutable_refresh_candidates();
  composing->add_effect()->mutable_reset_candidate_context();
  composing->add_effect();  // no member: skipped by both
  // The span ends count into the raw input: 8 covers "tai5uan5" and 4 covers "tai5". Between them
  // the candidates have a hanji that is present, absent, empty and outside the basic plane, and
  // the last span end is the largest 32-bit value.
  auto* list = composing->mutable_continuous();
  *list->add_candidates() = candidate("臺灣", "tâi-uân", "臺灣", 0, 8, 2);
  *list->add_candidates() = candidate("tâi", "tâi", std::nullopt, 2, 4, 1);
  *list->add_candidates() = candidate("臺", "tâi", "", 1, 4, 1);
  *list->add_candidates() = candidate("𪜶", "in", "𪜶", 7, 0xFFFFFFFFu, 0);  // an enumeration value nobody knows
  return response;
}

// Every kind of undeclared field, at one level.
void add_unknown_fields(google::protobuf::Message& message) {
  // Reflection is needed because undeclared fields have no setters. The numbers 90 to 93 must stay
  // undeclared in every message passed in, or the test would write real fields. Groups are left
  // out here, since the direct reading refuses them; the second test has that case.
  auto* unknown = message.GetReflection()->MutableUnknownFields(&message);
  unknown->AddVarint(90, 300);
  unknown->AddFixed32(91, 7);
  unknown->AddFixed64(92, 9);
  unknown->AddLengthDelimited(93, "ignored");
}

// Each case is read by the message road, directly, and directly into used storage, and all three
// results must be equal.
TEST(AnswerReader, ReadsWhatTheMessageRoadReads) {
  const wire::Response typical = typical_answer();

  wire::Response bare;
  bare.set_id(kId);
  // Makes an empty composing answer present; with the id alone this would be the "no payload"
  // case, which is refused.
  bare.mutable_composing();

  wire::Response empty_list = bare;
  empty_list.mutable_composing()->mutable_continuous();  // present, without candidates

  wire::Response with_unknown = typical;
  add_unknown_fields(with_unknown);
  add_unknown_fields(*with_unknown.mutable_composing());
  add_unknown_fields(*with_unknown.mutable_composing()->mutable_preedit());
  // Effect 0 already holds the preedit update and effect 1 the clearing, so the mutable calls
  // reach existing members. Asking an effect for a different member would replace the one it has.
  add_unknown_fields(*with_unknown.mutable_composing()->mutable_effect(0));
  add_unknown_fields(*with_unknown.mutable_composing()->mutable_effect(0)->mutable_update_preedit());
  add_unknown_fields(*with_unknown.mutable_composing()->mutable_effect(1)->mutable_clear_preedit_without_commit());
  add_unknown_fields(*with_unknown.mutable_composing()->mutable_continuous());
  add_unknown_fields(*with_unknown.mutable_composing()->mutable_continuous()->mutable_candidates(1));

  // Has no id of its own: appended to the typical answer's bytes it parses as one message, and id
  // 41 comes from the first part. After merging, the display text is "lâng" while the raw input
  // "tai5uan5" and caret 7 remain, the effects grow from 7 to 8 and the candidates from 4 to 5.
  wire::Response later_preedit;
  later_preedit.mutable_composing()->mutable_preedit()->set_display_text("lâng");
  later_preedit.mutable_composing()->add_effect()->mutable_clear_candidates();
  *later_preedit.mutable_composing()->mutable_continuous()->add_candidates() = candidate("人", "lâng", "人", 0, 4, 1);
  later_preedit.mutable_composing()->set_is_composing(false);

  // One Effect object can hold a single member, so the pieces are serialized apart and joined as
  // bytes. The first two together leave the commit text "b"; the first with the caret alone gives
  // display "a" and caret 3.
  wire::Effect first_member;
  first_member.mutable_update_preedit()->set_display("a");
  wire::Effect second_member;
  second_member.mutable_commit_text_replacing_preedit()->set_text("b");
  wire::Effect caret_only;
  caret_only.mutable_update_preedit()->set_caret_utf16(3);

  struct Case {
    std::string name;
    std::string bytes;
  };
  // Some of the expected readings: "preedit twice" keeps raw input "a" and ends with display "c".
  // A bool is true for any nonzero varint, so 1 << 40 counts as true although its low 32 bits are
  // zero. A 32-bit caret keeps only the low half, so (1 << 33) + 5 reads as 5.
  const std::vector<Case> cases = {
      {"typical", bytes_of(typical)},
      {"bare", bytes_of(bare)},
      {"present empty list", bytes_of(empty_list)},
      {"undeclared fields everywhere", bytes_of(with_unknown)},
      // A member sent twice merges: later scalars and texts win, lists grow.
      {"composing twice", bytes_of(typical) + bytes_of(later_preedit)},
      {"preedit twice", envelope(delimited(1, delimited(1, "a") + delimited(2, "b")) + delimited(1, delimited(2, "c")))},
      // One effect naming two members keeps the last; the same member twice merges.
      {"effect members switch", envelope(delimited(2, bytes_of(first_member) + bytes_of(second_member)))},
      {"effect member merges", envelope(delimited(2, bytes_of(first_member) + bytes_of(caret_only)))},
      {"candidate fields twice", envelope(delimited(5, delimited(1, bytes_of(candidate("a", "a", "甲", 1, 1, 1)) +
                                                                        bytes_of(candidate("b", "b", std::nullopt, 0, 2, 1)))))},
      {"is_composing as a long varint", envelope(scalar(4, 1ull << 40))},
      {"caret above 32 bits", envelope(delimited(1, scalar(3, (1ull << 33) + 5)))},
      {"reserved candidate fields", envelope(delimited(5, delimited(1, scalar(1, 3) + scalar(5, 9) + delimited(7, "x"))))},
  };
  for (const Case& c : cases) {
    // Demanded before the comparison, so that a badly built case fails under its own name.
    const auto expected = by_message(c.bytes, kId);
    ASSERT_TRUE(expected) << c.name << ": the message road should read it";
    const auto read = read_composing_answer(span_of(c.bytes), kId);
    ASSERT_TRUE(read) << c.name << ": should be read directly";
    EXPECT_EQ(*read, *expected) << c.name;
    // Read into the storage of an earlier list: nothing of that list may show through.
    std::vector<ContinuousCandidate> storage(3, ContinuousCandidate{"old", "old", "old5", "old", "舊",
                                                                    ContinuousCandidate::CellScript::Han, 9, 9});
    // The three old entries lie between the list sizes of the cases, 0 to 5, so the storage has to
    // shrink in some and grow in others. Each old entry has a hanji, which must vanish where the
    // new candidate has none.
    const auto reused = read_composing_answer(span_of(c.bytes), kId, std::move(storage));
    ASSERT_TRUE(reused) << c.name;
    EXPECT_EQ(*reused, *expected) << c.name << " (earlier storage)";
  }
}

// Answers the direct reading leaves to the message road, which then answers or names the fault.
TEST(AnswerReader, LeavesEverythingElseToTheMessageRoad) {
  const std::string typical = bytes_of(typical_answer());
  wire::Response failed;
  failed.set_id(kId);
  failed.set_error(wire::FAIL_IO);
  // The composing answer is present as well, so the error code is the only ground for refusing it.
  failed.mutable_composing();
  wire::Response phonetics;
  phonetics.set_id(kId);
  phonetics.mutable_phonetics()->mutable_bool_result()->set_value(true);
  // A complete typical answer apart from the commit, so nothing else can explain the refusal. The
  // next-word answer below is built the same way.
  wire::Response committed = typical_answer();
  committed.mutable_composing()->mutable_commit()->set_outcome(wire::COMMIT_OUTCOME_FINALIZED);
  wire::Response next_word = typical_answer();
  next_word.mutable_composing()->add_effect()->mutable_next_word_decided();

  struct Case {
    std::string name;
    std::string bytes;
    // Only the first case sets this; the others are read with the matching id.
    std::uint32_t id = kId;
  };
  // "Cut short" drops three bytes, so the composing length reaches past the end. The group is an
  // empty one, a start tag and an end tag for field 99. The long varint has ten continuation bytes
  // before its last byte, one more than the ten bytes a varint may have in all.
  const std::vector<Case> cases = {
      {"another id", typical, kId + 1},
      {"an error code", bytes_of(failed)},
      {"no payload", scalar(1, kId)},
      {"another member", bytes_of(phonetics)},
      {"another member before the composing one", bytes_of(phonetics) + typical},
      {"a commit resolution", bytes_of(committed)},
      {"a next-word effect", bytes_of(next_word)},
      {"cut short", typical.substr(0, typical.size() - 3)},
      {"a declared field with another wire type", envelope(delimited(4, "x"))},
      {"a candidate text as a number", envelope(delimited(5, delimited(1, scalar(4, 1))))},
      {"a group", envelope(varint(99 << 3 | 3) + varint(99 << 3 | 4))},
      {"a length past the end", scalar(1, kId) + varint(11 << 3 | 2) + varint(1000)},
      {"an eleven-byte varint", envelope(varint(4 << 3) + std::string(10, '\x80') + '\x01')},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_composing_answer(span_of(c.bytes), c.id)) << c.name;
  }
}

// Many answers of random shape, each read both ways.
TEST(AnswerReader, AgreesWithTheMessageRoadOnRandomAnswers) {
  // The fixed seed lets a failing round be repeated with the same build.
  std::mt19937 random(29);
  // The empty text, plain ASCII, characters of two, three and four UTF-8 bytes, and one text of 40
  // bytes.
  const std::vector<std::string> texts = {"", "a", "tâi-uân", "臺灣", "𪜶", "ㄉㄞˊ", std::string(40, 'x')};
  const auto text = [&] { return texts[random() % texts.size()]; };
  // The remainder is 0 to 99, so chance(70) holds for 0 to 69.
  const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  for (int round = 0; round < 400; ++round) {
    wire::Response response;
    response.set_id(kId);
    auto* composing = response.mutable_composing();
    if (chance(70)) {
      composing->mutable_preedit()->set_raw_input(text());
      composing->mutable_preedit()->set_display_text(text());
      composing->mutable_preedit()->set_caret_utf16(random() % 50);
    }
    composing->set_is_composing(chance(50));
    // Zero to three effects. The default branch leaves an effect without a member, which both
    // readings skip.
    for (int e = random() % 4; e > 0; --e) {
      auto* effect = composing->add_effect();
      switch (random() % 5) {
        case 0:
          effect->mutable_update_preedit()->set_display(text());
          effect->mutable_update_preedit()->set_caret_utf16(random() % 9);
          break;
        case 1: effect->mutable_commit_text_replacing_preedit()->set_text(text()); break;
        case 2: effect->mutable_refresh_candidates(); break;
        case 3: effect->mutable_clear_preedit_without_commit(); break;
        default: break;
      }
    }
    if (chance(80)) {
      auto* list = composing->mutable_continuous();
      // The count is drawn once, from 0 to 29; 0 gives a list that is present but empty.
      for (int n = random() % 30; n > 0; --n) {
        std::optional<std::string> hanji;
        // The drawn text may itself be empty, so absent, empty and filled hanji all occur.
        if (chance(60)) hanji = text();
        *list->add_candidates() = candidate(text(), text(), hanji, static_cast<int>(random() % 4), random(), random() % 5);
      }
    }
    const std::string bytes = bytes_of(response);
    const auto read = read_composing_answer(span_of(bytes), kId);
    // The rounds contain no commit resolution or next-word effect, so a refusal here means that an
    // ordinary answer lost the direct path.
    ASSERT_TRUE(read) << "round " << round;
    EXPECT_EQ(*read, *by_message(bytes, kId)) << "round " << round;
  }
}

// Damaged answers: whatever the direct reading still takes, the message road must take the same way, unless it
// refuses a text that is not UTF-8 (the one check the direct reading leaves to the engine that wrote the text).
TEST(AnswerReader, TakesNoDamagedAnswerTheMessageRoadReadsOtherwise) {
  std::mt19937 random(7);
  const std::string original = bytes_of(typical_answer());
  // Counts the damaged answers that the direct reading still accepts, for the check after the
  // loop.
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = original;
    // One to three edits, each of which overwrites a byte, flips one bit, removes up to four bytes
    // or inserts one. An overwrite can happen to write the old value, so a round may leave the
    // answer unchanged.
    for (int edits = 1 + random() % 3; edits > 0; --edits) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = static_cast<char>(random()); break;
        case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
        case 2: bytes.erase(at, 1 + random() % 4); break;
        default: bytes.insert(at, 1, static_cast<char>(random())); break;
      }
      // The next edit takes a remainder by the size, which must not be zero.
      if (bytes.empty()) bytes = original;
    }
    const auto read = read_composing_answer(span_of(bytes), kId);
    // A refusal is fine for any damage, because the message road then decides.
    if (!read) continue;
    ++taken;
    wire::Response response;
    const auto decoded = palvo::common::strict_decode(span_of(bytes), response);
    if (!decoded) {
      // Relies on the strict decoder naming "UTF-8" in its reason for bad text; a change to that
      // wording has to be followed here.
      EXPECT_NE(decoded.error().reason.find("UTF-8"), std::string::npos) << "round " << round << ": "
                                                                          << decoded.error().description();
      continue;
    }
    // Damage can also hit the id, the error or the payload's tag without making the bytes
    // undecodable, and the direct reading must not have accepted such an answer.
    ASSERT_TRUE(response.id() == kId && response.error() == wire::OK && response.has_composing()) << "round " << round;
    EXPECT_EQ(*read, ContinuousFetchResult::decode(response.composing())) << "round " << round;
  }
  // More than 1000 of the 20000 rounds, about one in twenty, must get past the early continue.
  EXPECT_GT(taken, 1000) << "the damage should leave many answers readable, or the check above checks little";
}

}  // namespace
}  // namespace palvo_desktop_core::engine
