// The global shortcuts: named entries with a default chord, the user's changes kept across launches, key-up
// handlers, and arming by name. On Linux the hot keys act while one of our sessions owns input, which is when
// the framework sends us the keys: the key road asks the registry before composing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/platform/handle.h"
#include "shell/platform/key_event.h"

namespace palvo::shell::platform {

struct Shortcut {
  std::uint16_t keyCode = 0;
  std::uint64_t modifiers = 0;  // only the chord bits count

  // The text a menu item shows for the key (a lower-case letter or digit); none for keys without one.
  std::optional<std::string> menuKeyEquivalent() const;
  // The shortcut a key event makes, when it has a key code.
  static std::optional<Shortcut> from(const KeyEvent& event);

  friend bool operator==(const Shortcut& a, const Shortcut& b) {
    return a.keyCode == b.keyCode && (a.modifiers & modifier::chordMask) == (b.modifiers & modifier::chordMask);
  }
};

class ShortcutRegistry {
 public:
  virtual ~ShortcutRegistry() = default;

  // Makes the entry known with its default; the default applies until the user sets or removes the shortcut.
  virtual void declare(std::string_view name, Shortcut defaultShortcut) = 0;
  // None when the user removed it (or the entry was never declared).
  virtual std::optional<Shortcut> shortcut(std::string_view name) const = 0;
  // None removes it, and it stays removed across launches even though the entry has a default.
  virtual void setShortcut(std::string_view name, std::optional<Shortcut> shortcut) = 0;
  // Back to the default.
  virtual void reset(std::string_view name) = 0;

  [[nodiscard]] virtual Observation onKeyUp(std::string_view name, std::function<void()> handler) = 0;
  virtual void setEnabled(std::span<const std::string> names, bool enabled) = 0;
};

}  // namespace palvo::shell::platform
