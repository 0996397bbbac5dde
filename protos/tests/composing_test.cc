// Wire examples of composing requests, answers and effects.
#include <gtest/gtest.h>

#include "composing.pb.h"
#include "wire_fixture.h"

namespace palvo::protos::testing {
namespace {

using engine::CandidateMessage;
using engine::CommitContinuous;
using engine::ComposingRequest;
using engine::ComposingResponse;
using engine::Effect;

// Each row holds a name, a filled message and the expected bytes in hex. A tag is the field number
// times 8 plus the wire type: 12 is field 2 with a length, so "12 02 2A 00" is one effect of two
// bytes whose member 5 is empty.
const Golden kComposingGoldens[] = {
    {"a lone clear_candidates effect", Build<ComposingResponse>([](ComposingResponse& r) {
       r.add_effect()->mutable_clear_candidates();
     }),
     "12 02 2A 00"},
    {"update_preedit with empty display and caret 0", Build<ComposingResponse>([](ComposingResponse& r) {
       // Neither text nor caret is written at its default, yet the empty member still says which
       // effect this is.
       r.add_effect()->mutable_update_preedit();
     }),
     "12 02 0A 00"},
    {"next_word_decided has tag 0x62", Build<ComposingResponse>([](ComposingResponse& r) {
       r.add_effect()->mutable_next_word_decided();
     }),
     "12 02 62 00"},
    {"no composition open: preedit present and empty", Build<ComposingResponse>([](ComposingResponse& r) {
       r.mutable_preedit();
     }),
     "0A 00"},
    {"a false trigger_prediction is not written", Build<engine::NextWordWordSelected>([](auto& w) {
       w.set_text("a");
     }),
     "0A 01 61"},
    {"word selected with its preceding word", Build<engine::NextWordWordSelected>([](auto& w) {
       w.set_text("a");
       w.set_trigger_prediction(true);
       // The nested message takes three bytes, 0A 01 62, after its own tag 22 and length 03.
       w.add_preceding()->set_text("b");
     }),
     "0A 01 61 18 01 22 03 0A 01 62"},
    {"a request carrying only its next-word context", Build<ComposingRequest>([](ComposingRequest& r) {
       // Field 50 needs a two-byte tag: 50 * 8 + 2 = 402, sent as 92 03. Both calls reach the same
       // submessage, hence a single length of 4.
       r.mutable_next_word_context()->set_generation(1);
       r.mutable_next_word_context()->set_now_ms(2);
     }),
     "92 03 04 08 01 10 02"},
    {"append c", Build<ComposingRequest>([](ComposingRequest& r) { r.mutable_append()->set_char_("c"); }),
     "5A 03 0A 01 63"},
    {"move caret to the end", Build<ComposingRequest>([](ComposingRequest& r) {
       // Tag CA 02 is 330, field 41. The direction travels as the number 4, so renumbering the
       // enumeration would break this row.
       r.mutable_move_caret()->set_direction(engine::CARET_DIRECTION_END);
     }),
     "CA 02 02 08 04"},
    {"commit_continuous echoing a candidate", Build<CommitContinuous>([](CommitContinuous& c) {
       c.set_consumed_bytes(3);
       c.set_syllable_count(1);
       c.set_canonical_text("t");
       c.set_association_tl("a");
       c.set_hanji("h");
       c.set_script(engine::COMMIT_SCRIPT_LEAD);
       c.set_roman("r");
     }),
     "10 03 18 01 22 01 74 2A 01 61 32 01 68 38 01 42 01 72"},
    {"hanji present but empty is written", Build<CommitContinuous>([](CommitContinuous& c) { c.set_hanji(""); }),
     "32 00"},
    {"confirm with a highlighted candidate at its defaults", Build<engine::ConfirmCompositionThenInsert>([](auto& c) {
       // A candidate whose fields are all at their defaults is still present, as 0A 00. Dropping
       // this call would turn the request into one without a highlighted candidate.
       c.mutable_candidate();
       c.set_text(",");
     }),
     "0A 00 12 01 2C"},
    {"fetch_at_pos as the desktop core sends it", Build<ComposingRequest>([](ComposingRequest& r) {
       // FA 01 is field 31; inside it the time is field 3 and the flag field 6.
       r.mutable_fetch_at_pos()->set_now_ms(1);
       r.mutable_fetch_at_pos()->set_literal_roman_candidate_disabled(true);
     }),
     "FA 01 04 18 01 30 01"},
    {"candidate hanji present and empty", Build<CandidateMessage>([](CandidateMessage& c) { c.set_hanji(""); }),
     "4A 00"},
    {"commit resolution of a finalized pick", Build<engine::CommitResolution>([](auto& c) {
       c.set_outcome(engine::COMMIT_OUTCOME_FINALIZED);
       c.set_earns_auto_space(true);
       c.set_taught_next_word(true);
     }),
     "08 02 20 01 30 01"},
};

TEST(ComposingWire, GoldenBytes) {
  for (const auto& golden : kComposingGoldens) ExpectGolden(golden);
}

// The next-word context lies outside the method oneof, so a request can carry it without asking
// for anything else. Code that switches on method_case() has to accept METHOD_NOT_SET.
TEST(ComposingWire, ContextWithoutMethodLeavesTheMethodUnset) {
  ComposingRequest r;
  ASSERT_TRUE(Decode("92 03 04 08 01 10 02", r));
  EXPECT_EQ(r.method_case(), ComposingRequest::METHOD_NOT_SET);
  EXPECT_EQ(r.next_word_context().generation(), 1u);
}

// Tags 22 and 5A are fields 4 and 11 with zero length. Such bytes must still parse and select
// nothing. Giving either number to a new effect would make old bytes select it, and this test
// would fail.
TEST(ComposingWire, RetiredEffectMembersLeaveTheEffectWithoutMember) {
  // 4 was phrase_learned and 11 delete_backward_from_document.
  for (const char* hex : {"22 00", "5A 00"}) {
    Effect e;
    ASSERT_TRUE(Decode(hex, e)) << hex;
    EXPECT_EQ(e.kind_case(), Effect::KIND_NOT_SET) << hex;
  }
}

// A number without a name is stored and written back unchanged, so a switch over these
// enumerations needs a path for values it does not list.
TEST(ComposingWire, OpenEnumerationsKeepUnknownNumbers) {
  CandidateMessage c;
  ASSERT_TRUE(Decode("60 07", c));
  EXPECT_EQ(static_cast<int>(c.cell_script()), 7);
  EXPECT_EQ(ToHex(Encode(c)), "60 07");

  engine::MoveCaret m;
  ASSERT_TRUE(Decode("08 07", m));
  EXPECT_EQ(static_cast<int>(m.direction()), 7);
}

// hanji() returns an empty string in both cases; only has_hanji() tells them apart.
TEST(ComposingWire, OptionalHanjiTellsAbsentFromEmpty) {
  CommitContinuous absent;
  CommitContinuous empty;
  ASSERT_TRUE(Decode("", absent));
  ASSERT_TRUE(Decode("32 00", empty));
  EXPECT_FALSE(absent.has_hanji());
  EXPECT_TRUE(empty.has_hanji());
}

TEST(ComposingWire, LastMethodOnTheWireWins) {
  // append "a", then reset: the request is a reset; append twice merges into one append.
  ComposingRequest r;
  // 5A is append and 9A 01 is field 19, reset. Setting a second member of a oneof clears the
  // first, so the "a" is gone.
  ASSERT_TRUE(Decode("5A 03 0A 01 61 9A 01 00", r));
  EXPECT_EQ(r.method_case(), ComposingRequest::kReset);
  // The same member twice is merged field by field. Both carry char_, so the later "b" replaces
  // "a" and is not joined to it.
  ASSERT_TRUE(Decode("5A 03 0A 01 61 5A 03 0A 01 62", r));
  EXPECT_EQ(r.append().char_(), "b");
}

}  // namespace
}  // namespace palvo::protos::testing
