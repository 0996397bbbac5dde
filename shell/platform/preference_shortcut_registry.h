// The global-shortcut registry kept in the preference store ("globalShortcut.<name>": "<key code>:<modifiers>",
// the empty text for a shortcut the user removed). The key road asks it before composing: a key-down that
// matches an armed entry is ours, and its key-up runs the entry's handlers.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "shell/platform/preference_store.h"
#include "shell/platform/shortcut_registry.h"

namespace palvo::shell::platform {

class PreferenceShortcutRegistry final : public ShortcutRegistry {
 public:
  explicit PreferenceShortcutRegistry(PreferenceStore& store) : store_(store), handlers_(std::make_shared<Handlers>()) {}

  void declare(std::string_view name, Shortcut defaultShortcut) override;
  std::optional<Shortcut> shortcut(std::string_view name) const override;
  void setShortcut(std::string_view name, std::optional<Shortcut> shortcut) override;
  void reset(std::string_view name) override;
  [[nodiscard]] Observation onKeyUp(std::string_view name, std::function<void()> handler) override;
  void setEnabled(std::span<const std::string> names, bool enabled) override;

  // The armed entry whose shortcut the event makes, if any.
  std::optional<std::string> armedEntry(const KeyEvent& event) const;
  // Runs the key-up handlers of the armed entry the event makes; true when there was one.
  bool dispatchKeyUp(const KeyEvent& event);
  // Runs the key-up handlers of the entry `name`.
  void runKeyUpHandlers(std::string_view name);

  static std::string storageKey(std::string_view name) { return "globalShortcut." + std::string(name); }

 private:
  struct Handlers {
    std::multimap<std::string, std::pair<std::uint64_t, std::function<void()>>, std::less<>> byName;
    std::uint64_t next = 1;
  };

  PreferenceStore& store_;
  std::map<std::string, Shortcut, std::less<>> defaults_;
  std::set<std::string, std::less<>> enabled_;
  std::shared_ptr<Handlers> handlers_;
};

}  // namespace palvo::shell::platform
