/*
 * Resolves a shortcut from the stored text first and the declared default second, and matches key
 * events against the enabled names. Stored values are read afresh on each lookup, so a change
 * applies to the next event. Defaults, enabled names and handlers live in memory and are
 * independent: declaring a name does not enable it.
 */
#include "shell/platform/preference_shortcut_registry.h"

#include <charconv>
#include <vector>

namespace palvo::shell::platform {
namespace {

std::optional<Shortcut> parse(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::uint16_t key = 0;
  std::uint64_t modifiers = 0;
  auto k = std::from_chars(text.data(), text.data() + colon, key);
  auto m = std::from_chars(text.data() + colon + 1, text.data() + text.size(), modifiers);
  // Both numbers must fill their side of the colon completely. "49:1179648" is key 49 with shift
  // and command (0x120000); "49:" and a key above 65535 are refused.
  if (k.ec != std::errc() || k.ptr != text.data() + colon || m.ec != std::errc() || m.ptr != text.data() + text.size())
    return std::nullopt;
  return Shortcut{key, modifiers & modifier::chordMask};
}

}  // namespace

void PreferenceShortcutRegistry::declare(std::string_view name, Shortcut defaultShortcut) {
  defaults_.insert_or_assign(std::string(name), defaultShortcut);
}

std::optional<Shortcut> PreferenceShortcutRegistry::shortcut(std::string_view name) const {
  auto fallback = [&]() -> std::optional<Shortcut> {
    auto it = defaults_.find(name);
    if (it == defaults_.end()) return std::nullopt;
    return it->second;
  };
  const auto stored = store_.object(storageKey(name));
  if (!stored) return fallback();
  const auto* text = stored->text();
  if (!text) return fallback();  // not ours: as if never set
  // No fallback here: a shortcut the user removed must not come back as its default.
  if (text->empty()) return std::nullopt;
  if (auto parsed = parse(*text)) return parsed;
  return fallback();
}

void PreferenceShortcutRegistry::setShortcut(std::string_view name, std::optional<Shortcut> shortcut) {
  if (!shortcut) {
    store_.set(storageKey(name), "");
    return;
  }
  store_.set(storageKey(name),
             std::to_string(shortcut->keyCode) + ":" + std::to_string(shortcut->modifiers & modifier::chordMask));
}

// Dropping the stored value brings the default back, unlike setting none.
void PreferenceShortcutRegistry::reset(std::string_view name) { store_.remove(storageKey(name)); }

Observation PreferenceShortcutRegistry::onKeyUp(std::string_view name, std::function<void()> handler) {
  const std::uint64_t id = handlers_->next++;
  handlers_->byName.emplace(std::string(name), std::make_pair(id, std::move(handler)));
  // Weak, so the handle may outlive the registry; the id picks out this one registration among
  // several under the same name.
  return Observation([weak = std::weak_ptr<Handlers>(handlers_), id] {
    auto handlers = weak.lock();
    if (!handlers) return;
    std::erase_if(handlers->byName, [id](const auto& entry) { return entry.second.first == id; });
  });
}

void PreferenceShortcutRegistry::setEnabled(std::span<const std::string> names, bool enabled) {
  for (const auto& name : names) {
    if (enabled) {
      enabled_.insert(name);
    } else {
      enabled_.erase(name);
    }
  }
}

std::optional<std::string> PreferenceShortcutRegistry::armedEntry(const KeyEvent& event) const {
  const auto made = Shortcut::from(event);
  if (!made) return std::nullopt;
  for (const auto& name : enabled_) {
    // The set is sorted, so of two names sharing a shortcut the first in order wins. A name
    // without a shortcut cannot match, because made holds a value here.
    if (shortcut(name) == made) return name;
  }
  return std::nullopt;
}

bool PreferenceShortcutRegistry::dispatchKeyUp(const KeyEvent& event) {
  const auto name = armedEntry(event);
  if (!name) return false;
  runKeyUpHandlers(*name);
  // True even when the entry has no handlers.
  return true;
}

void PreferenceShortcutRegistry::runKeyUpHandlers(std::string_view name) {
  // Copied first: a handler may drop its own registration.
  std::vector<std::function<void()>> run;
  auto [from, to] = handlers_->byName.equal_range(name);
  for (auto it = from; it != to; ++it) run.push_back(it->second.second);
  for (auto& handler : run) handler();
}

}  // namespace palvo::shell::platform
