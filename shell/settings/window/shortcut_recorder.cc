#include "shell/settings/window/shortcut_recorder.h"

namespace palvo::shell::settings {

namespace {

ShortcutRecorder* active_recorder = nullptr;

constexpr std::uint16_t kEscapeKeyCode = 53;

bool isBareEscape(const platform::KeyEvent& event) {
  return event.keyCode == kEscapeKeyCode && (event.modifiers & platform::modifier::chordMask) == 0;
}

}  // namespace

void GlobalShortcutGate::setAvailable(bool available) {
  available_ = available;
  apply();
}

void GlobalShortcutGate::suspend() {
  suspended_ = true;
  apply();
}

void GlobalShortcutGate::resume() {
  suspended_ = false;
  apply();
}

void GlobalShortcutGate::apply() {
  if (apply_) apply_(isEnabled());
}

ShortcutRecorder::ShortcutRecorder(Environment environment) : environment_(std::move(environment)) {}

ShortcutRecorder::~ShortcutRecorder() { endRecording(); }

ShortcutRecorder* ShortcutRecorder::activeRecorder() { return active_recorder; }

void ShortcutRecorder::setChord(std::optional<ComposingKeyChord> chord) {
  const bool same = chord.has_value() == chord_.has_value() && (!chord || chord->rawValue == chord_->rawValue);
  if (!same) chord_ = std::move(chord);
}

std::string ShortcutRecorder::displayedText(const strings::StringResolver& resolver) const {
  if (recording_) return {};
  if (chord_) return chord_->display;
  return std::string(resolver.text(strings::StringKey::desktopShortcutUnbound));
}

bool ShortcutRecorder::startRecording(bool in_window) {
  if (!in_window) return false;
  if (recording_) return true;
  // Another field that still records gives up first, so at most one records and the gate is suspended once.
  if (active_recorder && active_recorder != this) active_recorder->endRecording();
  recording_ = true;
  active_recorder = this;
  if (environment_.gate) environment_.gate->suspend();
  return true;
}

void ShortcutRecorder::endRecording() {
  if (active_recorder == this) {
    active_recorder = nullptr;
    if (environment_.gate) environment_.gate->resume();
  }
  recording_ = false;
}

bool ShortcutRecorder::clear() {
  if (!chord_) return false;
  chord_.reset();
  // A copy: the owner may rebuild the row, and this field with it, while it is told.
  if (auto on_record = on_record_) on_record(std::nullopt);
  return true;
}

ShortcutRecorder::Event ShortcutRecorder::keyDown(const platform::KeyEvent& event) {
  if (!recording_) return Event::passOn;
  if (event.type != platform::KeyEvent::Type::keyDown || event.isRepeat) return Event::swallow;
  const std::optional<KeyPress> press = environment_.press ? environment_.press(event) : std::nullopt;
  if (!press) {
    // Without the core's answer the user still needs a way out of recording.
    if (isBareEscape(event)) endRecording();
    return Event::swallow;
  }
  switch (press->kind) {
    case KeyPress::Kind::refused:
      if (environment_.beep) environment_.beep();
      break;
    case KeyPress::Kind::blur:
      endRecording();
      break;
    case KeyPress::Kind::blank:
      break;
    case KeyPress::Kind::recorded: {
      if (!press->chord) break;
      RecordedShortcutKey recorded{*press->chord, platform::Shortcut::from(event)};
      if (additional_rejection_ && additional_rejection_(recorded)) {
        if (environment_.beep) environment_.beep();
        break;
      }
      chord_ = recorded.chord;
      // Ended before the owner hears of it, so that the owner may rebuild the row this field sits in.
      endRecording();
      if (auto on_record = on_record_) on_record(std::move(recorded));
      return Event::swallow;
    }
  }
  return Event::swallow;
}

ShortcutRecorder::Event ShortcutRecorder::mouseUp(bool within_grown_bounds) {
  if (!recording_) return Event::passOn;
  if (within_grown_bounds) return Event::swallow;
  endRecording();
  return Event::passOn;
}

}  // namespace palvo::shell::settings
