// The input controller's surroundings: the preference observers of an active session, the keyboard layout handed
// to the client, the phonetic-symbol keyboard and the tone-key guide, the shortcut actions and the mode notice.
#include "shell/controller/input_controller.h"

namespace palvo::shell {
namespace {

// A value that is missing and one stored as another type both give the fallback, so each caller
// states its own default at the call. The same key has to be read with the same fallback wherever
// it is used, or an unset preference would mean two things.
bool readBool(const platform::PreferenceStore& store, std::string_view key, bool fallback) {
  const auto stored = store.object(key);
  return stored && stored->boolean() ? *stored->boolean() : fallback;
}

// Absent and non-text values come back as an empty string. Comparisons such as `mode ==
// "romanOnly"` then simply fail, and an unset display mode takes the ordinary path.
std::string readText(const platform::PreferenceStore& store, std::string_view key) {
  const auto stored = store.object(key);
  return stored && stored->text() ? *stored->text() : std::string();
}

InputMode inputModeOf(const platform::PreferenceStore& store) {
  return kInputModes.read(store.object("inputMode"), InputMode::tl);
}

std::string_view modeNameKey(InputMode mode) {
  switch (mode) {
    case InputMode::tl:
      return "i18n_settings_tlMode";
    case InputMode::poj:
      return "i18n_settings_pojMode";
    case InputMode::tps:
      return "i18n_settings_tpsMode";
  }
  // Reached only by a value outside the enumerators, which an enum class can still hold after a
  // cast.
  return "i18n_settings_tlMode";
}

std::string_view displayModeKey(CandidateDisplayMode mode) {
  switch (mode) {
    case CandidateDisplayMode::sideBySide:
      return "i18n_settings_candidateDisplayModeSideBySide";
    case CandidateDisplayMode::combined:
      return "i18n_settings_candidateDisplayModeCombined";
    case CandidateDisplayMode::romanOnly:
      return "i18n_settings_candidateDisplayModeRomanOnly";
  }
  return "i18n_settings_candidateDisplayModeSideBySide";
}

}  // namespace

// Turns each watched preference into a handler call on this controller. The lambdas capture
// nothing, so they convert to plain function pointers and one static table can serve every
// controller; the controller itself arrives as the argument.
void PalvoInputController::installObservers() {
  using Handler = void (*)(PalvoInputController&);
  struct Watch {
    std::string_view key;
    Handler onChange;
  };
  static constexpr Watch kWatches[] = {
      {"candidateDisplayMode", [](PalvoInputController& c) { c.representCandidates(true); }},
      {"candidateWindowEnabled",
       [](PalvoInputController& c) {
         // Only switching the window off needs action here; switching it on leaves the screen as
         // it is.
         if (!readBool(c.environment_.settings, "candidateWindowEnabled", true)) c.dismissCandidates();
       }},
      {"inputMode",
       [](PalvoInputController& c) {
         // The open lists belong to the old mode, so they go first. Both panel syncs run because
         // each tests for TPS mode with the opposite sign: a change of mode may hide one panel and
         // show the other.
         c.dismissCandidates();
         c.dismissSymbolPicker();
         c.applyKeyboardLayout();
         c.syncTpsKeyboard();
         c.syncTelexGuide();
       }},
      {"keyboardLayout", [](PalvoInputController& c) { c.applyKeyboardLayout(); }},
      {"tpsKeyboardShown", [](PalvoInputController& c) { c.syncTpsKeyboard(); }},
      {"telexGuideShown", [](PalvoInputController& c) { c.syncTelexGuide(); }},
      {"displayLanguage",
       [](PalvoInputController& c) {
         if (c.environment_.displayLanguage) c.environment_.displayLanguage->refresh();
         c.syncTelexGuide();
       }},
  };
  // A repeated activation comes through here again; without the clearing, the old observations
  // would stay beside the new ones and each change would be handled twice.
  observations_.clear();
  // The controller owns the observations, so a shared pointer captured in them would form a cycle
  // and keep it alive for good. The lock in the callback holds the controller just for the
  // duration of the handler.
  std::weak_ptr<PalvoInputController> weak = weak_from_this();
  for (const auto& watch : kWatches) {
    observations_.push_back(environment_.settings.observe(watch.key, [weak, handler = watch.onChange] {
      if (auto self = weak.lock()) handler(*self);
    }));
  }
}

void PalvoInputController::dropObservers() { observations_.clear(); }

// Remembers the last layout sent and skips an equal one, so the observers and `switchInputMode`
// can both call this for a single change. `activate` and `endSession` empty the memory, which
// makes the next session send its layout again.
void PalvoInputController::applyKeyboardLayout() {
  if (!isSessionActive_ || !lastClient_) return;
  const auto layout = effectiveKeyboardLayout(environment_.settings);
  if (appliedKeyboardLayout_ == layout) return;
  lastClient_->overrideKeyboard(std::string(systemKeyboardLayout(layout)));
  appliedKeyboardLayout_ = layout;
}

// The panel is shared by all sessions, and the observers run in sessions without input as well;
// the ownership test keeps those from showing or hiding it. `tenure_` goes along because
// `typeTpsKeyboardGlyph` checks its generation against that number.
void PalvoInputController::syncTpsKeyboard() {
  if (!ownsInput()) return;
  if (isTpsMode() && readBool(environment_.settings, "tpsKeyboardShown", false)) {
    environment_.tpsKeyboard.show(sessionToken_, weak_from_this(), tenure_);
  } else {
    environment_.tpsKeyboard.hide();
  }
}

// The counterpart of `syncTpsKeyboard` for the other modes: the mode test is reversed, so the
// stored wish to see the guide survives a spell in TPS mode without showing it there.
void PalvoInputController::syncTelexGuide() {
  if (!ownsInput()) return;
  if (!isTpsMode() && readBool(environment_.settings, "telexGuideShown", false)) {
    environment_.telexGuide.show(inputModeOf(environment_.settings), sessionToken_);
  } else {
    environment_.telexGuide.hideNow();
  }
}

void PalvoInputController::performShortcutAction(ShortcutAction action) {
  // Setting a preference or closing a window can run other code, so the controller is held until
  // the action is done.
  auto self = shared_from_this();
  auto& settings = environment_.settings;
  const bool tps = isTpsMode();
  switch (action) {
    case ShortcutAction::toggleRomanization:
      switchInputMode(InputModeSwitch::toggleRomanization());
      return;
    case ShortcutAction::toggleTps:
      switchInputMode(InputModeSwitch::toggleTps());
      return;
    case ShortcutAction::toggleTranslateSwapped: {
      if (tps) return;
      dismissSymbolPicker();
      const auto mode = readText(settings, "candidateDisplayMode");
      if (mode == "romanOnly") return;
      // An unset value reads as true, so the first toggle stores false and the notice below then
      // names the roman script; the next one stores true and names Hanji.
      settings.set("isTranslateSwapped", !readBool(settings, "isTranslateSwapped", true));
      // "isTranslateSwapped" is not among the watched keys, so the list has to be redrawn here.
      // The display mode in the next case is watched, and its observer does that work.
      representCandidates(false);
      // In the combined mode the swap is stored and the list redrawn, but no notice appears.
      if (mode == "combined") return;
      flash(readBool(settings, "isTranslateSwapped", true) ? "i18n_settings_outputScriptHanji"
                                                           : "i18n_settings_outputScriptRoman");
      return;
    }
    case ShortcutAction::cycleCandidateDisplayMode: {
      if (tps) return;
      dismissSymbolPicker();
      const auto stored = settings.object("candidateDisplayMode");
      // Nothing stored counts as the first mode, an unknown text too.
      const auto current = kCandidateDisplayModes.read(stored, CandidateDisplayMode::sideBySide);
      // Relies on the three modes being numbered 0 to 2: 0 leads to 1, 1 to 2, and from 2 the sum
      // (2 + 1) % 3 returns to 0.
      const auto next = static_cast<CandidateDisplayMode>((static_cast<int>(current) + 1) % 3);
      settings.set("candidateDisplayMode", kCandidateDisplayModes.rawValue(next));
      flash(displayModeKey(next));
      return;
    }
    case ShortcutAction::showSymbolPicker:
    case ShortcutAction::openLastSettingsPane:
      dismissSymbolPicker();
      return;
    case ShortcutAction::showTelexGuide:
      if (tps) return;
      dismissSymbolPicker();
      settings.set("telexGuideShown", !readBool(settings, "telexGuideShown", false));
      // The observer of this key runs the same sync. The panel's state is worked out from the
      // store each time, so a second run asks for the same result.
      syncTelexGuide();
      return;
    case ShortcutAction::showTpsKeyboard:
      if (!tps) return;
      dismissSymbolPicker();
      settings.set("tpsKeyboardShown", !readBool(settings, "tpsKeyboardShown", false));
      syncTpsKeyboard();
      return;
  }
}

void PalvoInputController::switchInputMode(InputModeSwitch change) {
  // The store writes the last romanisation before "inputMode", so that the observers of "inputMode" find it.
  const auto mode = settings::SettingsStore(environment_.settings).switchInputMode(change, environment_.inputModeSwitcher);
  // Without an answer no mode was switched, so the lists, panels and notice stay untouched.
  if (!mode) return;
  dismissCandidates();
  dismissSymbolPicker();
  applyKeyboardLayout();
  syncTpsKeyboard();
  syncTelexGuide();
  // Names the mode the switch returned instead of reading the store again.
  flash(modeNameKey(*mode));
}

void PalvoInputController::flash(std::string_view stringKey) {
  const auto key = strings::stringKey(stringKey);
  // An unknown text key or an environment without a notice callback drops the notice silently; the
  // action that asked for it has already taken effect.
  if (!key || !environment_.modeFlash) return;
  const auto text = environment_.displayLanguage ? environment_.displayLanguage->resolver().text(*key)
                                                 : strings::StringResolver{}.hanjiDefault(*key);
  environment_.modeFlash(std::string(text));
}

}  // namespace palvo::shell
