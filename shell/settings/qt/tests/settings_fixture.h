// The settings window over test doubles: a memory preference store on a manual loop, a scripted core that makes
// chords, refuses bare letters and ends recording on Escape, an in-memory font system with a scratch library,
// and a recording link opener. Shared by the widget tests and the picture tool.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QStyleFactory>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/controller/testing/scripted_core.h"
#include "shell/fonts/font_registry_observer.h"
#include "shell/platform/preference_shortcut_registry.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/settings/qt/settings_window.h"

namespace palvo::shell::settings::qt::testing {

inline QApplication*& applicationSlot() {
  static QApplication* instance = nullptr;
  return instance;
}

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "palvo-settings";
  static char* argv[] = {name, nullptr};
  QApplication*& instance = applicationSlot();
  if (!instance) {
    instance = new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
  }
  return *instance;
}

// Ends the application before the program's exit handlers run, while everything it owns can still go.
inline void endApplication() {
  QApplication*& instance = applicationSlot();
  if (!instance) return;
  QApplication::closeAllWindows();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete instance;
  instance = nullptr;
}

namespace ds = desktop_shell;

inline ds::Chord wireChord(const std::string& raw, const std::string& display) {
  ds::Chord chord;
  chord.set_raw(raw);
  chord.set_display(display);
  return chord;
}

// Chords read "<Ctrl+><Alt+><Shift+><Super+>key".
inline std::string chordText(std::uint64_t flags, const std::string& key) {
  namespace m = platform::modifier;
  std::string text;
  if (flags & m::control) text += "Ctrl+";
  if (flags & m::option) text += "Alt+";
  if (flags & m::shift) text += "Shift+";
  if (flags & m::command) text += "Super+";
  std::string shown = key;
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text + shown;
}

class SettingsFixture {
 public:
  SettingsFixture() {
    application();
    declareShortcuts(registry);
    fonts.installedFaces = {fontFace("DejaVuSans", "DejaVu Sans", "Book"), fontFace("DejaVuSans-Bold", "DejaVu Sans", "Bold", 0.4),
                            fontFace("DejaVuSansMono", "DejaVu Sans Mono", "Book"),
                            fontFace("NotoSerifCJKtc-Regular", "Noto Serif CJK TC", "Regular")};
    fonts.faceFiles["kiosk"] = {fontFace("Kiosk-Regular", "Kiosk", "Regular")};
    core.override_answer = [this](const ds::DesktopRequest& request) { return answer(request); };
    services.recorders = {[this](const platform::KeyEvent& event) { return keyRules.press(snapshotOf(event)); }, &gate,
                          [this] { ++beeps; }};
    observer.install();
  }

  // Runs the preference notifications and Qt's posted events until both are idle.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      loop.run_until_idle();
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  std::optional<std::string> text(std::string_view key) const {
    const auto value = preferences.object(key);
    if (!value || !value->text()) return std::nullopt;
    return *value->text();
  }

  static platform::FaceRecord fontFace(std::string postScript, std::string family, std::string style, double weight = 0) {
    return {std::move(postScript), std::move(family), std::move(style), weight, false, false, {}};
  }

  // The core's composing-shortcut table: the stored chord wins over the shipped one; an empty text is no chord.
  std::optional<ComposingShortcuts> table(const platform::PreferenceStore& prefs) const {
    ds::ComposingShortcutsReply reply;
    const auto add = [&](const char* name, const char* label, std::uint32_t group,
                         std::vector<std::pair<std::string, std::string>> fields, const char* fixed = "") {
      auto& action = *reply.add_actions();
      action.set_name(name);
      action.set_label_key(label);
      action.set_group(group);
      action.set_fixed_keys(fixed);
      for (const auto& [key, shipped] : fields) {
        auto& field = *action.add_fields();
        field.set_settings_key(key);
        if (!shipped.empty()) *field.mutable_shipped_chord() = wireChord(shipped, shipped);
        const auto stored = prefs.object(key);
        if (stored && stored->text()) {
          if (!stored->text()->empty()) {
            *field.mutable_stored_chord() = wireChord(*stored->text(), *stored->text());
            *field.mutable_chord() = wireChord(*stored->text(), *stored->text());
          }
        } else if (!shipped.empty()) {
          *field.mutable_chord() = wireChord(shipped, shipped);
        }
      }
    };
    add("nextCandidate", "i18n_desktop_actionNextCandidate", 0, {{"composingShortcut.nextCandidate", "TAB"}});
    add("previousCandidate", "i18n_desktop_actionPreviousCandidate", 0,
        {{"composingShortcut.previousCandidate", "Shift+TAB"}});
    add("pageForward", "i18n_common_pageNext", 0, {{"composingShortcut.pageForward", "="}});
    add("pageBackward", "i18n_common_pagePrevious", 0, {{"composingShortcut.pageBackward", "-"}});
    add("confirmHighlighted", "i18n_desktop_actionConfirmHighlighted", 1,
        {{"composingShortcut.confirmHighlighted", "SPACE"}, {"composingShortcut.confirmHighlighted.second", "RETURN"}});
    add("commitLiteral", "i18n_desktop_actionCommitLiteral", 1,
        {{"composingShortcut.commitLiteral", "Shift+RETURN"}, {"composingShortcut.commitLiteral.second", ""}});
    add("commitAlternateScript", "i18n_desktop_actionCommitAlternateScript", 1,
        {{"composingShortcut.commitAlternateScript", "Ctrl+RETURN"}, {"composingShortcut.commitAlternateScript.second", ""}},
        "Shift+Q … Shift+;");
    reply.set_caret_chords("← →");
    return ComposingShortcuts::from(reply);
  }

  std::optional<ds::DesktopResponse> answer(const ds::DesktopRequest& request) {
    namespace m = platform::modifier;
    ds::DesktopResponse response;
    if (request.has_chord()) {
      const auto& chord = request.chord();
      if (!chord.has_key() || chord.key().empty()) {
        response.mutable_chord()->set_rejection(ds::CHORD_REJECTION_NO_KEY);
      } else {
        const std::string text = chordText(chord.modifier_flags(), chord.key());
        *response.mutable_chord()->mutable_chord() = wireChord(text, text);
      }
      return response;
    }
    if (request.has_press()) {
      if (!core_answers_presses) return std::nullopt;
      const auto& event = request.press().event();
      auto& reply = *response.mutable_press();
      const std::uint64_t flags = event.modifier_flags() & m::chordMask;
      const std::string key = event.has_characters_ignoring_modifiers() ? event.characters_ignoring_modifiers() : "";
      if (event.key_code() == 53 && flags == 0) {
        reply.set_action(ds::RECORDER_ACTION_BLUR);
      } else if (event.key_code() == 51 && flags == 0) {
        reply.set_action(ds::RECORDER_ACTION_BLANK);
      } else if (key.empty()) {
        reply.set_refused(ds::CHORD_REJECTION_NO_KEY);
      } else if (!(flags & (m::control | m::option | m::command)) && std::isalnum(static_cast<unsigned char>(key[0]))) {
        reply.set_refused(ds::CHORD_REJECTION_TYPES_ROMANIZATION);
      } else {
        const std::string text = chordText(flags, key);
        *reply.mutable_recorded() = wireChord(text, text);
      }
      return response;
    }
    return std::nullopt;
  }

  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  strings::DisplayLanguageStore language{SettingsStore(preferences), [] { return std::string("en"); }};
  platform::PreferenceShortcutRegistry registry{preferences};
  shell::testing::ScriptedCore core;
  KeyRules keyRules{core.transport(), [] { return nullptr; }};
  ShortcutConflicts conflicts{registry, keyRules};
  std::vector<bool> gateStates;
  GlobalShortcutGate gate{[this](bool enabled) { gateStates.push_back(enabled); }};
  int beeps = 0;
  bool core_answers_presses = true;
  std::vector<std::string> opened;
  bool desktopOpens = true;

  std::filesystem::path scratch = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-settings-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  platform::testing::MemoryFonts fonts;
  fonts::RegisteredFace faces{fonts};
  fonts::CustomFontLibrary library{fonts, faces, [this] { return std::expected<std::filesystem::path, std::string>(scratch); }};
  fonts::FontRegistryObserver observer{fonts, loop, faces};
  std::optional<std::filesystem::path> chosenFontFile;

  SettingsWindowServices services{
      preferences,
      language,
      [](InputModeSwitch change, std::optional<std::string>, std::optional<std::string>) -> std::optional<InputModeSwitchAnswer> {
        if (change.kind != InputModeSwitch::Kind::pick) return std::nullopt;
        return InputModeSwitchAnswer{change.mode, change.mode == InputMode::tps ? std::nullopt : std::optional(change.mode)};
      },
      [this](const std::string& url) {
        opened.push_back(url);
        return desktopOpens;
      },
      "1.4.2",
      &registry,
      &conflicts,
      [this](const platform::PreferenceStore& prefs) { return table(prefs); },
      {},
      &library,
      &faces,
      &observer,
      [this] { return chosenFontFile; },
      nullptr,
      {},
      {},
  };

  ~SettingsFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
};

}  // namespace palvo::shell::settings::qt::testing
