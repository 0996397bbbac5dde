// The shell-protocol server through its byte entry, against a fresh server per test: configure, the routing
// of every member, the snapshot intake and the document in force.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "desktop/core/engine_settings.h"
#include "desktop/core/key_path.h"
#include "desktop/ffi/answer.h"
#include "desktop/ffi/routes.h"
#include "desktop/ffi/runtime.h"
#include "engine/common/tests/log_capture.h"

namespace palvo_macos_ffi {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;
using palvo::desktop_shell::SettingsSnapshot;
using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using palvo_desktop_core::InputMode;
using palvo_desktop_core::SharedSettingsDocument;
using runtime::Shell;

// One reply, both as raw bytes and parsed, with the error code lifted out because nearly each test
// begins by checking it. Logs are not kept here: a test that cares about them opens its own
// capture around the call.
struct Answer {
  palvo::engine::ErrorCode error = palvo::engine::OK;
  DesktopResponse response;
  std::string bytes;
};

// Passes the serialized request to the server given by the caller. State such as the runtime and
// the document in force therefore carries over between calls on the same Shell, and a new Shell
// starts without either.
Answer send(Shell& shell, const DesktopRequest& request) {
  const std::string bytes = request.SerializeAsString();
  const std::vector<std::uint8_t> out =
      answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), shell);
  Answer a;
  a.bytes.assign(out.begin(), out.end());
  EXPECT_TRUE(a.response.ParseFromString(a.bytes));
  a.error = a.response.error();
  return a;
}

// A text entry for a text setting, a boolean one otherwise; "=" alone leaves the value message empty.
struct Setting {
  // The name is not checked against the whitelist, so a row can hold an unknown one.
  std::string name;
  std::variant<bool, std::string> value;
};
// Builds the snapshot exactly as listed, with order, repeats and unknown names kept, so that the
// refusal tests can produce snapshots the server must reject.
SettingsSnapshot snapshot_of(const std::vector<Setting>& settings) {
  SettingsSnapshot snapshot;
  for (const Setting& s : settings) {
    auto* entry = snapshot.add_entries();
    entry->set_name(s.name);
    if (const bool* b = std::get_if<bool>(&s.value)) entry->mutable_value()->set_boolean(*b);
    if (const std::string* t = std::get_if<std::string>(&s.value)) {
      if (*t == "=") {
        // Called only for its effect: the value message becomes present but holds neither a
        // boolean nor a text, which the server reports as MissingValue.
        entry->mutable_value();
      } else {
        entry->mutable_value()->set_text(*t);
      }
    }
  }
  return snapshot;
}

// The lightest request that can carry a snapshot, since it is served even before configure.
// Passing nothing and passing an empty snapshot differ: the first leaves the document in force
// alone, the second resets the settings to their defaults.
DesktopRequest version(std::optional<SettingsSnapshot> settings = std::nullopt) {
  DesktopRequest r;
  r.mutable_version();
  if (settings) *r.mutable_settings() = *settings;
  return r;
}

// A directory given as nullopt stays unset on the wire, which is how the tests send an absent
// directory. The stamp and the locale are set in every call.
DesktopRequest configure(std::optional<std::string> data, std::optional<std::string> dictionaries,
                         std::uint32_t stamp = 7, std::string locale = "nan-Latn-TW") {
  DesktopRequest r;
  auto* c = r.mutable_configure();
  if (data) c->set_data_directory(*data);
  if (dictionaries) c->set_dictionaries_directory(*dictionaries);
  c->set_dictionary_stamp(stamp);
  c->set_system_locale(locale);
  return r;
}

// Takes the request by value and returns the changed copy, so the caller's request stays without
// the snapshot and can be reused. An empty list still makes the snapshot present.
DesktopRequest with_settings(DesktopRequest r, const std::vector<Setting>& settings) {
  *r.mutable_settings() = snapshot_of(settings);
  return r;
}

// The complete expected log of a refused request: one warning and nothing else. Comparing against
// it also catches a refusal that is logged twice.
std::vector<Record> refused(const std::string& refusal) {
  return {{Level::Warn, "palvo_macos_ffi", "desktop request refused: " + refusal}};
}

TEST(ShellServer, ConfigureOnceDeclaresTheWhitelist) {
  Shell shell;
  EXPECT_EQ(send(shell, version()).response.version().version(), "3.9.0") << "version needs no configure";
  // Serving a request must not create a runtime as a side effect; only configure does.
  ASSERT_EQ(shell.runtime(), nullptr);

  const Answer first = send(shell, configure("/home/u/.local/share/palvo", "/usr/share/palvo/dictionary"));
  ASSERT_EQ(first.error, palvo::engine::OK);
  ASSERT_TRUE(first.response.has_configure());
  const auto& descriptors = first.response.configure().settings();
  const auto& whitelist = palvo_desktop_core::settings::key_path::whitelist();
  // The count is asserted first, since the loop and the checks of entries 0 and 48 index by
  // position.
  ASSERT_EQ(descriptors.size(), 49);
  for (int i = 0; i < descriptors.size(); ++i) {
    const auto& d = descriptors[i];
    // Descriptors are sent in the order of the whitelist, so the same index must name the same
    // setting in both.
    const auto& setting = whitelist[static_cast<std::size_t>(i)];
    EXPECT_EQ(d.name(), setting.name());
    // The pointer is null for a text setting, and the other branch then reads its text side. A new
    // kind of setting would need a branch of its own here.
    if (const auto* s = setting.switch_setting()) {
      EXPECT_EQ(d.kind(), palvo::desktop_shell::SETTING_KIND_BOOLEAN) << d.name();
      // Presence is checked apart from the value, because a default of false would otherwise look
      // the same as no default at all.
      ASSERT_TRUE(d.has_default_value() && d.default_value().has_boolean()) << d.name();
      EXPECT_EQ(d.default_value().boolean(), s->key.default_value) << d.name();
    } else {
      EXPECT_EQ(d.kind(), palvo::desktop_shell::SETTING_KIND_TEXT) << d.name();
      // A text setting may have no default, and then the descriptor must leave the field out
      // rather than send a made-up one.
      EXPECT_EQ(d.has_default_value(), setting.text()->default_value.has_value()) << d.name();
    }
  }
  EXPECT_EQ(descriptors[0].default_value().text(), "tl");
  EXPECT_FALSE(descriptors[48].has_default_value());
  // A false default is written all the same.
  const std::string auto_space = std::string("\x0A\x10") + "autoSpaceEnabled" + "\x10\x01\x1A\x02\x08\x00";
  EXPECT_NE(first.bytes.find(std::string(auto_space.data(), auto_space.size())), std::string::npos);
  // A fresh profile searches every bundled source.
  for (const std::string name : {"iPalvoDictEnabled", "taiHuaDictEnabled", "taiwanPlantDictEnabled"}) {
    // Looked up by name, so these three checks do not depend on where the settings stand in the
    // list.
    const auto found = std::find_if(descriptors.begin(), descriptors.end(), [&](const auto& d) { return d.name() == name; });
    ASSERT_NE(found, descriptors.end()) << name;
    EXPECT_TRUE(found->default_value().boolean()) << name;
  }

  // This pointer is kept and compared again after the second configure, which shows that the
  // runtime is neither replaced nor altered.
  const auto* runtime = shell.runtime();
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->data_directory, "/home/u/.local/share/palvo");
  EXPECT_EQ(runtime->dictionaries_directory(), "/usr/share/palvo/dictionary");
  EXPECT_EQ(runtime->dictionary_stamp, 7u);
  EXPECT_EQ(runtime->system_locale(), "nan-Latn-TW");
  // Both sides must yield the same document, so that a snapshot installed by a later request is
  // also what the runtime sees.
  EXPECT_EQ(runtime->settings->current(), shell.current_settings()) << "the runtime reads the holder";

  // Opened only now, so that it holds the log of the second configure alone.
  Capture logs;
  // Each argument differs from the first call: another data directory, no dictionaries directory
  // and stamp 9. A partial update before the refusal would show up in the directory checks below.
  const Answer second = send(shell, configure("/elsewhere", std::nullopt, 9));
  EXPECT_EQ(second.error, palvo::engine::FAIL_INVARIANT);
  EXPECT_EQ(second.bytes, "\x08\x04");
  EXPECT_EQ(logs.records(), refused("AlreadyConfigured"));
  EXPECT_EQ(shell.runtime(), runtime);
  EXPECT_EQ(runtime->data_directory, "/home/u/.local/share/palvo");
  EXPECT_EQ(runtime->dictionaries_directory(), "/usr/share/palvo/dictionary");
}

TEST(ShellServer, ConfigureWithAbsentDirectories) {
  Shell shell;
  ASSERT_EQ(send(shell, configure(std::nullopt, std::nullopt, 0, "")).error, palvo::engine::OK);
  // Absent directories stay nullopt in the runtime instead of turning into empty paths, and
  // configure succeeds without them.
  EXPECT_EQ(shell.runtime()->data_directory, std::nullopt);
  EXPECT_EQ(shell.runtime()->dictionaries_directory(), std::nullopt);
  // The runtime comes with a running clock even when it was given nothing else.
  EXPECT_GT(shell.runtime()->clock->now_ms(), 0);
}

TEST(ShellServer, PathsThatAreNotUtf8AreRefusedNotRewritten) {
  Shell shell;
  // data_directory "/home/\xFF" framed by hand: a stock encoder would not write it.
  const std::string body = std::string("\x0A\x07/home/\xFF", 9);
  // The tag 0x12 is field 2, configure, and the body is 9 bytes: a tag, a length of 7, the six
  // characters of /home/ and the byte 0xFF. A length below 128 fits into one byte, so the cast is
  // enough; a longer path would need a two-byte length.
  const std::string bytes = std::string("\x12") + static_cast<char>(body.size()) + body;
  Capture logs;
  // The entry is called directly because send starts from a message object, while these bytes are
  // framed by hand.
  const auto out = answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), shell);
  // Decoding fails with code 1, which is distinct from the 4 of a request that decodes but is
  // refused.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x08, 0x01}));
  EXPECT_EQ(logs.records(),
            (std::vector<Record>{{Level::Warn, "palvo_macos_ffi",
                                  "desktop request decode failed: failed to decode Protobuf message: "
                                  "ConfigureRequest.data_directory: DesktopRequest.request: invalid string value: "
                                  "data is not UTF-8 encoded"}}));
  // The server allows one configure, so a request that failed to decode must not use it up.
  EXPECT_EQ(shell.runtime(), nullptr);
  EXPECT_EQ(send(shell, configure("/home/ok", std::nullopt)).error, palvo::engine::OK) << "a later configure works";
}

TEST(ShellServer, EveryMemberIsRoutedOnItsLane) {
  // Before configure and without snapshots: what each member answers.
  struct Case {
    // The generated case value equals the field number of the member, which lets the row serve
    // both for the lookup and as a label on failure.
    DesktopRequest::RequestCase member;
    std::string before;  // refusal before configure ("" = served)
    std::string after;   // after configure, with an empty snapshot
  };
  // Each row gives the first need that is not met. Activate answers NotConfigured at first and
  // names its missing token only once there is a runtime, whereas press reports the missing event
  // both times because it needs no runtime.
  const Case cases[] = {
      {DesktopRequest::kVersion, "", ""},
      {DesktopRequest::kPrepare, "NotConfigured", ""},
      {DesktopRequest::kActivate, "NotConfigured", "Missing(\"token\")"},
      {DesktopRequest::kKey, "NotConfigured", "Missing(\"key.event\")"},
      {DesktopRequest::kCommitComposition, "NotConfigured", "Missing(\"commit_composition.panel\")"},
      {DesktopRequest::kCancel, "NotConfigured", "Missing(\"cancel.panel\")"},
      {DesktopRequest::kRelease, "NotConfigured", "Missing(\"token\")"},
      {DesktopRequest::kCommitForSymbolPicker, "NotConfigured", "Missing(\"commit_for_symbol_picker.panel\")"},
      {DesktopRequest::kInsertSymbol, "NotConfigured", "Missing(\"insert_symbol.symbol\")"},
      {DesktopRequest::kRepresent, "NotConfigured", "Missing(\"represent.panel\")"},
      {DesktopRequest::kPress, "Missing(\"event\")", "Missing(\"event\")"},
      {DesktopRequest::kChord, "", ""},
      {DesktopRequest::kComposingShortcuts, "Missing(\"settings\")", ""},
      {DesktopRequest::kSymbolPickerKey, "Missing(\"event\")", "Missing(\"event\")"},
      {DesktopRequest::kSwitchInputMode, "Missing(\"switch_input_mode.request\")",
       "Missing(\"switch_input_mode.request\")"},
      {DesktopRequest::kTpsKeyboardRows, "", ""},
      {DesktopRequest::kTpsKeyboardPress, "NotConfigured", "Missing(\"tps_keyboard_press.glyph\")"},
      {DesktopRequest::kDictionarySearch, "NotConfigured", ""},
      {DesktopRequest::kPassThroughSwap, "Missing(\"event\")", "Missing(\"event\")"},
      {DesktopRequest::kSymbolPickerSymbols, "", ""},
      {DesktopRequest::kNoteRecentSymbol, "", ""},
  };
  // Ties the table to the routes: a route added without a row here fails at this line instead of
  // going untested.
  ASSERT_EQ(runtime::routes().size(), std::size(cases) + 1) << "configure is the one member left out";
  // Selects the member by its number through reflection and leaves its body empty, which saves a
  // switch over the members. MutableMessage creates the submessage, and that alone sets the oneof.
  const auto request_of = [](DesktopRequest::RequestCase member) {
    DesktopRequest r;
    const auto* field = DesktopRequest::GetDescriptor()->FindFieldByNumber(member);
    r.GetReflection()->MutableMessage(&r, field);
    return r;
  };
  // One server is used for both passes, so nothing in the first loop may configure it.
  Shell shell;
  for (const auto& c : cases) {
    Capture logs;
    const Answer a = send(shell, request_of(c.member));
    EXPECT_EQ(a.error, c.before.empty() ? palvo::engine::OK : palvo::engine::FAIL_INVARIANT) << c.member;
    EXPECT_EQ(logs.records(), c.before.empty() ? std::vector<Record>{} : refused(c.before)) << c.member;
  }
  // Without directories, prepare installs nothing and opens nothing.
  ASSERT_EQ(send(shell, configure(std::nullopt, std::nullopt)).error, palvo::engine::OK);
  // The second pass adds an empty snapshot, so the need for settings is met as well and what is
  // left is the missing fields. That is why composing_shortcuts goes from refused to served.
  for (const auto& c : cases) {
    Capture logs;
    const Answer a = send(shell, with_settings(request_of(c.member), {}));
    // The log is the evidence here: no record means served, and a refusal has to name the expected
    // field.
    EXPECT_EQ(logs.records(), c.after.empty() ? std::vector<Record>{} : refused(c.after)) << c.member;
  }
}

TEST(ShellServer, RefusedSnapshotsLeaveTheDocumentInForce) {
  Shell shell;
  ASSERT_EQ(send(shell, version(snapshot_of({{"inputMode", std::string("poj")}}))).error, palvo::engine::OK);
  // Kept so that later checks can compare the document itself. Equality of these handles means the
  // same object, which is stricter than equal settings.
  const SharedSettingsDocument in_force = shell.current_settings();
  ASSERT_EQ(in_force->choice<InputMode>(), InputMode::Poj) << "an accepted snapshot on a served request stays";

  struct Case {
    std::vector<Setting> settings;
    std::string refusal;
  };
  // The first row puts a valid inputMode before the unknown name. If entries were applied one at a
  // time, tps would replace poj before the refusal, so the row shows that a snapshot is taken
  // whole or not at all.
  const Case cases[] = {
      {{{"inputMode", std::string("tps")}, {"bogus", true}}, "Settings(UnknownName(\"bogus\"))"},
      {{{"khiin", true}, {"khiin", true}}, "Settings(RepeatedName(\"khiin\"))"},
      {{{"inputMode", std::string("=")}}, "Settings(MissingValue(\"inputMode\"))"},
      {{{"autoSpaceEnabled", std::string("true")}}, "Settings(WrongKind(\"autoSpaceEnabled\"))"},
      {{{"recentSymbols", std::string("x")}}, "Settings(UnknownName(\"recentSymbols\"))"},
  };
  for (const auto& c : cases) {
    Capture logs;
    // The version request needs nothing else, so the refusal here can come only from the snapshot.
    EXPECT_EQ(send(shell, version(snapshot_of(c.settings))).bytes, "\x08\x04") << c.refusal;
    EXPECT_EQ(logs.records(), refused(c.refusal));
    EXPECT_EQ(shell.current_settings(), in_force) << c.refusal;
    // The queries that need a snapshot refuse it the same way and touch nothing either.
    Capture query_logs;
    // The same settings are sent again on a route that reads the snapshot for itself, to show that
    // both intakes give the same refusal.
    DesktopRequest shortcuts;
    shortcuts.mutable_composing_shortcuts();
    EXPECT_EQ(send(shell, with_settings(shortcuts, c.settings)).error, palvo::engine::FAIL_INVARIANT);
    EXPECT_EQ(query_logs.records(), refused(c.refusal));
    EXPECT_EQ(shell.current_settings(), in_force);
  }

  // A request without a snapshot leaves it; an empty snapshot puts every setting back to its default.
  ASSERT_EQ(send(shell, version()).error, palvo::engine::OK);
  // No snapshot means no change, even though the request was served.
  EXPECT_EQ(shell.current_settings(), in_force);
  ASSERT_EQ(send(shell, version(SettingsSnapshot())).error, palvo::engine::OK);
  // An empty document is one in which no setting is stored, so reads give the defaults.
  EXPECT_TRUE(shell.current_settings()->empty());
}

TEST(ShellServer, ARequestRefusedAfterItsSnapshotWasInstalledPutsThePreviousDocumentBack) {
  Shell shell;
  ASSERT_EQ(send(shell, version(snapshot_of({{"inputMode", std::string("poj")}}))).error, palvo::engine::OK);
  const SharedSettingsDocument before = shell.current_settings();

  DesktopRequest key;
  // A token but no event, so the request cannot be served even when the server is configured. Its
  // snapshot is valid, which makes the refusal come from a later step than the intake.
  key.mutable_key()->set_token(1);
  // Unconfigured: refused NotConfigured after the snapshot was installed.
  EXPECT_EQ(send(shell, with_settings(key, {{"inputMode", std::string("tps")}})).error, palvo::engine::FAIL_INVARIANT);
  // The check is on the very document from before the request, not on one rebuilt with the same
  // settings.
  EXPECT_EQ(shell.current_settings(), before);
  // Configured: refused by its (not yet built) handler.
  ASSERT_EQ(send(shell, configure("/d", "/s")).error, palvo::engine::OK);
  // The same request is now past the need for a runtime and refused at a later point. The previous
  // document has to come back from there too.
  EXPECT_EQ(send(shell, with_settings(key, {{"inputMode", std::string("tps")}})).error, palvo::engine::FAIL_INVARIANT);
  EXPECT_EQ(shell.current_settings(), before);
}

// Routes whose handlers the test controls: `version` throws or answers as told, `activate` answers a session
// reply, `composing_shortcuts` records the document it was given.
struct Scripted {
  // Static, because the routes below hold plain function pointers and the handlers have no object
  // to read their orders from. The values outlive a test, so whoever sets one must put it back.
  static inline bool throw_now = false;
  static inline bool ignored = false;
  // Holding the document here keeps it alive after the request that carried it has ended, so the
  // test can still inspect it.
  static inline SharedSettingsDocument seen;
};
// The exception leaves the handler after the snapshot has been installed, which is the point where
// the previous document must be restored.
runtime::Served scripted_version(const DesktopRequest&, const runtime::RequestContext&) {
  if (Scripted::throw_now) throw std::runtime_error("boom");
  DesktopResponse r;
  r.mutable_version()->set_version("x");
  return r;
}
// A session reply is OK in both cases; only the ignored flag tells the server whether the request
// took effect.
runtime::Served scripted_session(const DesktopRequest&, const runtime::RequestContext&) {
  DesktopResponse r;
  r.mutable_session()->set_ignored(Scripted::ignored);
  return r;
}
// Records the document passed in the context, which on this route is built from the request's own
// snapshot.
runtime::Served scripted_query(const DesktopRequest&, const runtime::RequestContext& context) {
  Scripted::seen = context.document;
  DesktopResponse r;
  r.mutable_composing_shortcuts();
  return r;
}
// The first two routes run under the server lock and declare no needs, and their snapshots are
// installed. The third runs unlocked and declares that it needs a snapshot, which it gets through
// its context only.
constexpr runtime::Route kScripted[] = {
    {DesktopRequest::kVersion, "version", runtime::Lane::ServerLock, runtime::kNothing, &scripted_version},
    {DesktopRequest::kActivate, "activate", runtime::Lane::ServerLock, runtime::kNothing, &scripted_session},
    {DesktopRequest::kComposingShortcuts, "composing_shortcuts", runtime::Lane::Unlocked, runtime::kSnapshot,
     &scripted_query},
};

TEST(ShellServer, TheDocumentIsPutBackWhenServingFailsOrTheSessionIgnoresTheRequest) {
  // Built on the scripted routes, so configure is not called and the handlers above answer in
  // place of the real ones.
  Shell shell(kScripted);
  ASSERT_EQ(send(shell, version(snapshot_of({{"inputMode", std::string("poj")}}))).error, palvo::engine::OK);
  const SharedSettingsDocument before = shell.current_settings();
  const SettingsSnapshot tps = snapshot_of({{"inputMode", std::string("tps")}});

  {
    Capture logs;
    Scripted::throw_now = true;
    // The exception does not escape the entry: it becomes a reply with code 2, different from the
    // 4 of a refusal.
    EXPECT_EQ(send(shell, version(tps)).bytes, "\x08\x02");
    Scripted::throw_now = false;
    // Logged as an error rather than a warning, and without the text of the exception.
    EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Error, "palvo_macos_ffi", "desktop request panicked"}}));
    EXPECT_EQ(shell.current_settings(), before);
  }
  // The server lock is usable again.
  EXPECT_EQ(send(shell, version()).response.version().version(), "x");

  DesktopRequest activate;
  activate.mutable_activate()->set_token(3);
  *activate.mutable_settings() = tps;
  // The same activate request is sent twice and only this flag changes in between, so the
  // different outcome for the document follows from the reply and not from the request.
  Scripted::ignored = true;
  ASSERT_EQ(send(shell, activate).error, palvo::engine::OK);
  EXPECT_EQ(shell.current_settings(), before) << "an ignored session request keeps the previous document";
  Scripted::ignored = false;
  ASSERT_EQ(send(shell, activate).error, palvo::engine::OK);
  EXPECT_EQ(shell.current_settings()->choice<InputMode>(), InputMode::Tps) << "an answered one installs its own";

  // A query reads its own document and never installs it.
  DesktopRequest shortcuts;
  *shortcuts.mutable_composing_shortcuts() = {};
  *shortcuts.mutable_settings() = snapshot_of({{"inputMode", std::string("poj")}});
  // At this point tps is in force while the query carries poj. With two different modes the checks
  // can tell which document the handler was given and which one stayed.
  const SharedSettingsDocument in_force = shell.current_settings();
  ASSERT_EQ(send(shell, shortcuts).error, palvo::engine::OK);
  // Asserted because the next line dereferences it.
  ASSERT_NE(Scripted::seen, nullptr);
  EXPECT_EQ(Scripted::seen->choice<InputMode>(), InputMode::Poj);
  EXPECT_EQ(shell.current_settings(), in_force);
  // The static would otherwise hold the document until the program ends.
  Scripted::seen.reset();
}

TEST(ShellServer, QueriesCheckTheirNeedsInOrder) {
  Shell shell;
  // A key code without any text is enough to count as an event: it gets these requests past that
  // need.
  palvo::desktop_shell::KeyEvent event;
  event.set_key_code(53);
  const std::vector<Setting> bogus{{"bogus", true}};

  struct Case {
    DesktopRequest request;
    std::string refusal;
  };
  std::vector<Case> cases;
  DesktopRequest r;
  r.mutable_symbol_picker_key();
  // Both the event and the settings are wrong here, and the event is the one reported.
  // with_settings works on a copy, so r itself still has no snapshot for the next rows.
  cases.push_back({with_settings(r, bogus), "Missing(\"event\")"});
  *r.mutable_symbol_picker_key()->mutable_event() = event;
  // The event is now present, so the check moves on to the absent snapshot; the row after it has
  // one and fails on its content. Together the three rows fix the order: event, presence of
  // settings, content of settings.
  cases.push_back({r, "Missing(\"settings\")"});
  cases.push_back({with_settings(r, bogus), "Settings(UnknownName(\"bogus\"))"});
  // Taken before r is cleared: the same event with an empty snapshot, which meets each need and is
  // served at the end.
  const DesktopRequest picker_key = with_settings(r, {});
  r.Clear();
  *r.mutable_pass_through_swap()->mutable_event() = event;
  cases.push_back({r, "Missing(\"settings\")"});
  r.Clear();
  *r.mutable_press()->mutable_event() = event;
  const DesktopRequest press = with_settings(r, bogus);  // press never reads the snapshot
  r.Clear();
  r.mutable_dictionary_search()->set_query("tai");
  // The query has its text and a bad snapshot on a server that was not configured, so two refusals
  // are possible and NotConfigured must win.
  cases.push_back({with_settings(r, bogus), "NotConfigured"});  // configuration is checked first
  for (const auto& c : cases) {
    Capture logs;
    EXPECT_EQ(send(shell, c.request).error, palvo::engine::FAIL_INVARIANT) << c.refusal;
    EXPECT_EQ(logs.records(), refused(c.refusal));
  }
  // With all they need, both are served.
  EXPECT_EQ(send(shell, picker_key).error, palvo::engine::OK);
  EXPECT_EQ(send(shell, press).error, palvo::engine::OK);
  // The document was empty at the start and must still be, although the picker key request was
  // served with a snapshot of its own.
  EXPECT_TRUE(shell.current_settings()->empty()) << "no query touches the document in force";
}

TEST(ShellServer, SwitchInputMode) {
  struct Case {
    std::string current;
    std::string last;
    std::string member;  // "pick:<text>", "roman" or "tps"
    std::string mode;
    // Set only when the remembered romanization mode has to change; nullopt means that the reply
    // must leave the field out.
    std::optional<std::string> new_last;
  };
  // Going to tps remembers the current romanization unless it is already the stored one: poj with
  // last tl reports poj, poj with last poj reports nothing. Toggling tps from tps returns to the
  // last mode. The romanization toggle in tps gives the other one, so last poj leads to tl. Names
  // match by exact case: "POJ" toggles to poj, while "poj" toggles to tl.
  const Case cases[] = {
      {"tl", "", "tps", "tps", "tl"},  // a fresh profile toggles into phonetic symbols and back
      {"tps", "tl", "tps", "tl", std::nullopt},
      {"tps", "", "tps", "tl", std::nullopt},
      {"tps", "poj", "tps", "poj", std::nullopt},
      {"tps", "poj", "roman", "tl", std::nullopt},
      {"tps", "tl", "roman", "poj", std::nullopt},
      {"tps", "", "roman", "poj", std::nullopt},
      {"poj", "poj", "pick:tps", "tps", std::nullopt},
      {"poj", "tl", "pick:tps", "tps", "poj"},
      {"poj", "tl", "tps", "tps", "poj"},
      {"tl", "poj", "pick:tps", "tps", "tl"},
      {"tps", "poj", "pick:tps", "tps", std::nullopt},
      {"tps", "poj", "pick:tl", "tl", std::nullopt},
      {"tl", "", "pick:poj", "poj", std::nullopt},
      {"POJ", "", "roman", "poj", std::nullopt},
      {"english", "", "roman", "poj", std::nullopt},
      {"poj", "", "roman", "tl", std::nullopt},
  };
  // Not configured, because the answer is worked out from the modes in the request alone.
  Shell shell;
  for (const auto& c : cases) {
    DesktopRequest r;
    auto* s = r.mutable_switch_input_mode();
    s->set_input_mode(c.current);
    s->set_last_romanization_mode(c.last);
    // Skips the five characters of "pick:" and sends the rest as the picked mode.
    if (c.member.starts_with("pick:")) s->set_pick(c.member.substr(5));
    if (c.member == "roman") s->set_toggle_romanization(false);  // presence alone selects the switch
    if (c.member == "tps") s->set_toggle_tps(true);
    const std::string label = c.current + "/" + c.last + "/" + c.member;
    // The snapshot is never looked at.
    const Answer a = send(shell, with_settings(r, {{"bogus", true}}));
    ASSERT_EQ(a.error, palvo::engine::OK) << label;
    EXPECT_EQ(a.response.switch_input_mode().input_mode(), c.mode) << label;
    // Presence is compared as well as the value, so a reply that repeats an unchanged mode fails.
    EXPECT_EQ(a.response.switch_input_mode().has_last_romanization_mode(), c.new_last.has_value()) << label;
    if (c.new_last) {
      EXPECT_EQ(a.response.switch_input_mode().last_romanization_mode(), *c.new_last) << label;
    }
  }

  DesktopRequest fresh;
  fresh.mutable_switch_input_mode()->set_input_mode("tl");
  fresh.mutable_switch_input_mode()->set_toggle_tps(true);
  // Field 11 with 9 bytes: the mode tps takes 5 with its header and the remembered tl takes 4. The
  // header is put in front by insert, and the last romanization mode is left out of the request.
  EXPECT_EQ(send(shell, fresh).bytes, std::string("\x0A\x03tps\x12\x02tl").insert(0, "\x5A\x09"));

  // A pick has to name a mode exactly, so even "TPS" and "TL" are refused, and the refusal reads
  // as if the pick were missing. This is stricter than the current mode, where "english" is
  // accepted above.
  for (const std::string pick : {"TPS", "TL", "", "english"}) {
    DesktopRequest r;
    r.mutable_switch_input_mode()->set_pick(pick);
    Capture logs;
    EXPECT_EQ(send(shell, r).error, palvo::engine::FAIL_INVARIANT) << pick;
    EXPECT_EQ(logs.records(), refused("Missing(\"switch_input_mode.pick\")"));
  }
}

TEST(ShellServer, TheEngineConfigurationFollowsTheDocumentInForce) {
  struct Case {
    std::vector<Setting> settings;
    std::string input_mode;
    palvo::engine::CandidateDisplayMode display;
    bool hanji_first;
    bool both_scripts;
    bool hanji_conversion;
    bool taijit;
  };
  using namespace palvo::engine;
  // The flags depend on each other. outputBothScripts takes effect with poj but not with tps,
  // which turns on hanji conversion instead, nor with romanOnly. Turning isTranslateSwapped off
  // clears hanji_first side by side, but in the combined display hanji stays first.
  const Case cases[] = {
      {{}, "tl", CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE, true, false, false, false},
      {{{"inputMode", std::string("poj")}, {"outputBothScripts", true}, {"taiwanJapanDictEnabled", true}},
       "poj", CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE, true, true, false, true},
      {{{"inputMode", std::string("tps")}, {"outputBothScripts", true}},
       "tps", CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE, true, false, true, false},
      {{{"candidateDisplayMode", std::string("romanOnly")}, {"outputBothScripts", true}},
       "tl", CANDIDATE_DISPLAY_MODE_ROMAN_ONLY, false, false, false, false},
      {{{"candidateDisplayMode", std::string("combined")}, {"isTranslateSwapped", false}},
       "tl", CANDIDATE_DISPLAY_MODE_COMBINED, true, false, false, false},
      {{{"isTranslateSwapped", false}}, "tl", CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE, false, false, false, false},
  };
  // Shared by the rows on purpose: each snapshot replaces the whole document, so the taijit source
  // switched on in the second row must be off again in the third.
  Shell shell;
  for (const auto& c : cases) {
    ASSERT_EQ(send(shell, version(snapshot_of(c.settings))).error, OK);
    // Built from the document in force and not from the request, so a snapshot that was accepted
    // but not installed would fail here.
    const AppConfig config = palvo_desktop_core::app_config(shell.current_settings()->engine_settings());
    EXPECT_EQ(config.input_mode(), c.input_mode);
    EXPECT_EQ(config.candidate_display_mode(), c.display) << c.input_mode;
    EXPECT_EQ(config.is_hanji_first(), c.hanji_first) << c.input_mode;
    EXPECT_EQ(config.output_both_scripts(), c.both_scripts) << c.input_mode;
    EXPECT_EQ(config.has_hanji_conversion(), c.hanji_conversion) << c.input_mode;
    EXPECT_EQ(config.dictionary_sources().taijit(), c.taijit) << c.input_mode;
    // No row touches these three sources, so they must stay on whatever the mode and display
    // settings are.
    EXPECT_TRUE(config.dictionary_sources().taihoa() && config.dictionary_sources().ipalvo() &&
                config.dictionary_sources().sitbut());
  }
}

}  // namespace
}  // namespace palvo_macos_ffi
