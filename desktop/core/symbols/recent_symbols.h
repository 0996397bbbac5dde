// The recently picked symbols the shell keeps, and the two computations behind its symbol queries.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/settings_document.h"
#include "desktop/core/symbols/symbol_table.h"

namespace palvo_desktop_core::symbols {

inline constexpr std::size_t kMaxRecentSymbols = 9;

// Most recent first, at most nine, no empty text, no text twice.
class RecentSymbols {
 public:
  RecentSymbols() = default;
  // Takes the texts in order, skipping empty ones and repeats, up to the limit.
  static RecentSymbols from_texts(std::span<const std::string> texts);

  const std::vector<std::string>& texts() const { return texts_; }
  bool operator==(const RecentSymbols&) const = default;

 private:
  std::vector<std::string> texts_;
};

// The list stored under "recentSymbols"; empty when absent or not a list of texts.
RecentSymbols recent_symbols(const SettingsDocument& document);

// The picker's order: the recent symbols the table holds, then every other table symbol in table order.
std::vector<std::string> symbol_list(const SymbolTable& table, const RecentSymbols& recent);

struct NotedSymbol {
  bool changed;
  RecentSymbols recent;
};

NotedSymbol note_recent_symbol(const RecentSymbols& recent, std::string_view picked);

}  // namespace palvo_desktop_core::symbols
