// The nine session requests through the byte entry, over the real engine dispatcher with a small lexicon:
// the checks in order, ownership and its generation, and the road of a key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "desktop/core/composing/coordinator.h"
#include "desktop/ffi/answer.h"
#include "desktop/ffi/routes.h"
#include "desktop/ffi/runtime.h"
#include "desktop/ffi/tests/desktop_fixture.h"
#include "engine/common/tests/log_capture.h"

namespace palvo_macos_ffi::testing {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;
using palvo::desktop_shell::SessionReply;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Replies are compared and re-parsed as std::string, while `answer` hands back a byte vector, so
// the bytes are copied over unchanged, including zero bytes.
std::string bytes_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Each test has its own shell and recording engine; the lexicon directory is shared by the suite.
// A request is serialised, goes through `answer` as bytes and comes back as a parsed response, so
// the tests see what the byte entry gives its caller. What went on to the engine is read from
// `engine->requests`, which tests clear before a step whose engine traffic they want to look at
// alone.
class Sessions : public ::testing::Test {
 protected:
  // Runs once before the first test, so the lexicon files are written a single time; the
  // constructor then configures each new shell with the same path.
  static void SetUpTestSuite() {
    dictionaries_ = new TempDir;
    write_small_lexicon(dictionaries_->path());
  }
  static void TearDownTestSuite() {
    delete dictionaries_;
    dictionaries_ = nullptr;
  }

  Sessions() {
    // The dictionary path has to be configured before `prepare`, whose answer must report a
    // lexicon. These are EXPECT checks because gtest's ASSERT macros cannot be used in a
    // constructor.
    EXPECT_EQ(send(configure(std::nullopt, dictionaries_->path())).error(), palvo::engine::OK);
    EXPECT_TRUE(send(prepare()).prepare().has_lexicon());
    // Every test has a fresh context whose generations start again at 1, while the engine is the process's: move
    // past the generations earlier tests used, so that no composition they left behind is continued.
    auto& coordinator = shell.runtime()->coordinator();
    // A round advances the generation twice, once for the new owner and once for its release. With
    // the counter at 1 and a high mark of 5 it goes 3, 5, 7 and stops. The release also leaves the
    // context without an owner, so a test's first `activate` starts a generation of its own.
    while (coordinator.generation() <= high_generation_) {
      send(activate(kThrowaway));
      send(release(kThrowaway));
    }
    // The setup requests are dropped here; otherwise `forgotten()` would also list the throwaway
    // rounds, and tests that count generations would fail.
    engine->requests.clear();
  }
  ~Sessions() override {
    // The mark lies one above the last generation used, and the constructor loops while the
    // counter is at or below it. A test that ends at 7 stores 8, so the next starts at 9 or later.
    // Taking the maximum keeps the mark from falling.
    high_generation_ = std::max(high_generation_, shell.runtime()->coordinator().generation() + 1);
  }

  DesktopResponse send(const DesktopRequest& request) {
    const std::string bytes = request.SerializeAsString();
    // The span only borrows `bytes`, so that string has to live until `answer` returns.
    const auto out = answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), shell);
    DesktopResponse response;
    EXPECT_TRUE(response.ParseFromArray(out.data(), static_cast<int>(out.size())));
    return response;
  }
  // For requests that must be accepted. A refused request carries an error and no session, so
  // tests of refusals call `send` directly. The checks are not fatal: after a failure the caller
  // gets a default reply.
  SessionReply session(const DesktopRequest& request) {
    const DesktopResponse response = send(request);
    EXPECT_EQ(response.error(), palvo::engine::OK);
    EXPECT_TRUE(response.has_session());
    return response.session();
  }
  // The reply to the last of the typed characters.
  SessionReply type(std::uint64_t token, std::string_view keys) {
    SessionReply last;
    // One request per byte, so `keys` must be ASCII; a multi-byte character would be cut into
    // invalid pieces. Replies before the last are dropped, and empty `keys` give a default reply.
    for (const char c : keys) last = session(key(token, typed(std::string(1, c))));
    return last;
  }
  // The generations the engine saw told to forget the next-word context.
  std::vector<std::uint64_t> forgotten() const {
    // Lists the resets since the requests were last cleared, in the order they were sent. Tests
    // use it as the visible trace of a new generation: one entry for each change of owner, none
    // when the owner stays.
    std::vector<std::uint64_t> generations;
    for (const auto& request : engine->requests) {
      if (request.has_nextword() && request.nextword().has_reset_all()) generations.push_back(request.generation());
    }
    return generations;
  }

  // Differs from the tokens the tests use, and is not 0, which the session requests refuse.
  static constexpr std::uint64_t kThrowaway = 999'999;
  // Static, so that it outlives the fixture object and carries the mark from one test to the next.
  static inline std::uint64_t high_generation_ = 0;
  static TempDir* dictionaries_;
  // Must be declared before `shell`: members are initialised in declaration order, and the
  // initialiser of `shell` dereferences this pointer.
  std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
  runtime::Shell shell{runtime::routes(), std::make_shared<palvo_desktop_core::EngineBridge>(*engine)};
};

TempDir* Sessions::dictionaries_ = nullptr;

// Each case leaves out one or more fields and names the one that must be reported. Where several
// are missing, the reported path shows which check comes first: for a key it is the event, then
// the panel, then the token.
TEST_F(Sessions, MissingFieldsAreRefusedInOrderAndChangeNothing) {
  // Calling `mutable_panel()` marks the field as present even though the panel stays empty, so
  // these cases get past a check for its presence.
  const auto with_panel = [](auto* message) { message->mutable_panel(); };
  struct Case {
    std::string name;
    DesktopRequest request;
    std::string path;
  };
  std::vector<Case> cases;
  const auto add = [&](std::string name, std::string path, auto&& fill) {
    DesktopRequest r;
    fill(r);
    cases.push_back({std::move(name), std::move(r), std::move(path)});
  };
  // The token is left unset, which protobuf reads as 0. The reported path is plain "token" for
  // whichever request it belongs to, while the other fields carry the request's name.
  add("activate without token", "token", [](DesktopRequest& r) { r.mutable_activate(); });
  add("release without token", "token", [](DesktopRequest& r) { r.mutable_release(); });
  add("key with nothing", "key.event", [](DesktopRequest& r) { r.mutable_key(); });
  add("key without event, before a bad token", "key.event",
      [&](DesktopRequest& r) { with_panel(r.mutable_key()); });
  // The token is missing here too, so the expected path shows that the panel is checked before it.
  add("key without panel", "key.panel", [](DesktopRequest& r) { *r.mutable_key()->mutable_event() = typed("a"); });
  add("key with token 0", "token", [&](DesktopRequest& r) {
    *r.mutable_key()->mutable_event() = typed("a");
    with_panel(r.mutable_key());
  });
  add("cancel without panel", "cancel.panel", [](DesktopRequest& r) { r.mutable_cancel()->set_token(1); });
  add("cancel with token 0", "token", [&](DesktopRequest& r) { with_panel(r.mutable_cancel()); });
  add("commit without panel", "commit_composition.panel",
      [](DesktopRequest& r) { r.mutable_commit_composition()->set_token(1); });
  add("commit with token 0", "token", [&](DesktopRequest& r) { with_panel(r.mutable_commit_composition()); });
  add("symbol picker without panel", "commit_for_symbol_picker.panel",
      [](DesktopRequest& r) { r.mutable_commit_for_symbol_picker()->set_token(1); });
  add("symbol picker with token 0", "token",
      [&](DesktopRequest& r) { with_panel(r.mutable_commit_for_symbol_picker()); });
  // Token and panel are both given, so the empty symbol is the only thing left to refuse.
  add("empty symbol, whatever else", "insert_symbol.symbol", [&](DesktopRequest& r) {
    r.mutable_insert_symbol()->set_token(1);
    with_panel(r.mutable_insert_symbol());
  });
  add("symbol without panel", "insert_symbol.panel", [](DesktopRequest& r) {
    r.mutable_insert_symbol()->set_token(1);
    r.mutable_insert_symbol()->set_symbol("，");
  });
  add("symbol with token 0", "token", [&](DesktopRequest& r) {
    r.mutable_insert_symbol()->set_symbol("，");
    with_panel(r.mutable_insert_symbol());
  });
  add("empty glyph", "tps_keyboard_press.glyph", [&](DesktopRequest& r) {
    r.mutable_tps_keyboard_press()->set_token(1);
    with_panel(r.mutable_tps_keyboard_press());
  });
  add("glyph without panel", "tps_keyboard_press.panel", [](DesktopRequest& r) {
    r.mutable_tps_keyboard_press()->set_token(1);
    r.mutable_tps_keyboard_press()->set_glyph("ㄅ");
  });
  add("glyph with token 0", "token", [&](DesktopRequest& r) {
    r.mutable_tps_keyboard_press()->set_glyph("ㄅ");
    with_panel(r.mutable_tps_keyboard_press());
  });
  add("represent without panel", "represent.panel", [](DesktopRequest& r) { r.mutable_represent()->set_token(1); });
  add("represent with token 0", "token", [&](DesktopRequest& r) { with_panel(r.mutable_represent()); });

  // Session 1 becomes owner and starts a composition first. Several cases below carry its token,
  // so a request that was wrongly acted upon would show as a change to this composition.
  ASSERT_THAT(session(activate(1)).effects(), IsEmpty());
  type(1, "tai5");
  engine->requests.clear();
  for (const Case& c : cases) {
    // A new capture for each case, so the comparison below demands exactly one record and no
    // leftovers from the case before.
    palvo::test_log::Capture logs;
    const DesktopResponse response = send(c.request);
    EXPECT_EQ(response.error(), palvo::engine::FAIL_INVARIANT) << c.name;
    EXPECT_FALSE(response.has_session()) << c.name;
    EXPECT_EQ(logs.records(), (std::vector<palvo::test_log::Record>{
                                  {palvo::log::Level::Warn, "palvo_macos_ffi",
                                   "desktop request refused: Missing(\"" + c.path + "\")"}}))
        << c.name;
  }
  EXPECT_THAT(engine->requests, IsEmpty()) << "a refused request reaches no engine";
  // The open composition is tâi, three characters; u makes it tâiu with the caret at 4. Had a
  // cancel, commit or release among the cases taken effect, the mark would not continue from tâi.
  EXPECT_THAT(describe(session(key(1, typed("u")))), ElementsAre("marked tâiu|4", "list 臺灣 臺 anchor=4"))
      << "the owner's composition stands";
}

// Follows one context through activate, takeover, release and a new activate. Generations are
// compared as offsets from the first one seen, `g`, because the constructor starts each test at a
// different number.
TEST_F(Sessions, OwnershipMovesBetweenSessionsAndEachChangeStartsAGeneration) {
  const SessionReply first = session(activate(1));
  EXPECT_FALSE(first.ignored());
  EXPECT_FALSE(first.is_composing());
  ASSERT_EQ(forgotten().size(), 1u);
  const std::uint64_t g = forgotten()[0];

  const SessionReply typed_by_one = type(1, "tai5");
  EXPECT_THAT(describe(typed_by_one), ElementsAre("marked tâi|3", "list 臺 anchor=3"));
  EXPECT_TRUE(typed_by_one.handled());
  EXPECT_TRUE(typed_by_one.is_composing());
  // Requests without a composing part are passed over; the check covers only those that touch the
  // composition.
  for (const auto& request : engine->requests) {
    if (request.has_composing()) {
      EXPECT_EQ(request.generation(), g) << "every request of the context carries it";
    }
  }

  // Another client takes the context: the composition is gone and the first client is ignored.
  const SessionReply taken = session(activate(2));
  EXPECT_FALSE(taken.is_composing());
  EXPECT_THAT(forgotten(), ElementsAre(g, g + 1));
  engine->requests.clear();
  const SessionReply stale = session(key(1, typed("u")));
  // In protobuf's encoding 0x08 is the tag of field 1 as a varint (1 shifted left by 3, type 0)
  // and 0x01 is true. Fields at their default are not written, so comparing the bytes also rules
  // out any other field being set.
  EXPECT_EQ(stale.SerializeAsString(), "\x08\x01") << "ignored alone: no effects, not handled, not composing";
  EXPECT_THAT(engine->requests, IsEmpty());
  const SessionReply stale_release = session(release(1));
  EXPECT_TRUE(stale_release.ignored());
  // Also shows that the ignored release of session 1 did not take the context away from session 2.
  // The mark holds l alone, nothing of the earlier tâi.
  EXPECT_THAT(describe(session(key(2, typed("l")))), ElementsAre("marked l|1", "list 人 anchor=1"))
      << "the new owner starts afresh";

  // The owner's release advances the generation once more and leaves the context without owner.
  const SessionReply released = session(release(2));
  EXPECT_EQ(released.SerializeAsString(), "") << "all flags false, no effects";
  // The requests were cleared after the takeover, so this single entry belongs to the owner's
  // release; the stale key and the stale release before it started no generation.
  EXPECT_THAT(forgotten(), ElementsAre(g + 2));
  // A context without owner ignores keys as well, even from the session that held it last. It
  // takes another `activate` to be served, and that starts generation g + 3.
  EXPECT_TRUE(session(key(2, typed("a"))).ignored());
  session(activate(1));
  EXPECT_THAT(forgotten(), ElementsAre(g + 2, g + 3));
}

TEST_F(Sessions, ActivatingTheOwnerAgainKeepsTheCompositionButForgetsTheList) {
  session(activate(1));
  type(1, "tai5");
  DesktopRequest represent;
  represent.mutable_represent()->set_token(1);
  *represent.mutable_represent()->mutable_panel() = panel(0, true);
  // Represent gives back the held list alone, without the marked text.
  EXPECT_THAT(describe(session(represent)), ElementsAre("list 臺 anchor=3"));

  engine->requests.clear();
  const SessionReply again = session(activate(1));
  EXPECT_TRUE(again.is_composing());
  EXPECT_THAT(forgotten(), IsEmpty()) << "same owner: no new generation";
  // The same request gave the list before the second `activate`, so it is the activation that
  // dropped it. The check after it shows that the composition was kept.
  EXPECT_THAT(describe(session(represent)), IsEmpty()) << "no list is held any more";
  EXPECT_TRUE(session(represent).is_composing());
}

TEST_F(Sessions, AKeyTakesTheRealRoadToTheEngine) {
  session(activate(1));
  // Eight keys become six characters, tâi and uân, since the tone digits turn into marks; caret
  // and anchor both stand at 6.
  EXPECT_THAT(describe(type(1, "tai5uan5")), ElementsAre("marked tâiuân|6", "list 臺灣 臺 anchor=6"));
  // The panel reports the list as on screen, and Return inserts its first candidate, 臺灣, rather
  // than the marked tâiuân.
  const SessionReply committed = session(key(1, return_key(), panel(0, true)));
  EXPECT_TRUE(committed.handled());
  EXPECT_FALSE(committed.is_composing());
  EXPECT_THAT(describe(committed), ElementsAre("insert 臺灣", "closed"));

  // Nothing to compose: Return goes to the application.
  const SessionReply passed = session(key(1, return_key()));
  EXPECT_FALSE(passed.handled());
  EXPECT_THAT(describe(passed), IsEmpty());

  type(1, "lang5");
  DesktopRequest cancel;
  cancel.mutable_cancel()->set_token(1);
  cancel.mutable_cancel()->mutable_panel();
  const SessionReply cancelled = session(cancel);
  EXPECT_THAT(describe(cancelled), ElementsAre("clear", "closed"));
  EXPECT_FALSE(cancelled.is_composing());
  // The first cancel removed the composition, so there is no marked text to clear this time and
  // only the closing remains.
  EXPECT_THAT(describe(session(cancel)), ElementsAre("closed")) << "a cancel always ends with the list closed";
}

TEST_F(Sessions, TheListOnScreenAndTheCandidateWindowSetting) {
  session(activate(1));
  type(1, "tai5");
  // A request whose panel says the list is not on screen makes the core forget the candidates behind it.
  DesktopRequest represent;
  represent.mutable_represent()->set_token(1);
  *represent.mutable_represent()->mutable_panel() = panel();
  EXPECT_THAT(describe(session(represent)), IsEmpty());
  *represent.mutable_represent()->mutable_panel() = panel(0, true);
  // The panel now reports a list on screen, yet none comes back: the request before this one made
  // the core drop it.
  EXPECT_THAT(describe(session(represent)), IsEmpty()) << "nothing is held to show again";
  // Another key is needed to get a list again, which the step below then has to close.
  type(1, "u");

  // Candidate window off while a list is presented: the key first closes it.
  const SessionReply off =
      session(with_settings(key(1, typed("x"), panel(0, true)), {}, {{"candidateWindowEnabled", false}}));
  // Fatal, because `front()` on an empty vector is undefined.
  ASSERT_FALSE(off.effects().empty());
  EXPECT_EQ(describe(off).front(), "closed");
}

TEST_F(Sessions, SymbolsAndPhoneticKeyboardPresses) {
  session(activate(1));
  DesktopRequest symbol;
  symbol.mutable_insert_symbol()->set_token(1);
  symbol.mutable_insert_symbol()->set_symbol("※");
  symbol.mutable_insert_symbol()->mutable_panel();
  const SessionReply inserted = session(symbol);
  EXPECT_THAT(describe(inserted), ElementsAre("insert ※"));
  // An inserted symbol shows only in the effects; `handled` stays false although text went out.
  EXPECT_FALSE(inserted.handled());

  DesktopRequest press;
  press.mutable_tps_keyboard_press()->set_token(1);
  press.mutable_tps_keyboard_press()->set_glyph("ㄅ");
  press.mutable_tps_keyboard_press()->mutable_panel();
  const SessionReply romanised = session(press);
  EXPECT_FALSE(romanised.handled()) << "not in phonetic-symbol input";
  EXPECT_THAT(describe(romanised), IsEmpty());

  // The same press as before, now with the phonetic-symbol mode in its settings: the mode sent
  // along decides whether the glyph is taken.
  const SessionReply tps = session(with_settings(press, {{"inputMode", "tps"}}));
  EXPECT_TRUE(tps.handled());
  EXPECT_THAT(describe(tps), ElementsAre("marked ㄅ|1", "flash 0/0"));

  DesktopRequest outside = with_settings(press, {{"inputMode", "tps"}});
  outside.mutable_tps_keyboard_press()->set_glyph("x");
  const SessionReply refused_glyph = session(outside);
  EXPECT_FALSE(refused_glyph.handled()) << "a glyph that is on no key cap";
  EXPECT_THAT(describe(refused_glyph), IsEmpty());
  // The ㄅ of the previous press is still open; the refused glyph neither ended nor changed it.
  EXPECT_TRUE(refused_glyph.is_composing());
}

// The shell sends its whole snapshot with every key; a snapshot with the same names but another value takes effect
// with that key, and going back to an earlier snapshot brings its settings back.
TEST_F(Sessions, EveryKeyFollowsTheSnapshotItBrings) {
  session(activate(1));
  // Mode and window setting go with every press, so two presses differ in values but not in
  // setting names.
  const auto press = [&](const std::string& text, const std::string& mode, bool window) {
    return describe(session(with_settings(key(1, typed(text)), {{"inputMode", mode}}, {{"candidateWindowEnabled", window}})));
  };
  const auto lists = [](const std::vector<std::string>& effects) {
    return std::ranges::any_of(effects, [](const std::string& e) { return e.starts_with("list"); });
  };
  // The three keys t, a, i build one composition while the window goes on, off and on again. The
  // last check shows that a list comes back as soon as a key brings the earlier value.
  EXPECT_TRUE(lists(press("t", "tl", true)));
  EXPECT_FALSE(lists(press("a", "tl", false))) << "the window switched off by the same snapshot's other value";
  EXPECT_TRUE(lists(press("i", "tl", true)));
  // Ends the open composition, so that the next key starts in the other mode with nothing to
  // commit first.
  session(key(1, escape_key()));
  EXPECT_THAT(press("1", "tps", true), Contains("marked ㄅ|1"));
  session(key(1, escape_key()));
  EXPECT_THAT(press("1", "tl", true), Not(Contains("marked ㄅ|1")));
  // The key before was not followed by Escape, so other effects may come along with the mark;
  // `Contains` allows for them.
  EXPECT_THAT(press("1", "tps", true), Contains("marked ㄅ|1"));
}

TEST_F(Sessions, AKeyInAnotherInputModeFirstCommitsTheOpenComposition) {
  session(activate(1));
  type(1, "tai5");
  const SessionReply switched = session(with_settings(key(1, typed("1")), {{"inputMode", "tps"}}));
  const auto effects = describe(switched);
  // Fatal, because the next lines index the first three effects. Further effects may follow them.
  ASSERT_GE(effects.size(), 3u);
  // What is inserted is the composed text tâi, not the candidate 臺.
  EXPECT_EQ(effects[0], "insert tâi");
  EXPECT_EQ(effects[1], "closed");
  EXPECT_EQ(effects[2], "marked ㄅ|1") << "the key then begins a phonetic-symbol composition";
  // The candidate anchor of a phonetic-symbol composition is its caret.
  EXPECT_TRUE(switched.is_composing());
}

// The engine's composing answers are read straight into the desktop's records; the message reading they replace
// is kept for every other answer. Over a table of key sequences, both readings must give the shell the same
// bytes, key by key. The reply's candidate cells are written by hand: every reply must be, byte for byte, what
// protobuf writes for the message it decodes to.
TEST_F(Sessions, TheDirectReadingOfAnswersGivesTheSameReplies) {
  using palvo::desktop_shell::KeyEvent;
  const auto backspace = [] {
    KeyEvent event = typed("\x7F");
    event.set_key_code(51);
    return event;
  };
  const auto arrow_left = [] {
    KeyEvent event = typed("\xEF\x9C\x82");  // the platform's left-arrow character
    event.set_key_code(123);
    return event;
  };
  // One key of a sequence. With `texts` empty the key is sent without added settings.
  struct Step {
    KeyEvent event;
    std::map<std::string, std::string> texts;  // settings sent with the key, when any
  };
  const auto keys = [&](std::string_view typed_keys) {
    std::vector<Step> steps;
    for (const char c : typed_keys) steps.push_back({typed(std::string(1, c)), {}});
    return steps;
  };
  // Both lists are taken by value, so the first can be extended in place and returned without
  // touching the caller's.
  const auto then = [](std::vector<Step> steps, std::vector<Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  const std::vector<std::pair<std::string, std::vector<Step>>> sequences = {
      {"two syllables, Return", then(keys("tai5uan5"), {{return_key(), {}}})},
      {"a word, Space picks the lead", then(keys("lang5"), {{typed(" "), {}}})},
      {"backspace back to nothing", then(keys("tai"), {{backspace(), {}}, {backspace(), {}}, {backspace(), {}}})},
      {"caret moves, then more", then(keys("taiuan"), {{arrow_left(), {}}, {arrow_left(), {}}, {typed("5"), {}}})},
      {"punctuation commits", then(keys("tai5"), {{typed(","), {}}})},
      {"Escape cancels", then(keys("tai5uan5lang5"), {{escape_key(), {}}})},
      {"no dictionary word", then(keys("xyz"), {{return_key(), {}}})},
      {"phonetic symbols", {{typed("1"), {{"inputMode", "tps"}}}, {typed("9"), {{"inputMode", "tps"}}},
                            {typed(" "), {{"inputMode", "tps"}}}, {return_key(), {{"inputMode", "tps"}}}}},
      {"the Han text first", [&] {
         // The lambda is called on the spot, because the setting has to be put on each step: it
         // counts for the key it is sent with.
         auto steps = keys("tai5uan5");
         for (auto& step : steps) step.texts = {{"candidateDisplayMode", "combined"}};
         return steps;
       }()},
  };

  // Raised before each run, so the first is 101 and no two runs share an owner. Activating an
  // owner again would keep its composition and let one run leak into the next.
  std::uint64_t token = 100;
  // Plays one sequence with the chosen reading and returns the raw reply to each key. The switch
  // outlives the call, so it is set back to false before returning; the checks between are not
  // fatal and cannot skip that.
  const auto replies = [&](const std::vector<Step>& steps, bool generic) {
    palvo_desktop_core::engine::bridge::internal::read_answers_generically_for_test(generic);
    session(activate(++token));  // a new owner: a fresh composition
    std::vector<std::string> out;
    bool listed = false;
    for (const Step& step : steps) {
      // Plays the part of the shell: the panel says a list is on screen exactly when the reply to
      // the previous key brought one. The first key is sent with no list.
      DesktopRequest request = key(token, step.event, listed ? panel(0, true) : panel());
      if (!step.texts.empty()) request = with_settings(request, step.texts);
      const std::string bytes = request.SerializeAsString();
      // Calls `answer` directly instead of `send`, which returns only the parsed message and would
      // lose the bytes to be compared.
      out.push_back(bytes_of(answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                    shell)));
      DesktopResponse response;
      EXPECT_TRUE(response.ParseFromString(out.back()));
      // Parsing alone would accept fields in another order or defaults written out. Writing the
      // message again and comparing catches such differences in the handwritten cells, and does so
      // in both runs.
      EXPECT_EQ(response.SerializeAsString(), out.back());
      listed = std::ranges::any_of(response.session().effects(),
                                   [](const auto& effect) { return effect.has_candidates_changed(); });
    }
    palvo_desktop_core::engine::bridge::internal::read_answers_generically_for_test(false);
    return out;
  };
  for (const auto& [name, steps] : sequences) {
    // Both runs get the same steps and differ only in the reading and the owner's token, so a
    // difference in the bytes points to the reading.
    const auto by_message = replies(steps, true);
    const auto direct = replies(steps, false);
    // Fatal, because the loop indexes both vectors by the same position.
    ASSERT_EQ(direct.size(), by_message.size()) << name;
    for (std::size_t i = 0; i < direct.size(); ++i) {
      EXPECT_EQ(direct[i], by_message[i]) << name << ", key " << i;
    }
  }
}

}  // namespace
}  // namespace palvo_macos_ffi::testing
