/*
 * Drives an engine handle with scripted transitions and checks what the handle itself adds around
 * them: one composition held under a generation number, a listing kept beside it, errors returned
 * as values, and a length limit. Requests go in through handle(), the fake edits the state, and
 * engine_at() shows what was kept. Because the state carries over between calls, the order of
 * requests within a test matters. Two further groups need no handle: one checks how requests
 * become intents, the other where a word list starts for a given caret and conversion.
 */
#include "engine/composing/handle.h"

#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/requests.h"

namespace palvo::composing {
namespace {

// A stand-in for the transitions: Start and Append edit the buffer, CommitRaw commits it (with a word-selected
// effect when the buffer is "teach"), and the text "boom" throws as a failing transition would.
class FakeTransitions final : public Transitions {
 public:
  Applied apply(const Intent& intent, const engine::AppConfig&, ConversionFrequency*,
                const ListedAbbreviations* listing, std::optional<EngineState>& state) override {
    saw_listing = listing != nullptr;
    Applied applied;
    if (const auto* start = std::get_if<intent::Start>(&intent)) {
      // Throws before touching the state, so an engine found idle afterwards was reset by the
      // handle and not by this transition.
      if (start->text == "boom") throw std::runtime_error("transition failed");
      state = EngineState{start->text, start->text.size(), {}, std::nullopt};
    } else if (const auto* append = std::get_if<intent::Append>(&intent)) {
      // An append without a composition opens one. The generation and fault tests rely on this: a
      // buffer holding just the new character proves that the old text was gone.
      if (!state) state = EngineState{};
      state->buffer += append->ch;
      if (append->ch == "+") state->buffer += std::string(300, 'a');  // grows past what the ask suggested
      state->caret = state->buffer.size();
    } else if (std::holds_alternative<intent::CommitRaw>(intent)) {
      auto* commit = applied.response.mutable_commit();
      commit->set_outcome(engine::COMMIT_OUTCOME_FINALIZED);
      if (state && state->buffer == "teach") applied.response.add_effect()->mutable_next_word_word_selected();
      // Added to every raw commit, so a plain commit has an effect too. The taught flag therefore
      // has to depend on the kind of effect, not on there being one.
      applied.response.add_effect()->mutable_clear_candidates();
      state.reset();
    }
    if (state) applied.response.mutable_preedit()->set_raw_input(state->buffer);
    applied.response.set_is_composing(state.has_value());
    return applied;
  }
  ListingAnswer list(const EngineSnapshot& snapshot, const intent::FetchAtPos&, const engine::AppConfig&) override {
    ListingAnswer answer;
    answer.response.mutable_preedit()->set_raw_input(snapshot.state ? snapshot.state->buffer : "");
    if (snapshot.state) {
      ListedAbbreviations listing;
      // The basis records what the listing was computed from; a listing whose basis buffer differs
      // from the current buffer is not kept.
      listing.basis.buffer = snapshot.state->buffer;
      listing.basis.nailed = snapshot.state->nailed;
      listing.entries.push_back({3, "abc", "abc"});
      answer.listing = std::move(listing);
    }
    return answer;
  }
  engine::ComposingResponse idle_response(const engine::AppConfig&) override {
    engine::ComposingResponse response;
    // A marker text that a fetch answered by list() does not carry, so a test can tell which of
    // the two paths replied.
    response.mutable_preedit()->set_display_text("idle");
    return response;
  }

  bool saw_listing = false;
};

engine::ComposingRequest start(std::string text) {
  engine::ComposingRequest r;
  r.mutable_start()->set_text(std::move(text));
  return r;
}
engine::ComposingRequest append(std::string ch) {
  engine::ComposingRequest r;
  r.mutable_append()->set_char_(std::move(ch));
  return r;
}
engine::ComposingRequest commit_raw() {
  engine::ComposingRequest r;
  // Touching the submessage is enough to select the method; this request has no fields to fill.
  r.mutable_commit_raw();
  return r;
}
engine::ComposingRequest fetch() {
  engine::ComposingRequest r;
  r.mutable_fetch_at_pos()->set_now_ms(1);
  return r;
}

class Handle : public ::testing::Test {
 protected:
  Handle() : handle(std::make_unique<FakeTransitions>()) {}
  // Gives "<idle>" both when the handle does not hold this generation and when it holds it without
  // a composition.
  std::string buffer(std::uint64_t generation) {
    const auto snapshot = handle.engine_at(generation);
    return snapshot && snapshot->state ? snapshot->state->buffer : "<idle>";
  }
  EngineHandle handle;
  engine::AppConfig config;
};

TEST_F(Handle, GenerationChangeStartsFromIdle) {
  ASSERT_TRUE(handle.handle(start("a"), config, 5));
  EXPECT_EQ(handle.generation(), 5u);
  EXPECT_EQ(buffer(5), "a");
  // The same intent under another owner sees no composition: append starts from nothing.
  ASSERT_TRUE(handle.handle(append("b"), config, 6));
  EXPECT_EQ(buffer(6), "b");
  // Generation 6 took the handle over, so nothing is answered for 5 any more.
  EXPECT_FALSE(handle.engine_at(5));
}

TEST_F(Handle, StaleFetchAnswersIdleAndKeepsTheListing) {
  ASSERT_TRUE(handle.handle(start("abc"), config, 1));
  auto listed = handle.handle(fetch(), config, 1);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->preedit().raw_input(), "abc");
  ASSERT_TRUE(handle.engine_at(1)->listed);

  // Unlike an append, a fetch under another generation does not take the handle over: it gets the
  // idle answer, and generation 1 keeps its composition and its listing.
  auto stale = handle.handle(fetch(), config, 7);
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->preedit().display_text(), "idle");
  EXPECT_TRUE(handle.engine_at(1)->listed);
  EXPECT_EQ(handle.generation(), 1u);
}

TEST_F(Handle, ListingIsDroppedOnceTheBufferMovedOn) {
  ASSERT_TRUE(handle.handle(start("abc"), config, 1));
  const auto snapshot = handle.engine_at(1);
  ListedAbbreviations listing;
  listing.basis.buffer = "abc";
  ASSERT_TRUE(handle.handle(append("d"), config, 1));
  // The listing was made for "abc" but the buffer is now "abcd", so it is dropped. It is kept only
  // by the last call below, where both generation and buffer match.
  handle.remember_listing(1, listing, config);
  EXPECT_FALSE(handle.engine_at(1)->listed);
  listing.basis.buffer = "abcd";
  handle.remember_listing(2, listing, config);  // another generation
  EXPECT_FALSE(handle.engine_at(1)->listed);
  handle.remember_listing(1, listing, config);
  EXPECT_TRUE(handle.engine_at(1)->listed);
}

TEST_F(Handle, TaughtNextWordFollowsTheEffects) {
  ASSERT_TRUE(handle.handle(start("teach"), config, 1));
  auto taught = handle.handle(commit_raw(), config, 1);
  ASSERT_TRUE(taught);
  EXPECT_TRUE(taught->commit().taught_next_word());
  ASSERT_TRUE(handle.handle(start("plain"), config, 1));
  auto plain = handle.handle(commit_raw(), config, 1);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->commit().taught_next_word());
}

TEST_F(Handle, MissingMethodIsAnErrorAndChangesNothing) {
  ASSERT_TRUE(handle.handle(start("abc"), config, 1));
  // Sent under generation 9 to show that a request without a method does not switch generations
  // either; otherwise buffer(1) would read "<idle>".
  const auto result = handle.handle(engine::ComposingRequest{}, config, 9);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ComposingErrorKind::MissingMethod);
  EXPECT_EQ(result.error().text, "composing request missing method");
  EXPECT_EQ(buffer(1), "abc");
}

TEST_F(Handle, AFaultResetsTheCompositionAndTheNextRequestIsServed) {
  ASSERT_TRUE(handle.handle(start("abc"), config, 1));
  const auto failed = handle.handle(start("boom"), config, 1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ComposingErrorKind::Internal);
  EXPECT_EQ(buffer(1), "<idle>");
  const auto next = handle.handle(append("x"), config, 1);
  ASSERT_TRUE(next);
  // "x" and not "abcx": the composition from before the fault does not come back.
  EXPECT_EQ(buffer(1), "x");
}

TEST_F(Handle, OverlongCompositionIsRefusedWithoutChange) {
  // Exactly 256 characters are still accepted; one more is refused, whether it comes by an append
  // or in a single start.
  ASSERT_TRUE(handle.handle(start(std::string(256, 'a')), config, 1));
  auto refused = handle.handle(append("b"), config, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ComposingErrorKind::Invariant);
  EXPECT_EQ(buffer(1), std::string(256, 'a'));
  EXPECT_FALSE(handle.handle(start(std::string(257, 'a')), config, 1));
  EXPECT_EQ(buffer(1), std::string(256, 'a'));

  // A transition that grows the composition beyond the limit is undone.
  ASSERT_TRUE(handle.handle(start("ab"), config, 1));
  // The request adds one character to two, well within the limit, but the fake grows the buffer to
  // 2 + 1 + 300 = 303. Only a check after the transition can catch this, and the earlier "ab" must
  // be restored.
  refused = handle.handle(append("+"), config, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ComposingErrorKind::Invariant);
  EXPECT_EQ(buffer(1), "ab");
  // Multi-byte characters count as one each.
  EXPECT_TRUE(handle.handle(start(std::string(100, 'a') + [] {
                              std::string s;
                              // Three bytes each in UTF-8: with the 100 letters the text has 550
                              // bytes but 250 characters, so it passes only if characters are
                              // counted.
                              for (int i = 0; i < 150; ++i) s += "ㄅ";
                              return s;
                            }()),
                            config, 1));
}

TEST_F(Handle, ConcurrentRequestsAndGenerationReadsDoNotRace) {
  std::thread writer([&] {
    // Consecutive appends carry different generations (0, 1, 2, 0, ...), so the writer keeps
    // changing the owner while the reader asks for the same three.
    for (std::uint64_t g = 0; g < 200; ++g) (void)handle.handle(append("a"), config, g % 3);
  });
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) (void)handle.engine_at(static_cast<std::uint64_t>(i % 3));
  });
  writer.join();
  reader.join();
  // Read after both joins, when no other thread uses the handle.
  EXPECT_LE(handle.generation(), 2u);
  ASSERT_TRUE(handle.handle(start("x"), config, 9));
  EXPECT_EQ(buffer(9), "x");
}

TEST(RequestToIntent, ConversionTable) {
  engine::ComposingRequest r;
  // A number outside the enum, as a newer client might send, must convert to no direction, just
  // like the unspecified value below.
  r.mutable_move_caret()->set_direction(static_cast<engine::CaretDirection>(9));
  EXPECT_EQ(std::get<intent::MoveCaret>(*requests::to_intent(r)).direction, std::nullopt);
  r.mutable_move_caret()->set_direction(engine::CARET_DIRECTION_UNSPECIFIED);
  EXPECT_EQ(std::get<intent::MoveCaret>(*requests::to_intent(r)).direction, std::nullopt);
  r.mutable_move_caret()->set_direction(engine::CARET_DIRECTION_END);
  EXPECT_EQ(std::get<intent::MoveCaret>(*requests::to_intent(r)).direction, CaretDirection::End);

  // The same request object is reused, and the conversion must follow the method set last. The
  // count of 300 does not fit in eight bits: it is held at 255 and does not wrap to 44.
  r.mutable_commit_continuous()->set_syllable_count(300);
  r.mutable_commit_continuous()->set_script(engine::COMMIT_SCRIPT_HANJI);
  r.mutable_commit_continuous()->set_consumed_bytes(12);
  const auto pick = std::get<intent::CommitContinuous>(*requests::to_intent(r)).pick;
  EXPECT_EQ(pick.syllable_count, 255);
  EXPECT_EQ(pick.script, CommitScript::Hanji);
  EXPECT_EQ(pick.consumed_bytes, 12u);
  // A field that was not set arrives as absent, not as an empty string.
  EXPECT_EQ(pick.hanji, std::nullopt);

  r.mutable_commit_prediction()->set_script(static_cast<engine::CommitScript>(0));
  EXPECT_EQ(std::get<intent::CommitPrediction>(*requests::to_intent(r)).script, std::nullopt);

  r.mutable_confirm_composition_then_insert()->set_text("!");
  auto confirm = std::get<intent::ConfirmCompositionThenInsert>(*requests::to_intent(r));
  EXPECT_FALSE(confirm.candidate);
  // Adds a candidate to the same method; its presence alone separates this case from the one
  // above.
  r.mutable_confirm_composition_then_insert()->mutable_candidate()->set_hanji("你");
  confirm = std::get<intent::ConfirmCompositionThenInsert>(*requests::to_intent(r));
  ASSERT_TRUE(confirm.candidate);
  EXPECT_EQ(confirm.candidate->hanji, "你");

  // Pins positions in the intent variant, Append at 1 and FetchAtPos at 8, so inserting an
  // alternative before them fails here.
  EXPECT_EQ(requests::to_intent(append("x"))->index(), 1u);
  EXPECT_EQ(requests::to_intent(fetch())->index(), 8u);
  EXPECT_FALSE(requests::to_intent(engine::ComposingRequest{}));
}

TEST(ListingStart, FollowsTheConvertedSegments) {
  engine::AppConfig config;
  config.mutable_hanji_conversion();
  EngineState state{"ㆣㄨㄚˋㄌㄧˋ", 11, {}, Conversion{}};
  // Segment bounds are byte offsets: the first syllable is three 3-byte symbols and a 2-byte mark,
  // 11 bytes, and the second ends at 11 + 8 = 19.
  state.conversion->segments = {{"我", "gua2", "我", 0, 11, 1}, {"你", "li2", "你", 11, 19, 1}};
  std::optional<EngineState> slot = state;
  // The caret at 11 touches both segments, and the one ending there wins, so the list starts at 0.
  EXPECT_EQ(listing_basis::start_of(slot, config), WordListStart{InBuffer{0}});
  slot->caret = 19;
  EXPECT_EQ(listing_basis::start_of(slot, config), WordListStart{InBuffer{11}});
  slot->caret = 15;
  EXPECT_EQ(listing_basis::start_of(slot, config), WordListStart{InBuffer{11}});
  slot->conversion->khinsiann_in_hanji = true;  // computed under other settings
  // The caret is still at 15, inside the second segment, yet the start falls back to 0 because the
  // conversion's segments no longer count.
  EXPECT_EQ(listing_basis::start_of(slot, config), WordListStart{InBuffer{0}});
  slot->caret = 0;
  slot->nailed.push_back(NailedSegment{});
  // With the caret at 0 there is nothing before it in the buffer, so the last nailed segment is
  // reopened.
  EXPECT_EQ(listing_basis::start_of(slot, config), WordListStart{ReopenLastNailed{}});
  config.clear_hanji_conversion();
  // Without the conversion setting there is no start at all, even with a nailed segment present.
  EXPECT_EQ(listing_basis::start_of(slot, config), std::nullopt);
}

}  // namespace
}  // namespace palvo::composing
