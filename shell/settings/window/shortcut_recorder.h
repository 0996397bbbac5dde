// The shortcut key recorder's states, without widgets: idle (showing a chord or "None") and recording (blank,
// the global shortcuts off, every key-down offered to the core, which decides whether it makes a chord, is
// refused, ends the recording or is ignored). The widget forwards focus, key-downs, mouse-ups and the clear
// button here and shows what this says.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/controller/key_rules.h"
#include "shell/platform/key_event.h"
#include "shell/platform/shortcut_registry.h"
#include "shell/strings/string_resolver.h"

namespace palvo::shell::settings {

// What a successful recording yields: the core's chord, and the registry's shortcut of the same key event when
// the registry can express it.
struct RecordedShortcutKey {
  ComposingKeyChord chord;
  std::optional<platform::Shortcut> globalShortcut;
};

// The global shortcuts are on when a session of ours owns input and no recorder is recording.
class GlobalShortcutGate {
 public:
  explicit GlobalShortcutGate(std::function<void(bool enabled)> apply) : apply_(std::move(apply)) {}
  // The coordinator's word: whether one of our sessions owns input.
  void setAvailable(bool available);
  void suspend();
  void resume();
  bool isSuspended() const { return suspended_; }
  bool isEnabled() const { return available_ && !suspended_; }

 private:
  void apply();
  std::function<void(bool)> apply_;
  bool available_ = false;
  bool suspended_ = false;
};

class ShortcutRecorder {
 public:
  using Press = std::function<std::optional<KeyPress>(const platform::KeyEvent&)>;
  using AdditionalRejection = std::function<std::optional<ComposingKeyChord::Rejection>(const RecordedShortcutKey&)>;
  using OnRecord = std::function<void(std::optional<RecordedShortcutKey>)>;

  struct Environment {
    Press press;                 // the core's answer to a key pressed into the recorder
    GlobalShortcutGate* gate = nullptr;
    std::function<void()> beep;  // the only signal of a refusal
  };

  explicit ShortcutRecorder(Environment environment);
  // A recorder that goes away while recording gives the global shortcuts back.
  ~ShortcutRecorder();
  ShortcutRecorder(const ShortcutRecorder&) = delete;
  ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

  // The owning row's update: replaces the chord only when its raw value differs; never starts or ends a recording.
  void setChord(std::optional<ComposingKeyChord> chord);
  const std::optional<ComposingKeyChord>& chord() const { return chord_; }
  void setAdditionalRejection(AdditionalRejection rejection) { additional_rejection_ = std::move(rejection); }
  void setOnRecord(OnRecord on_record) { on_record_ = std::move(on_record); }

  bool isRecording() const { return recording_; }
  // Empty while recording; the chord's display text; else "None" in the display language.
  std::string displayedText(const strings::StringResolver& resolver) const;
  bool showsClearButton() const { return chord_ && !recording_; }

  // Focus arrived (a click, the keyboard, accessibility). False without a window: such a field never records.
  bool startRecording(bool in_window);
  // Focus left, the window resigned key, the field left its window: back to idle with the chord unchanged.
  void endRecording();
  // The clear button or accessibility delete; false when there was no chord.
  bool clear();

  enum class Event { swallow, passOn };
  // While recording, every key-down ends here and is swallowed; idle, keys pass on.
  Event keyDown(const platform::KeyEvent& event);
  // A mouse-up inside the field's bounds grown by 3 points keeps the recording; farther away it ends it.
  Event mouseUp(bool within_grown_bounds);

  static ShortcutRecorder* activeRecorder();

 private:
  Environment environment_;
  std::optional<ComposingKeyChord> chord_;
  AdditionalRejection additional_rejection_;
  OnRecord on_record_;
  bool recording_ = false;
};

}  // namespace palvo::shell::settings
