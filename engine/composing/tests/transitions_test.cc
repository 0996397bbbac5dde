// Scenarios through the engine entry: one request after another, asserting preedit, caret, effect order and
// commit resolution, on a small dictionary of our own.
#include "engine/composing/transitions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/composing/tests/lexicon_fixture.h"

namespace palvo::composing {
namespace {

using Request = engine::ComposingRequest;
using Effects = std::vector<std::string>;

// Flattens an effect to one string so that a test can compare order and content in a single
// vector. Numbers after the bar in a preedit are UTF-16 units of the displayed text, not buffer
// bytes. A kind without its own case shows up as "other" and so still breaks a comparison instead
// of vanishing.
std::string describe(const engine::Effect& e) {
  switch (e.kind_case()) {
    case engine::Effect::kUpdatePreedit:
      return fmt::format("preedit {}|{}", e.update_preedit().display(), e.update_preedit().caret_utf16());
    case engine::Effect::kClearPreeditWithoutCommit: return "clear_preedit";
    case engine::Effect::kCommitTextReplacingPreedit: return "commit " + e.commit_text_replacing_preedit().text();
    case engine::Effect::kClearCandidates: return "clear_candidates";
    case engine::Effect::kRefreshCandidates: return "refresh";
    case engine::Effect::kResetCandidateContext: return "reset_context";
    case engine::Effect::kNextWordUpdateLastSelectedWord:
      return fmt::format("nw_update {}|{}", e.next_word_update_last_selected_word().text(),
                         e.next_word_update_last_selected_word().roman());
    case engine::Effect::kNextWordWordSelected: {
      const auto& s = e.next_word_word_selected();
      std::string out = fmt::format("nw_selected {}|{}", s.text(), s.roman());
      for (const auto& p : s.preceding()) out += fmt::format(" <{}|{}>", p.text(), p.roman());
      return out;
    }
    case engine::Effect::kNextWordClearForNewComposing: return "nw_clear";
    default: return "other";
  }
}

Effects effects_of(const engine::ComposingResponse& r) {
  Effects out;
  for (const auto& e : r.effect()) out.push_back(describe(e));
  return out;
}

Request start(std::string text) {
  Request r;
  r.mutable_start()->set_text(std::move(text));
  return r;
}
Request append(std::string ch) {
  Request r;
  r.mutable_append()->set_char_(std::move(ch));
  return r;
}
// For requests built by a callable. Calling a mutable accessor is enough to select that request
// kind, even when no field is set afterwards.
template <class Set>
Request method(Set set) {
  Request r;
  set(r);
  return r;
}
// The consumed count is in buffer bytes, tone digits included, so "tai5" takes 4 although it
// displays as three letters. The hanji field stays unset for nullopt, which differs from setting
// it to an empty string.
Request pick(std::uint32_t consumed, std::string text, std::string tl, std::optional<std::string> hanji,
             engine::CommitScript script = engine::COMMIT_SCRIPT_HANJI, std::string roman = "") {
  Request r;
  auto* c = r.mutable_commit_continuous();
  c->set_consumed_bytes(consumed);
  c->set_syllable_count(1);
  c->set_canonical_text(std::move(text));
  c->set_association_tl(std::move(tl));
  if (hanji) c->set_hanji(*hanji);
  c->set_script(script);
  c->set_roman(std::move(roman));
  return r;
}
Request move(engine::CaretDirection direction) {
  return method([&](Request& r) { r.mutable_move_caret()->set_direction(direction); });
}

// The entry for 臺灣 covers two syllables that also exist as single words. The last test needs it to
// show one converted word spanning both.
const std::vector<testing::Word>& tps_words() {
  static const std::vector<testing::Word> words = {{"tai5-uan5", "臺灣", 3000}, {"tai5", "臺", 4000},
                                                   {"uan5", "員", 4000},        {"gua2", "我", 2000}};
  return words;
}
// Every syllable is listed with and without its tone mark, so that it is already known before the
// mark has been typed.
const std::vector<std::string>& tps_syllables() {
  static const std::vector<std::string> syllables = {"tps:ㄉㄞ", "tps:ㄉㄞˊ", "tps:ㄨㄢ", "tps:ㄨㄢˊ", "tps:ㆣㄨㄚ",
                                                     "tps:ㆣㄨㄚˋ"};
  return syllables;
}

// Each test gets a fresh engine, but within a test the composition lives on from one request to
// the next. The config and the generation go along with every request, so changing either member
// takes effect at the next send.
class Composing : public ::testing::Test {
 protected:
  // A refused request fails the test with the engine's message but does not stop it. The caller
  // then goes on with an empty Applied.
  Applied send(const Request& request) {
    auto applied = engine.handle_ranked(request, config, generation, nullptr);
    EXPECT_TRUE(applied.has_value()) << (applied ? "" : applied.error().text);
    return applied ? std::move(*applied) : Applied{};
  }
  engine::ComposingResponse answer(const Request& request) { return send(request).response; }
  // Sends one byte per append, so it suits ASCII only. Symbols of several bytes must go whole
  // through start or a phonetic-symbol key.
  void type(std::string_view letters) {
    for (char c : letters) answer(append(std::string(1, c)));
  }
  // Gives nullopt both when the generation has no snapshot and when no composition is open. Since
  // the result is a copy, a test can keep it and compare it with a later state. Tests that
  // dereference it rely on an open composition.
  std::optional<EngineState> state() const {
    const auto snapshot = engine.engine_at(generation);
    return snapshot ? snapshot->state : std::nullopt;
  }

  // Must stay declared before the engine: members are initialised in this order, and the engine's
  // transitions are made from the lexicon.
  testing::FixtureLexicon lexicon{tps_words(), tps_syllables()};
  EngineHandle engine{transition::make_transitions(lexicon)};
  engine::AppConfig config;
  std::uint64_t generation = 1;
};

// The raw input keeps the tone digit while the display folds it into the vowel: five bytes of
// "tai5u" show as the four units of "tâiu".
TEST_F(Composing, TypingStartsAndGrowsTheComposition) {
  auto r = answer(append("t"));
  EXPECT_EQ(effects_of(r), (Effects{"preedit t|1", "refresh"}));
  EXPECT_TRUE(r.is_composing());
  type("ai5");
  r = answer(append("u"));
  EXPECT_EQ(r.preedit().raw_input(), "tai5u");
  EXPECT_EQ(r.preedit().display_text(), "tâiu");
  EXPECT_EQ(r.preedit().caret_utf16(), 4u);
  EXPECT_FALSE(r.has_commit());
  r = answer(append(""));
  EXPECT_TRUE(r.effect().empty()) << "an empty append changes nothing";
  EXPECT_EQ(r.preedit().raw_input(), "tai5u");
}

// The old composition is torn down before the new preedit appears, and the effect order shows it.
// An empty start sends the same three teardown effects and stops there, leaving no state behind.
TEST_F(Composing, StartReplacesAnOpenComposition) {
  type("gua");
  const auto r = answer(start("li2"));
  EXPECT_EQ(effects_of(r),
            (Effects{"clear_preedit", "clear_candidates", "nw_clear", "preedit lí|2", "refresh"}));
  EXPECT_EQ(state()->nailed.size(), 0u);
  EXPECT_EQ(state()->caret, 3u);
  const auto emptied = answer(start(""));
  EXPECT_EQ(effects_of(emptied), (Effects{"clear_preedit", "clear_candidates", "nw_clear"}));
  EXPECT_FALSE(emptied.is_composing());
  EXPECT_FALSE(state());
}

// Hyphens with nothing before them never enter the buffer. With "--ah" they are committed first,
// and only "ah" opens a composition, so the commit has to precede the preedit.
TEST_F(Composing, LeadingHyphensGoStraightToTheDocument) {
  auto r = answer(append("-"));
  EXPECT_EQ(effects_of(r), (Effects{"commit -"}));
  EXPECT_FALSE(r.is_composing());
  EXPECT_FALSE(state());
  r = answer(start("--ah"));
  EXPECT_EQ(effects_of(r), (Effects{"commit --", "preedit ah|2", "refresh"}));
  EXPECT_EQ(state()->buffer, "ah");
}

// The mapped letters change the buffer itself, so later keys see "tsa" and "-" rather than "c" and
// "f". The hyphen must come after the tone key, because it closes the syllable that "v" acts on.
TEST_F(Composing, AffricateAndHyphenLettersAndToneKeys) {
  config.set_c_types_affricate(true);
  config.set_f_types_hyphen(true);
  type("ca");
  EXPECT_EQ(state()->buffer, "tsa");
  auto r = answer(method([](Request& q) { q.mutable_telex_key()->set_key("v"); }));
  EXPECT_EQ(effects_of(r), (Effects{"preedit tsá|3", "refresh"}));
  EXPECT_EQ(r.preedit().raw_input(), "tsa2");
  r = answer(method([](Request& q) { q.mutable_telex_key()->set_key("v"); }));
  EXPECT_TRUE(r.effect().empty()) << "the same tone again";
  type("f");
  EXPECT_EQ(state()->buffer, "tsa2-");
  r = answer(method([](Request& q) { q.mutable_telex_key()->set_key("x"); }));
  EXPECT_TRUE(r.effect().empty()) << "no tone after a hyphen";
  // The affricate switch is still on, so only the new mode can keep the "c" as typed.
  config.set_input_mode("tps");
  answer(start("ca"));
  EXPECT_EQ(state()->buffer, "ca") << "no affricate letter in the phonetic-symbol mode";
}

// Deletion works on whole symbols before the caret, so ㄉㄞ shrinks from six bytes to three.
// Removing the last symbol ends the composition with the same teardown as an empty start.
TEST_F(Composing, DeletingBackward) {
  auto r = answer(method([](Request& q) { q.mutable_delete_backward(); }));
  EXPECT_TRUE(r.effect().empty());
  EXPECT_FALSE(r.is_composing());
  answer(start("ㄉㄞ"));
  r = answer(method([](Request& q) { q.mutable_delete_backward(); }));
  EXPECT_EQ(state()->buffer, "ㄉ") << "a whole three-byte symbol";
  EXPECT_EQ(effects_of(r), (Effects{"preedit ㄉ|1", "refresh"}));
  answer(move(engine::CARET_DIRECTION_START));
  r = answer(method([](Request& q) { q.mutable_delete_backward(); }));
  EXPECT_TRUE(r.effect().empty()) << "nothing before the caret";
  answer(move(engine::CARET_DIRECTION_END));
  r = answer(method([](Request& q) { q.mutable_delete_backward(); }));
  EXPECT_EQ(effects_of(r), (Effects{"clear_preedit", "clear_candidates", "nw_clear"}));
  EXPECT_FALSE(state());
}

// The candidates depend on the buffer, which a move leaves as it is, so no refresh follows. The
// stored caret counts bytes: a step left from 4 to 3 passes the digit, and the display caret stays
// at 3 because the digit has no unit of its own there.
TEST_F(Composing, CaretMovesSendOnlyAPreeditUpdate) {
  type("tai5");
  auto r = answer(move(engine::CARET_DIRECTION_RIGHT));
  EXPECT_TRUE(r.effect().empty()) << "already at the end";
  r = answer(move(engine::CARET_DIRECTION_LEFT));
  EXPECT_EQ(effects_of(r), (Effects{"preedit tâi|3", }));
  EXPECT_EQ(state()->caret, 3u);
  r = answer(move(engine::CARET_DIRECTION_START));
  EXPECT_EQ(effects_of(r), (Effects{"preedit tâi|0"}));
  r = answer(move(engine::CARET_DIRECTION_START));
  EXPECT_TRUE(r.effect().empty());
  r = answer(move(engine::CARET_DIRECTION_UNSPECIFIED));
  EXPECT_TRUE(r.effect().empty());
}

// A raw commit reports its outcome and teaches the next-word context the typed text as both word
// and romanization. Committing as typed also undoes earlier picks in the written text, reports no
// outcome and clears that context.
TEST_F(Composing, CommitRawAndCommitAsTyped) {
  type("tai5");
  auto applied = send(method([](Request& q) { q.mutable_commit_raw(); }));
  EXPECT_EQ(effects_of(applied.response), (Effects{"commit tâi", "clear_candidates", "reset_context", "nw_selected tâi|tâi"}));
  EXPECT_EQ(applied.response.commit().outcome(), engine::COMMIT_OUTCOME_FINALIZED);
  EXPECT_EQ(applied.response.commit().document_text(), "tâi");
  EXPECT_TRUE(applied.response.commit().wrote_romanization());
  EXPECT_TRUE(applied.response.commit().earns_auto_space());
  EXPECT_TRUE(applied.response.commit().taught_next_word());
  EXPECT_FALSE(state());
  EXPECT_TRUE(answer(method([](Request& q) { q.mutable_commit_raw(); })).effect().empty()) << "idle";

  type("tai5uan5");
  answer(pick(4, "臺", "tâi", "臺"));
  const auto typed = answer(method([](Request& q) { q.mutable_commit_as_typed(); }));
  EXPECT_EQ(effects_of(typed), (Effects{"commit tâiuân", "clear_candidates", "reset_context", "nw_clear"}))
      << "the typed text of the nailed pick, not the picked word";
  EXPECT_FALSE(typed.has_commit());
}

// The first pick takes four of the eight bytes, so 臺 is held in the preedit and the caret falls
// from 8 to 4. Its display position is also 4, one unit for 臺 and three for "uân". The second pick
// uses up the rest, and only then does text reach the document.
TEST_F(Composing, PicksNailTheFrontThenFinishTheComposition) {
  type("tai5uan5");
  auto applied = send(pick(4, "臺", "tâi", "臺"));
  EXPECT_EQ(effects_of(applied.response), (Effects{"preedit 臺uân|4", "nw_update 臺|tâi", "refresh"}));
  EXPECT_EQ(applied.response.commit().outcome(), engine::COMMIT_OUTCOME_NAILED);
  EXPECT_EQ(applied.response.commit().document_text(), "") << "nothing reached the document yet";
  ASSERT_TRUE(applied.usage);
  EXPECT_EQ(applied.usage->hanji, "臺");
  EXPECT_FALSE(applied.learned);
  EXPECT_EQ(state()->buffer, "uan5");
  EXPECT_EQ(state()->caret, 4u);

  applied = send(pick(4, "灣", "uân", "灣"));
  EXPECT_EQ(effects_of(applied.response),
            (Effects{"commit 臺灣", "clear_candidates", "reset_context", "nw_selected 灣|uân <臺|tâi>"}));
  EXPECT_EQ(applied.response.commit().outcome(), engine::COMMIT_OUTCOME_FINALIZED);
  EXPECT_EQ(applied.response.commit().document_text(), "臺灣") << "what reached the document";
  EXPECT_FALSE(applied.response.commit().earns_auto_space());
  EXPECT_TRUE(applied.response.commit().taught_next_word());
  // The joined word is learned only when the last pick completes it, with the readings separated
  // by a space. Usage, in contrast, is reported per pick, so it names just 灣 here.
  ASSERT_TRUE(applied.learned);
  EXPECT_EQ(applied.learned->hanji, "臺灣");
  EXPECT_EQ(applied.learned->canonical_tl, "tâi uân");
  ASSERT_TRUE(applied.usage);
  EXPECT_EQ(applied.usage->hanji, "灣");
  EXPECT_EQ(applied.usage->learned_text, "灣");
  EXPECT_FALSE(state());
}

// The four picks fail for different reasons: no script, no text, nothing consumed, and nine bytes
// asked of a buffer that holds four. Each must leave the state equal to the copy taken before.
TEST_F(Composing, PicksThatCannotBeCommittedChangeNothing) {
  type("tai5");
  const auto before = state();
  for (const Request& r : {pick(4, "臺", "tâi", "臺", engine::COMMIT_SCRIPT_UNSPECIFIED), pick(4, "", "tâi", "臺"),
                           pick(0, "臺", "tâi", "臺"), pick(9, "臺", "tâi", "臺")}) {
    const auto applied = send(r);
    EXPECT_EQ(applied.response.commit().outcome(), engine::COMMIT_OUTCOME_IGNORED);
    EXPECT_TRUE(applied.response.effect().empty());
    EXPECT_FALSE(applied.usage);
    EXPECT_EQ(state(), before);
  }
  // Two bytes would cut ㄉ in the middle and leave a broken UTF-8 sequence in the buffer.
  answer(start("ㄉㄞ"));
  EXPECT_EQ(send(pick(2, "x", "x", std::nullopt)).response.commit().outcome(), engine::COMMIT_OUTCOME_IGNORED)
      << "inside a three-byte symbol";
}

// A listing carries the buffer it was made for, and a pick is checked against that. After the
// extra "a" the buffer no longer matches, although the pick's four bytes would still fit. Deleting
// the letter restores the match, so the same pick is accepted.
TEST_F(Composing, APickFromAnOlderListingIsIgnored) {
  type("tai5uan5");
  ListedAbbreviations listing;
  listing.basis = ListingBasis{std::nullopt, "tai5uan5", {}};
  listing.entries = {{4, "臺", "tâi"}};
  engine.remember_listing(generation, listing, config);
  type("a");  // the composition moved on since the listing was taken
  const auto before = state();
  const auto stale = send(pick(4, "臺", "tâi", "臺"));
  EXPECT_EQ(stale.response.commit().outcome(), engine::COMMIT_OUTCOME_IGNORED);
  EXPECT_EQ(state(), before);

  answer(method([](Request& q) { q.mutable_delete_backward(); }));  // back to the listed composition
  const auto honoured = send(pick(4, "臺", "tâi", "臺"));
  EXPECT_EQ(honoured.response.commit().outcome(), engine::COMMIT_OUTCOME_NAILED);
  ASSERT_TRUE(honoured.usage);
  EXPECT_TRUE(honoured.usage->listed) << "the pick is one of the listed rows";
}

// Were the old listing kept, its basis "tai5uan5" would not match the later "tai5" and the pick
// would be ignored. Each case therefore checks that the listing is gone, and then that a pick in
// the next composition works without counting as listed.
TEST_F(Composing, AListingIsForgottenWhenItsCompositionEnds) {
  struct Case {
    std::string_view name;
    Request ending;
  };
  const Case cases[] = {
      {"reset", method([](Request& q) { q.mutable_reset(); })},
      {"commit raw", method([](Request& q) { q.mutable_commit_raw(); })},
      {"commit as shown", method([](Request& q) { q.mutable_commit_as_shown(); })},
      {"a start replaces it", start("gua2")},
  };
  for (const Case& c : cases) {
    answer(start("tai5uan5"));
    // The fetch is what makes the engine remember a listing. Without it the checks after the
    // ending would prove nothing.
    answer(method([](Request& q) { q.mutable_fetch_at_pos()->set_now_ms(1); }));
    ASSERT_TRUE(engine.engine_at(generation)->listed) << c.name;
    answer(c.ending);
    EXPECT_FALSE(engine.engine_at(generation)->listed) << c.name;

    answer(start("tai5"));
    const auto picked = send(pick(4, "臺", "tâi", "臺"));
    EXPECT_NE(picked.response.commit().outcome(), engine::COMMIT_OUTCOME_IGNORED) << c.name;
    ASSERT_TRUE(picked.usage) << c.name;
    EXPECT_FALSE(picked.usage->listed) << c.name;
  }
}

// Deleting with an empty buffer reopens the last nailed word and puts its typed input back, not
// the picked text. The picks take "tai5" and "u", so "an5" needs three deletions before the fourth
// reaches a nail. The next-word context steps back to the word before, or is cleared when none is
// left.
TEST_F(Composing, TakingBackTheLastNailedWord) {
  type("tai5uan5");
  answer(pick(4, "臺", "tâi", "臺"));
  answer(pick(1, "u", "u", std::nullopt, engine::COMMIT_SCRIPT_ROMAN, "u"));
  EXPECT_EQ(state()->nailed.size(), 2u);
  for (int i = 0; i < 3; ++i) answer(method([](Request& q) { q.mutable_delete_backward(); }));
  EXPECT_EQ(state()->buffer, "");
  auto r = answer(method([](Request& q) { q.mutable_delete_backward(); }));
  EXPECT_EQ(effects_of(r), (Effects{"nw_update 臺|tâi", "preedit 臺u|2", "refresh"}));
  EXPECT_EQ(state()->buffer, "u");
  EXPECT_EQ(state()->nailed.size(), 1u);
  answer(method([](Request& q) { q.mutable_delete_backward(); }));
  r = answer(method([](Request& q) { q.mutable_delete_backward(); }));
  EXPECT_EQ(effects_of(r), (Effects{"nw_clear", "preedit tâi|3", "refresh"}));
  EXPECT_EQ(state()->buffer, "tai5");
  EXPECT_TRUE(state()->nailed.empty());
}

// Confirming can involve up to three pieces: an optional candidate, whatever is still composed,
// and the inserted text. They reach the document in one commit, so the spacing between them is
// settled together. An idle engine or an empty text makes the request ignored.
TEST_F(Composing, ConfirmThenInsert) {
  auto confirm = [](std::string text, bool auto_space, std::optional<Request> candidate = std::nullopt) {
    Request r;
    auto* c = r.mutable_confirm_composition_then_insert();
    c->set_text(std::move(text));
    c->set_auto_space_enabled(auto_space);
    c->set_candidate_spacing_enabled(true);
    if (candidate) *c->mutable_candidate() = candidate->commit_continuous();
    return r;
  };
  EXPECT_EQ(answer(confirm(",", true)).commit().outcome(), engine::COMMIT_OUTCOME_IGNORED) << "idle";
  type("tai5");
  EXPECT_EQ(answer(confirm("", true)).commit().outcome(), engine::COMMIT_OUTCOME_IGNORED);

  auto r = answer(confirm(",", true));
  EXPECT_EQ(effects_of(r), (Effects{"commit tâi, ", "clear_candidates", "reset_context", "nw_clear"}));
  EXPECT_EQ(r.commit().outcome(), engine::COMMIT_OUTCOME_FINALIZED);
  // The resolution reports only the composed part, without the comma and the space that the commit
  // effect also carries.
  EXPECT_EQ(r.commit().document_text(), "tâi");
  EXPECT_TRUE(r.commit().leaves_trailing_auto_space());
  EXPECT_TRUE(r.commit().earns_auto_space());

  type("tai5");
  // The space falls between the two romanized words and none follows, so no trailing space is
  // reported. With the comma above it was the other way round.
  r = answer(confirm("lâng", true, pick(4, "tâi", "tâi", std::nullopt, engine::COMMIT_SCRIPT_ROMAN, "tâi")));
  EXPECT_EQ(effects_of(r),
            (Effects{"commit tâi lâng", "clear_candidates", "reset_context", "nw_selected tâi|tâi"}))
      << "the candidate finished the composition; the text joins its commit";
  EXPECT_FALSE(r.commit().leaves_trailing_auto_space());

  type("tai5uan5");
  // This candidate covers only the first four bytes, so the remaining "uan5" is committed as
  // displayed. The word is still announced to the next-word context first, but the context is
  // cleared at the end because typed text followed it.
  r = answer(confirm(".", false, pick(4, "臺", "tâi", "臺")));
  EXPECT_EQ(effects_of(r),
            (Effects{"nw_update 臺|tâi", "commit 臺uân.", "clear_candidates", "reset_context", "nw_clear"}));
  EXPECT_EQ(r.commit().document_text(), "臺uân");

  type("tai5");
  // A candidate that fails stops the whole request: the comma is not inserted either, and the
  // buffer stays open.
  r = answer(confirm(",", true, pick(4, "臺", "tâi", "臺", engine::COMMIT_SCRIPT_UNSPECIFIED)));
  EXPECT_EQ(r.commit().outcome(), engine::COMMIT_OUTCOME_IGNORED) << "the candidate could not be committed";
  EXPECT_EQ(state()->buffer, "tai5");
}

// Committing as shown keeps picked words as picked, unlike committing as typed. An external insert
// joins its text to an open composition in a single commit. When nothing is composed, it sends the
// text alone without any clearing effects.
TEST_F(Composing, CommitAsShownAndExternalInsert) {
  type("tai5uan5");
  answer(pick(4, "臺", "tâi", "臺"));
  auto applied = send(method([](Request& q) { q.mutable_commit_as_shown(); }));
  EXPECT_EQ(effects_of(applied.response), (Effects{"commit 臺uân", "clear_candidates", "reset_context", "nw_clear"}));
  EXPECT_FALSE(applied.learned) << "part of the input was never picked";

  type("tai5uan5");
  answer(pick(4, "臺", "tâi", "臺"));
  answer(pick(4, "灣", "uân", "灣", engine::COMMIT_SCRIPT_HANJI));  // finishes
  type("gua2");
  auto r = answer(method([](Request& q) { q.mutable_commit_preedit_then_insert_external()->set_text("。"); }));
  EXPECT_EQ(effects_of(r), (Effects{"commit guá。", "clear_candidates", "reset_context", "nw_clear"}));
  EXPECT_FALSE(r.has_commit());
  r = answer(method([](Request& q) { q.mutable_commit_preedit_then_insert_external()->set_text("!"); }));
  EXPECT_EQ(effects_of(r), (Effects{"commit !"}));
  EXPECT_TRUE(answer(method([](Request& q) { q.mutable_commit_as_shown(); })).effect().empty());
}

// The extra "a" keeps the composition open after the second pick, which would otherwise finish it.
// Deleting it leaves an empty buffer with two nailed words. The commit then learns the joined
// word, but reports no usage because this request is not itself a pick.
TEST_F(Composing, CommitAsShownWithEverythingPicked) {
  type("tai5uan5a");
  answer(pick(4, "臺", "tâi", "臺"));
  answer(pick(4, "灣", "uân", "灣"));
  answer(method([](Request& q) { q.mutable_delete_backward(); }));
  ASSERT_EQ(state()->buffer, "");
  const auto applied = send(method([](Request& q) { q.mutable_commit_as_shown(); }));
  EXPECT_EQ(effects_of(applied.response),
            (Effects{"commit 臺灣", "clear_candidates", "reset_context", "nw_selected 灣|uân <臺|tâi>"}));
  EXPECT_EQ(applied.response.commit().outcome(), engine::COMMIT_OUTCOME_FINALIZED);
  EXPECT_TRUE(applied.response.commit().taught_next_word());
  ASSERT_TRUE(applied.learned);
  EXPECT_EQ(applied.learned->hanji, "臺灣");
  EXPECT_FALSE(applied.usage);
}

// The prediction's text comes back in the commit resolution and not as an effect, so the open
// "gua" is untouched. With the lead script the document receives the romanization while usage
// still records the hanji. An empty hanji makes the request ignored.
TEST_F(Composing, PredictionCommitsLeaveTheCompositionAlone) {
  type("gua");
  auto prediction = [](engine::CommitScript script, std::string hanji) {
    return method([&](Request& q) {
      auto* p = q.mutable_commit_prediction();
      p->set_script(script);
      p->set_roman("lâng");
      p->set_hanji(hanji);
      p->set_canonical_tl("lâng");
    });
  };
  auto applied = send(prediction(engine::COMMIT_SCRIPT_LEAD, "人"));
  EXPECT_TRUE(applied.response.effect().empty());
  EXPECT_TRUE(applied.response.is_composing());
  EXPECT_EQ(applied.response.commit().document_text(), "lâng");
  EXPECT_TRUE(applied.response.commit().earns_auto_space());
  ASSERT_TRUE(applied.usage);
  EXPECT_EQ(applied.usage->hanji, "人");
  EXPECT_EQ(state()->buffer, "gua");
  applied = send(prediction(engine::COMMIT_SCRIPT_LEAD, ""));
  EXPECT_EQ(applied.response.commit().outcome(), engine::COMMIT_OUTCOME_IGNORED);
  EXPECT_FALSE(applied.usage);
}

// A reset sends its clearing effects only when there is something to clear. A request with a new
// generation starts from an empty state, so the "a" does not join "gua".
TEST_F(Composing, ResetAndANewGeneration) {
  auto r = answer(method([](Request& q) { q.mutable_reset(); }));
  EXPECT_TRUE(r.effect().empty());
  EXPECT_FALSE(r.is_composing());
  type("gua");
  generation = 2;  // another owner of the composing context
  r = answer(append("a"));
  EXPECT_EQ(r.preedit().raw_input(), "a") << "the old composition was dropped";
  r = answer(method([](Request& q) { q.mutable_reset(); }));
  EXPECT_EQ(effects_of(r), (Effects{"clear_preedit", "clear_candidates", "nw_clear"}));
}

// Accessing the mutable conversion field is enough to mark it present in the config. The six keys
// fill 16 bytes, three for each symbol and two for each tone mark. Because both syllables convert
// to one word, a single step right goes from 0 to 16 and never stops between them.
TEST_F(Composing, PhoneticSymbolsConvertAndTheCaretJumpsWords) {
  config.set_input_mode("tps");
  config.mutable_hanji_conversion();
  auto r = answer(method([](Request& q) { q.mutable_tps_key()->set_key("ㄉ"); }));
  EXPECT_EQ(effects_of(r), (Effects{"preedit ㄉ|1", "refresh"}));
  for (std::string key : {"ㄞ", "ˊ", "ㄨ", "ㄢ", "ˊ"}) {
    answer(method([&](Request& q) { q.mutable_tps_key()->set_key(key); }));
  }
  r = answer(move(engine::CARET_DIRECTION_START));
  EXPECT_EQ(r.preedit().display_text(), "臺灣");
  EXPECT_EQ(effects_of(r), (Effects{"preedit 臺灣|0"}));
  r = answer(move(engine::CARET_DIRECTION_RIGHT));
  EXPECT_EQ(effects_of(r), (Effects{"preedit 臺灣|2"})) << "one step over the whole word";
  EXPECT_EQ(state()->caret, state()->buffer.size());
}

}  // namespace
}  // namespace palvo::composing
