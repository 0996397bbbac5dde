// The keyboard layout an input controller asks its client to use while its session is active.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "shell/settings/typing_settings.h"

namespace palvo::shell::settings {

// The system's (XKB) name of the layout a `KeyboardLayout` stands for.
std::string_view system_keyboard_layout(KeyboardLayout layout);

// Remembers what was applied, so that the client is asked again only when the layout changes.
class KeyboardOverride {
 public:
  using Client = std::function<void(std::string_view system_layout)>;

  // Asks `client` to override its keyboard with `layout` when the layout differs from the one applied last, or
  // none was applied yet; answers whether it asked. Without a client nothing is applied or remembered.
  bool apply(KeyboardLayout layout, const Client& client);

  std::optional<KeyboardLayout> applied() const { return applied_; }

 private:
  std::optional<KeyboardLayout> applied_;
};

}  // namespace palvo::shell::settings
