/*
 * Builds the list of recent picks and merges it with the symbol table for display. Reading from
 * settings and noting a pick both go through from_texts, so they share one cleaning rule. Nothing
 * is stored here: a noted pick comes back as a new list with a flag.
 */
#include "desktop/core/symbols/recent_symbols.h"

#include <algorithm>
#include <set>

namespace palvo_desktop_core::symbols {

RecentSymbols RecentSymbols::from_texts(std::span<const std::string> texts) {
  RecentSymbols recent;
  for (const std::string& text : texts) {
    if (recent.texts_.size() == kMaxRecentSymbols) break;
    if (text.empty() || std::ranges::find(recent.texts_, text) != recent.texts_.end()) continue;
    recent.texts_.push_back(text);
  }
  return recent;
}

RecentSymbols recent_symbols(const SettingsDocument& document) {
  const std::vector<std::string>* stored = document.string_list(setting_names::kRecentSymbols);
  return stored ? RecentSymbols::from_texts(*stored) : RecentSymbols();
}

std::vector<std::string> symbol_list(const SymbolTable& table, const RecentSymbols& recent) {
  const std::vector<std::string> all = table.flattened();
  const std::set<std::string_view> in_table(all.begin(), all.end());
  std::vector<std::string> list;
  std::set<std::string_view> listed;
  for (const std::string& symbol : recent.texts()) {
    if (in_table.contains(symbol)) {
      list.push_back(symbol);
      // The view points into `recent`, not into `list`, whose strings move when it grows.
      listed.insert(symbol);
    }
  }
  for (const std::string& symbol : all) {
    if (!listed.contains(symbol)) list.push_back(symbol);
  }
  return list;
}

NotedSymbol note_recent_symbol(const RecentSymbols& recent, std::string_view picked) {
  // The pick goes first, so from_texts drops its older copy as the repeat. Noting "0" on a full
  // "1" to "9" drops "9".
  std::vector<std::string> texts{std::string(picked)};
  texts.insert(texts.end(), recent.texts().begin(), recent.texts().end());
  RecentSymbols noted = RecentSymbols::from_texts(texts);
  const bool changed = noted != recent;
  return NotedSymbol{changed, std::move(noted)};
}

}  // namespace palvo_desktop_core::symbols
