// The translators' file of user-interface texts (one row per key, one column per language), read and checked
// the way the build reads it, and the C++ it is compiled into.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::shell::strings::table {

// The text columns, in file order; the generated tables keep this order.
inline constexpr std::array<std::string_view, 5> kLanguageColumns = {"hanji", "tailo", "poj", "ja", "en"};
inline constexpr std::string_view kHeaderKeyColumn = "key";

// The areas a key may belong to ("i18n_" + area + "_" + name).
inline constexpr std::array<std::string_view, 6> kAreas = {"common",   "desktop", "dictionary",
                                                           "home",     "settings", "theme"};

struct StringRow {
  std::string raw_value;  // "i18n_settings_displayLanguageAutomatic"
  std::string case_name;  // "settingsDisplayLanguageAutomatic"
  std::array<std::string, kLanguageColumns.size()> texts;
  std::size_t line = 0;
};

struct StringTable {
  std::vector<StringRow> rows;  // in file order, which is the order of the key cases
};

struct TableError {
  std::string text;  // "strings.tsv:12: empty text in column poj"
};

// Reads the file. Blank lines and lines starting with '#' are skipped. In a text, "\t", "\n" and "\\" stand for a
// tab, a line break and a backslash. Every key must be well formed and unique, every text non-empty, no text may
// be the key itself or a to-do mark, and every language must carry the same format placeholders ("%1$@" for a
// text, "%1$lld" for a 64-bit integer; "%%" is a plain percent sign).
std::expected<StringTable, TableError> parse_string_table(std::string_view contents, std::string_view file_name);

// The generated header (the key enumeration) and source (the texts), as the build writes them.
std::string emit_header(const StringTable& table);
std::string emit_source(const StringTable& table, std::string_view header_include);

}  // namespace palvo::shell::strings::table
