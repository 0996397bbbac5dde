// The composing member through the byte entry: scenarios, the exact bytes of effect lists, the next-word
// handshake, and what a commit writes into opened user data.
#include "engine/dispatch/composing_road.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/composing/transitions.h"
#include "engine/dispatch/tests/dispatch_fixture.h"
#include "engine/dispatch/tests/lexicon_fixture.h"
#include "engine/dispatch/user_data_road.h"
#include "engine/userdata/handle.h"

namespace palvo::dispatch {
namespace {

using testing::answer_of;

// The engine is the process's own: every test composes under a generation of its own.
std::uint64_t fresh_generation() {
  // The counter is raised before use, so the first session gets 70001. It is shared by the tests
  // in this program, which keeps a composition left unfinished by one test out of the next.
  static std::uint64_t next = 70'000;
  return ++next;
}

// Plays one client: the generation and the config go out with every request, so a test can change
// either between two keys and the next send carries it.
struct Session {
  std::uint64_t generation = fresh_generation();
  bool with_context = true;
  engine::AppConfig config;

  // Works on a copy of the composing message and adds the next-word context there, so a caller can
  // send the same request again, as the tests do with fetch, pick and confirm.
  engine::Response send(const engine::ComposingRequest& composing) {
    engine::Request request;
    request.set_id(7);
    request.set_generation(generation);
    *request.mutable_config_snapshot() = config;
    *request.mutable_composing() = composing;
    if (with_context) {
      // The context carries the same generation as the envelope. Tests that clear with_context
      // leave the whole message out.
      request.mutable_composing()->mutable_next_word_context()->set_generation(generation);
      request.mutable_composing()->mutable_next_word_context()->set_now_ms(1'700'000'000'000);
    }
    return answer_of(request);
  }
  engine::Response append(std::string ch) {
    engine::ComposingRequest r;
    r.mutable_append()->set_char_(std::move(ch));
    return send(r);
  }
  // Each byte becomes an append request of its own, as if typed key by key. This holds for ASCII
  // letters only, since a multi-byte character would be cut into pieces.
  void type(std::string_view letters) {
    for (char c : letters) append(std::string(1, c));
  }
};

// Every byte is followed by a space, the last one too, so the expected strings must end with a
// space. The loop reads unsigned char because a plain char may be negative from 0x80 up.
std::string hex(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02X} ", b);
  return out;
}

// Lists only the kinds, in order, so that a test can compare the whole sequence and notice an
// extra or misplaced effect.
std::vector<engine::Effect::KindCase> kinds(const engine::ComposingResponse& r) {
  std::vector<engine::Effect::KindCase> out;
  for (const auto& e : r.effect()) out.push_back(e.kind_case());
  return out;
}

// Compares serialized bytes instead of fields, so a changed field number, a changed order of
// effects or an empty effect that is no longer sent fails here even where the decoded answer would
// look alike.
TEST(ComposingRoad, GoldenBytesOfTypingAndOfAnAbandonedComposition) {
  Session s;
  s.with_context = false;
  auto answer = s.append("a");
  ASSERT_EQ(answer.error(), engine::OK);
  EXPECT_EQ(hex(answer.composing().SerializeAsString()),
            "0A 08 0A 01 61 12 01 61 18 01 12 07 0A 05 0A 01 61 10 01 12 02 32 00 20 01 ");
  engine::ComposingRequest reset;
  // The accessor alone selects the method; there is no field to fill in.
  reset.mutable_reset();
  answer = s.send(reset);
  // The next-word input is dropped without a context; the two empty effects are a tag and a zero length.
  EXPECT_EQ(hex(answer.composing().SerializeAsString()), "0A 00 12 02 12 00 12 02 2A 00 ");
}

TEST(ComposingRoad, TypingTelexKeysAndACommitWithTheHandshake) {
  Session s;
  s.config.set_c_types_affricate(true);
  s.type("ca");
  engine::ComposingRequest telex;
  telex.mutable_telex_key()->set_key("v");
  auto answer = s.send(telex);
  // Two rewrites meet here: with the affricate option on, the typed c stands as "ts", and the
  // telex key v becomes tone 2, so "ca" and v give "tsa2".
  EXPECT_EQ(answer.composing().preedit().raw_input(), "tsa2");
  EXPECT_EQ(answer.composing().preedit().display_text(), "tsá");
  // The caret counts UTF-16 units of the display text, not bytes or raw letters: "tsá" has 3
  // units, while the raw input has 4 characters.
  EXPECT_EQ(answer.composing().preedit().caret_utf16(), 3u);

  engine::ComposingRequest raw;
  raw.mutable_commit_raw();
  answer = s.send(raw);
  ASSERT_EQ(answer.error(), engine::OK);
  EXPECT_EQ(kinds(answer.composing()),
            (std::vector<engine::Effect::KindCase>{engine::Effect::kCommitTextReplacingPreedit,
                                                    engine::Effect::kClearCandidates,
                                                    engine::Effect::kResetCandidateContext,
                                                    engine::Effect::kNextWordDecided}))
      << "the next-word input became the decision in its place";
  // The commit writes the display form with its tone mark, although the request is named for the
  // raw text.
  EXPECT_EQ(answer.composing().effect(0).commit_text_replacing_preedit().text(), "tsá");
  EXPECT_EQ(answer.composing().commit().outcome(), engine::COMMIT_OUTCOME_FINALIZED);
  EXPECT_TRUE(answer.composing().commit().taught_next_word());
  EXPECT_FALSE(answer.composing().is_composing());
}

// The counterpart of the handshake test above: the first three effects are the same, the decision
// is absent, and taught_next_word is false.
TEST(ComposingRoad, WithoutAContextTheNextWordInputsAreDropped) {
  Session s;
  s.with_context = false;
  s.type("tai5");
  engine::ComposingRequest raw;
  raw.mutable_commit_raw();
  const auto answer = s.send(raw);
  EXPECT_EQ(kinds(answer.composing()),
            (std::vector<engine::Effect::KindCase>{engine::Effect::kCommitTextReplacingPreedit,
                                                    engine::Effect::kClearCandidates,
                                                    engine::Effect::kResetCandidateContext}));
  EXPECT_FALSE(answer.composing().commit().taught_next_word());
}

TEST(ComposingRoad, ANewGenerationDropsTheComposition) {
  Session s;
  s.type("gua");
  s.generation = fresh_generation();
  const auto answer = s.append("a");
  // Had the old composition survived, the raw input would be "guaa".
  EXPECT_EQ(answer.composing().preedit().raw_input(), "a");
}

// The session still adds its next-word context, so this also shows that a context alone does not
// count as a method. The refusal carries no composing payload.
TEST(ComposingRoad, MissingMethodIsRefused) {
  Session s;
  const auto answer = s.send(engine::ComposingRequest{});
  EXPECT_EQ(answer.error(), engine::FAIL_INVARIANT);
  EXPECT_FALSE(answer.has_composing());
}

TEST(ComposingRoad, LeadingHyphensAndCommitAsShown) {
  Session s;
  engine::ComposingRequest start;
  start.mutable_start()->set_text("--ah");
  auto answer = s.send(start);
  // The hyphens go into the document at once and never enter the preedit. That is why the later
  // commit reports "ah" as its document text and not "--ah".
  EXPECT_EQ(answer.composing().effect(0).commit_text_replacing_preedit().text(), "--");
  EXPECT_EQ(answer.composing().preedit().display_text(), "ah");
  engine::ComposingRequest shown;
  shown.mutable_commit_as_shown();
  answer = s.send(shown);
  EXPECT_EQ(answer.composing().effect(0).commit_text_replacing_preedit().text(), "ah");
  EXPECT_EQ(answer.composing().commit().document_text(), "ah");
  EXPECT_TRUE(answer.composing().commit().earns_auto_space());
}

// A pick is honoured only against a listing made for the composition as it stands. The same
// request is sent twice, once after a further key and once after a fresh listing, so the listing
// is the only thing that differs.
TEST(ComposingRoad, APickFromAListingOfAnEarlierCompositionIsIgnored) {
  Session s;
  s.type("tai5");
  engine::ComposingRequest fetch;
  fetch.mutable_fetch_at_pos()->set_now_ms(1'700'000'000'000);
  ASSERT_EQ(s.send(fetch).error(), engine::OK);
  s.append("a");  // the listing above was taken before this key
  engine::ComposingRequest pick;
  auto* c = pick.mutable_commit_continuous();
  // The 4 bytes are those of "tai5" in the raw input, not of the text the pick writes.
  c->set_consumed_bytes(4);
  c->set_syllable_count(1);
  c->set_canonical_text("tâi");
  c->set_association_tl("tâi");
  c->set_script(engine::COMMIT_SCRIPT_ROMAN);
  c->set_roman("tâi");
  auto answer = s.send(pick);
  EXPECT_EQ(answer.composing().commit().outcome(), engine::COMMIT_OUTCOME_IGNORED);
  // An ignored pick is still a successful answer: it has an outcome and the unchanged preedit, but
  // no effects for the client to carry out.
  EXPECT_TRUE(answer.composing().effect().empty());
  EXPECT_EQ(answer.composing().preedit().raw_input(), "tai5a") << "nothing changed";

  ASSERT_EQ(s.send(fetch).error(), engine::OK);  // a listing of the current composition
  answer = s.send(pick);
  EXPECT_EQ(answer.composing().commit().outcome(), engine::COMMIT_OUTCOME_NAILED);
  // The picked part is nailed and the leftover "a" stays in composition after it, so the preedit
  // shows both with a space between them.
  EXPECT_EQ(answer.composing().preedit().display_text(), "tâi a");
}

TEST(ComposingRoad, ConfirmThenInsertSpacesAfterRomanisationButNotInPhoneticSymbols) {
  Session s;
  s.type("tai5");
  engine::ComposingRequest confirm;
  confirm.mutable_confirm_composition_then_insert()->set_text(",");
  confirm.mutable_confirm_composition_then_insert()->set_auto_space_enabled(true);
  auto answer = s.send(confirm);
  // The comma is placed right after the word and the automatic space behind it, all in a single
  // commit effect.
  EXPECT_EQ(answer.composing().effect(0).commit_text_replacing_preedit().text(), "tâi, ");
  EXPECT_TRUE(answer.composing().commit().leaves_trailing_auto_space());

  // The mode changes within the same session and generation; the confirm above has already ended
  // the first composition, so "ab" starts a new one.
  s.config.set_input_mode("tps");
  s.type("ab");
  answer = s.send(confirm);
  // The confirm request still has auto space enabled, so the missing space comes from the input
  // mode alone.
  EXPECT_EQ(answer.composing().effect(0).commit_text_replacing_preedit().text(), "ab,");
  EXPECT_FALSE(answer.composing().commit().wrote_romanization());
  EXPECT_FALSE(answer.composing().commit().earns_auto_space());
  EXPECT_FALSE(answer.composing().commit().leaves_trailing_auto_space());
}

// Reads one column of one row, or "" when there is none.
std::string query(const std::string& path, const std::string& sql) {
  // Opens a separate read-only connection, so a missing file is not created by looking at it. A
  // failed open, a bad statement and a NULL value give "" as well, which is why the tests compare
  // with text such as "0" and not with emptiness.
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      if (const auto* text = sqlite3_column_text(statement, 0)) value = reinterpret_cast<const char*>(text);
    }
    // Finalizing a null statement does nothing, so this also fits a failed prepare. The close
    // below runs after a failed open too, because SQLite may still have handed out a handle.
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// Builds a pick of one syllable written in hanji, where the canonical text and the hanji are the
// same string; consumed counts bytes of the raw input.
engine::ComposingRequest pick(std::uint32_t consumed, std::string text, std::string tl) {
  engine::ComposingRequest r;
  auto* c = r.mutable_commit_continuous();
  c->set_consumed_bytes(consumed);
  c->set_syllable_count(1);
  c->set_canonical_text(text);
  c->set_hanji(text);
  c->set_association_tl(std::move(tl));
  c->set_script(engine::COMMIT_SCRIPT_HANJI);
  return r;
}

// Uses an engine, a user-data handle and a next-word handler of its own instead of those of the
// process, so it can look into the stores and count the next-word calls.
TEST(ComposingRoad, ACommitWritesUsageAndALearnedPhraseIntoOpenUserData) {
  testing::TempDir dir;
  userdata::handle::UserDataHandle user_data;
  composing::EngineHandle engine(composing::transition::make_transitions());
  int next_word_requests = 0;
  // Answers every request with an empty decision and counts it; the test is about how often it is
  // asked, not what it decides.
  const nextword::NextWordHandler next_word = [&](const engine::NextWordRequest&, const engine::AppConfig&,
                                                  std::uint64_t) -> std::expected<engine::NextWordResponse,
                                                                                  nextword::NextWordError> {
    ++next_word_requests;
    engine::NextWordResponse response;
    response.mutable_decide();
    return response;
  };
  const engine::AppConfig& config = engine::AppConfig::default_instance();
  // The context holds a reference to the config, so this relies on the default instance, which
  // lives as long as the program.
  const RequestContext context{1, 5, config};
  auto serve = [&](const engine::ComposingRequest& request) {
    engine::ComposingRequest with_context = request;
    // The generation has to be repeated by hand here because these requests do not pass through
    // Session.
    with_context.mutable_next_word_context()->set_generation(5);
    engine::ComposingResponse answer;
    // An EXPECT is needed because the lambda returns a value, and a fatal ASSERT works only in
    // functions returning void.
    EXPECT_TRUE(serve_composing_on(engine, user_data, next_word, context, with_context, answer).has_value());
    return answer;
  };
  auto type = [&](std::string_view letters) {
    for (char c : letters) {
      engine::ComposingRequest r;
      r.mutable_append()->set_char_(std::string(1, c));
      serve(r);
    }
  };

  // Not open: the same answers, nothing written anywhere.
  type("tai5uan5");
  serve(pick(4, "臺", "tâi"));
  // The picks take "tai5" and then "uan5", 4 bytes each. The second one uses up the buffer, and
  // its document text covers both words.
  EXPECT_EQ(serve(pick(4, "灣", "uân")).commit().document_text(), "臺灣");

  engine::UserDataRequest open;
  open.mutable_open()->set_directory(dir.path());
  open.mutable_open()->set_journal(engine::USER_DATA_JOURNAL_DELETE);
  engine::UserDataResponse opened;
  ASSERT_TRUE(serve_user_data_on(user_data, open, opened).has_value());
  const auto stores = user_data.instance()->stores;
  // Shows that the round before opening was not kept back and written later.
  EXPECT_EQ(query(dir.file("user_frequency.db"), "SELECT count(*) FROM user_frequency"), "0");

  // The first round asked the handler too, so the count starts again for the round that is
  // checked.
  next_word_requests = 0;
  type("tai5uan5");
  auto answer = serve(pick(4, "臺", "tâi"));
  EXPECT_EQ(answer.effect(1).kind_case(), engine::Effect::kNextWordDecided);
  answer = serve(pick(4, "灣", "uân"));
  EXPECT_EQ(answer.commit().document_text(), "臺灣");
  EXPECT_EQ(next_word_requests, 2) << "one per next-word input";
  // Commits only queue their writes, so the queries below could run too early without waiting for
  // both stores.
  stores->learned_phrases->wait_for_queued_writes();
  stores->frequency->wait_for_queued_writes();
  // The two picks of one composition are learned as a single phrase, with their readings joined by
  // a space.
  EXPECT_EQ(query(dir.file("learned_phrases.db"), "SELECT hanzi || '|' || roman FROM learned_phrases"),
            "臺灣|tâi uân");
  // The inner query fixes the order by id, so the joined text follows the order of the picks.
  EXPECT_EQ(query(dir.file("user_frequency.db"), "SELECT group_concat(pick, ',') FROM (SELECT word || '|' || tl AS pick FROM user_frequency ORDER BY id)"),
            "臺|tâi,灣|uân")
      << "each pick counts";
}

}  // namespace
}  // namespace palvo::dispatch
