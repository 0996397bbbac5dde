// The symbols the symbol picker offers, in categories, from the table built into the core.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvo_desktop_core::symbols {

enum class SymbolCategoryId : std::uint8_t { Punctuation, Brackets, SpecialSymbols };

// "Punctuation", "Brackets", "SpecialSymbols", as error texts name them.
std::string_view debug_name(SymbolCategoryId id);

struct SymbolCategory {
  SymbolCategoryId id;
  std::vector<std::string> symbols;  // each the exact text one pick inserts; a bracket pair is one symbol
};

struct SymbolTableError {
  std::string text;  // "category Brackets has no symbols"
};

struct SymbolTable {
  std::vector<SymbolCategory> categories;

  // The built-in table, parsed and validated on the first call; nothing when that failed (logged once).
  static const std::optional<SymbolTable>& bundled();

  // Every symbol, categories in table order, symbols in category order.
  std::vector<std::string> flattened() const;
};

std::expected<SymbolTable, SymbolTableError> parse_symbol_table(std::string_view text);

// One table text decided once for the life of the holder: concurrent first callers wait for the one parse.
class BundledSymbolTable {
 public:
  explicit BundledSymbolTable(std::string_view text) : text_(text) {}
  const std::optional<SymbolTable>& get() const;

 private:
  std::string_view text_;
  mutable std::once_flag once_;
  mutable std::optional<SymbolTable> table_;
};

}  // namespace palvo_desktop_core::symbols
