/*
 * Puts questions about keys and symbols to the desktop core and turns the replies into the shell's
 * own types. Each question fills one case of a protobuf request, goes through the bridge's
 * roundtrip, and is read back from the matching case of the response. The rules themselves live in
 * the core; here replies are only checked and converted. A failed roundtrip, an unset or unknown
 * reply case and a number out of range all end as `nullopt`, so callers need a single path for
 * having no usable answer.
 */
#include "shell/controller/key_rules.h"

#include "shell/settings/input_mode_switch.h"

namespace palvo::shell {
namespace ds = desktop_shell;

// Key code and repeat flag are taken only from key-down and key-up events. For other types the
// code stays empty, so no chord can match them.
KeyEventSnapshot snapshotOf(const platform::KeyEvent& event) {
  const bool isKey = event.type == platform::KeyEvent::Type::keyDown || event.type == platform::KeyEvent::Type::keyUp;
  KeyEventSnapshot snapshot;
  snapshot.characters = event.characters;
  // Falls back to the plain characters when the event has no separate reading without modifiers.
  snapshot.charactersIgnoringModifiers = event.charactersIgnoringModifiers ? event.charactersIgnoringModifiers
                                                                            : event.characters;
  if (isKey) snapshot.keyCode = event.keyCode;
  snapshot.modifiers = event.modifiers;
  snapshot.isNamedSpecialKey = event.specialKey.has_value();
  snapshot.isRepeat = isKey && event.isRepeat;
  snapshot.specialKeyRawValue = event.specialKey;
  return snapshot;
}

// Wire numbers start at 1 and the enumerators at 0, so 1 becomes the first direction and 8 the
// last. Zero, which protobuf gives for a field never set, is refused instead of passing for a
// direction. Reordering the enumerators would change the meaning of the wire numbers.
std::optional<CandidateNavigation> candidateNavigationFromWire(int value) {
  if (value < 1 || value > 8) return std::nullopt;
  return static_cast<CandidateNavigation>(value - 1);
}

// Shifted by one like the directions, with six values: 1 becomes the first rejection, 6 the last,
// and 0 or 7 gives nothing.
std::optional<ComposingKeyChord::Rejection> ComposingKeyChord::rejectionFromWire(int value) {
  if (value < 1 || value > 6) return std::nullopt;
  return static_cast<Rejection>(value - 1);
}

namespace {

ComposingKeyChord chordOf(const ds::Chord& chord) { return ComposingKeyChord{chord.raw(), chord.display()}; }

}  // namespace

// Asks what a pressed key means to a shortcut recorder. Only the kind `recorded` carries a chord
// and only `refused` a rejection, so callers look at the kind first.
std::optional<KeyPress> KeyRules::press(const KeyEventSnapshot& snapshot) const {
  ds::DesktopRequest request;
  *request.mutable_press()->mutable_event() = DesktopCoreBridge::keyEvent(snapshot);
  const auto answer = DesktopCoreBridge::roundtrip(std::move(request), std::nullopt, "press",
                                                   ds::DesktopResponse::kPress, transport_);
  if (!answer) return std::nullopt;
  const auto& reply = answer->press();
  switch (reply.outcome_case()) {
    case ds::PressReply::kRecorded:
      return KeyPress{KeyPress::Kind::recorded, chordOf(reply.recorded()), std::nullopt};
    case ds::PressReply::kRefused:
      // A refusal whose reason is unknown here is treated as no answer, so a `refused` result has
      // its reason filled in.
      if (auto rejection = ComposingKeyChord::rejectionFromWire(reply.refused()))
        return KeyPress{KeyPress::Kind::refused, std::nullopt, rejection};
      return std::nullopt;
    case ds::PressReply::kAction:
      if (reply.action() == ds::RECORDER_ACTION_BLUR) return KeyPress{KeyPress::Kind::blur, {}, {}};
      if (reply.action() == ds::RECORDER_ACTION_BLANK) return KeyPress{KeyPress::Kind::blank, {}, {}};
      return std::nullopt;
    // Also covers a reply in which no outcome was set.
    default:
      return std::nullopt;
  }
}

// The variant separates two real answers, an accepted chord and a rejection with its reason;
// `nullopt` means that the core gave neither.
std::optional<std::variant<ComposingKeyChord, ComposingKeyChord::Rejection>> KeyRules::chord(
    const std::optional<std::string>& key, std::uint64_t modifiers) const {
  ds::DesktopRequest request;
  auto& chord = *request.mutable_chord();
  chord.set_modifier_flags(modifiers);
  // An absent key leaves the field unset instead of sending an empty text in its place.
  if (key) chord.set_key(*key);
  const auto answer = DesktopCoreBridge::roundtrip(std::move(request), std::nullopt, "chord",
                                                   ds::DesktopResponse::kChord, transport_);
  if (!answer) return std::nullopt;
  const auto& reply = answer->chord();
  if (reply.answer_case() == ds::ChordReply::kChord) return chordOf(reply.chord());
  if (reply.answer_case() == ds::ChordReply::kRejection) {
    if (auto rejection = ComposingKeyChord::rejectionFromWire(reply.rejection())) return *rejection;
  }
  return std::nullopt;
}

// Leaves the exchange to the settings code but passes this object's transport, so the question
// takes the same way to the core as the others.
std::optional<InputModeSwitchAnswer> KeyRules::switchInputMode(InputModeSwitch change,
                                                               const std::optional<std::string>& inputMode,
                                                               const std::optional<std::string>& lastRomanizationMode) const {
  return settings::switchInputModeInCore(change, inputMode, lastRomanizationMode, transport_);
}

std::optional<std::vector<std::string>> KeyRules::symbolPickerSymbols(
    const std::vector<std::string>& recentSymbols) const {
  ds::DesktopRequest request;
  for (const auto& symbol : recentSymbols) request.mutable_symbol_picker_symbols()->add_recent_symbols(symbol);
  // With no recent symbols the loop never touches the request. This call still selects the
  // request's case, so the core receives the question with an empty list instead of a request that
  // asks nothing.
  request.mutable_symbol_picker_symbols();
  const auto answer = DesktopCoreBridge::roundtrip(std::move(request), std::nullopt, "symbolPickerSymbols",
                                                   ds::DesktopResponse::kSymbolPickerSymbols, transport_);
  if (!answer) return std::nullopt;
  const auto& symbols = answer->symbol_picker_symbols().symbols();
  // The symbols belong to the answer, which ends with this function, so they are copied out.
  return std::vector<std::string>(symbols.begin(), symbols.end());
}

std::optional<SymbolPickerIntent> KeyRules::symbolPickerIntent(const KeyEventSnapshot& snapshot,
                                                               const platform::PreferenceStore& store) const {
  // Either the provider may be empty or it may return no runtime; both end without a question,
  // because the settings snapshot below is built from the runtime.
  const auto runtime = runtime_ ? runtime_() : nullptr;
  if (!runtime) return std::nullopt;
  ds::DesktopRequest request;
  *request.mutable_symbol_picker_key()->mutable_event() = DesktopCoreBridge::keyEvent(snapshot);
  // Unlike the press and chord questions, this one sends the current settings along with the key.
  const auto answer = DesktopCoreBridge::roundtrip(std::move(request),
                                                   DesktopCoreRuntime::settingsSnapshot(runtime->settings, store),
                                                   "symbolPickerKey", ds::DesktopResponse::kSymbolPicker, transport_);
  if (!answer) return std::nullopt;
  const auto& reply = answer->symbol_picker();
  switch (reply.intent_case()) {
    case ds::SymbolPickerReply::kAction:
      switch (reply.action()) {
        case ds::SYMBOL_PICKER_ACTION_CLOSE:
          return SymbolPickerIntent{SymbolPickerIntent::Kind::close};
        case ds::SYMBOL_PICKER_ACTION_CONFIRM:
          return SymbolPickerIntent{SymbolPickerIntent::Kind::confirm};
        case ds::SYMBOL_PICKER_ACTION_CLOSE_AND_PASS_THROUGH:
          return SymbolPickerIntent{SymbolPickerIntent::Kind::closeAndPassThrough};
        default:
          return std::nullopt;
      }
    case ds::SymbolPickerReply::kNavigate:
      // The direction is checked before the intent is built, so an unknown number never turns into
      // a move.
      if (auto direction = candidateNavigationFromWire(reply.navigate()))
        return SymbolPickerIntent{SymbolPickerIntent::Kind::navigate, *direction};
      return std::nullopt;
    case ds::SymbolPickerReply::kPickSlot:
      // The direction is only a filler here: the fields are initialised by position and the slot
      // comes third. It has no meaning for a `pickSlot` intent.
      return SymbolPickerIntent{SymbolPickerIntent::Kind::pickSlot, CandidateNavigation::down, reply.pick_slot()};
    default:
      return std::nullopt;
  }
}

// Asks the core for the recent list after `symbol` was used. `nullopt` stands both for a failed
// exchange and for a list that did not change, so in either case the caller keeps the list it has.
std::optional<std::vector<std::string>> KeyRules::notingRecentSymbol(
    const std::string& symbol, const std::vector<std::string>& recentSymbols) const {
  ds::DesktopRequest request;
  auto& noting = *request.mutable_note_recent_symbol();
  for (const auto& recent : recentSymbols) noting.add_recent_symbols(recent);
  noting.set_symbol(symbol);
  const auto answer = DesktopCoreBridge::roundtrip(std::move(request), std::nullopt, "noteRecentSymbol",
                                                   ds::DesktopResponse::kNoteRecentSymbol, transport_);
  if (!answer || !answer->note_recent_symbol().changed()) return std::nullopt;
  const auto& list = answer->note_recent_symbol().recent_symbols();
  return std::vector<std::string>(list.begin(), list.end());
}

}  // namespace palvo::shell
