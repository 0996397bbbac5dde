/*
 * Parses the tab-separated text file into rows and emits the C++ header and source built from
 * them. Parsing goes line by line and stops at the first fault, returning its line number and no
 * partial table. Each row passes the column, key, uniqueness and text checks before it is added.
 * Both emitters walk the rows in the same order, so they must be given the same table for the
 * enumeration values to match the text positions.
 */
#include "shell/strings/table/string_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include "shell/platform/directories.h"

namespace palvo::shell::strings::table {
namespace {

// Empty parts are kept, so "a\t\tb" gives three and an empty text gives one. That lets an empty
// column be reported as such instead of shifting its neighbours. The parts are views into `text`
// and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "settings", "displayLanguageAutomatic" -> "settingsDisplayLanguageAutomatic".
std::string case_name_of(std::string_view area, std::string_view name) {
  std::string result(area);
  // Reads name[0] unchecked, so the name must not be empty; the parser rejects empty names before
  // calling this.
  result += static_cast<char>(name[0] >= 'a' && name[0] <= 'z' ? name[0] - 'a' + 'A' : name[0]);
  result += name.substr(1);
  return result;
}

std::optional<std::string> unescape(std::string_view field) {
  std::string result;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      result += field[i];
      continue;
    }
    // Steps onto the character after the backslash; a backslash at the very end has none and
    // fails.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case 't': result += '\t'; break;
      case 'n': result += '\n'; break;
      case '\\': result += '\\'; break;
      default: return std::nullopt;
    }
  }
  return result;
}

// The placeholders of a text, sorted ("%1$@", "%2$lld"); none when a '%' starts nothing we fill.
std::optional<std::vector<std::string>> placeholders_of(std::string_view text) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && is_ascii_digit(text[j])) ++j;
    // Rejects a '%' without digits, digits without a '$', and a number starting with 0, such as
    // "%0$@" or "%01$@". The digit test comes first, which guarantees that text[i + 1] exists.
    if (j == i + 1 || j >= text.size() || text[j] != '$' || text[i + 1] == '0') return std::nullopt;
    const std::string_view rest = text.substr(j + 1);
    std::size_t kind_length = 0;
    if (rest.starts_with("@")) kind_length = 1;
    else if (rest.starts_with("lld")) kind_length = 3;
    else return std::nullopt;
    // For "%1$lld" at 0, j is 2 and kind_length 3, so 6 characters are taken; i then becomes 5 and
    // the loop's increment moves it to 6.
    found.emplace_back(text.substr(i, j + 1 + kind_length - i));
    i = j + kind_length;
  }
  // Sorting lets translations place the same placeholders in a different order. Repeats are kept,
  // so using "%1$@" twice does not match using it once.
  std::sort(found.begin(), found.end());
  return found;
}

bool looks_unfinished(std::string_view text) {
  // The search is case-sensitive and finds a mark anywhere, even inside a longer word.
  for (std::string_view mark : {"TODO", "FIXME", "TBD", "XXX"}) {
    if (text.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

std::string cxx_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        // Always three octal digits, the most such an escape can take, so a digit that follows in
        // the text is not absorbed into it.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\{:03o}", static_cast<unsigned char>(c));
        } else {
          out += c;  // UTF-8 bytes stay as they are
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::expected<StringTable, TableError> parse_string_table(std::string_view contents, std::string_view file_name) {
  auto fail = [&](std::size_t line, std::string_view what) {
    return std::unexpected(TableError{fmt::format("{}:{}: {}", file_name, line, what)});
  };
  if (!platform::is_valid_utf8(contents)) return fail(1, "the file is not UTF-8");
  // A byte order mark left in place would become part of the first line and make the header
  // comparison fail.
  if (contents.starts_with("\xEF\xBB\xBF")) contents.remove_prefix(3);

  StringTable table;
  std::set<std::string, std::less<>> seen;
  bool header_seen = false;
  std::size_t line_number = 0;
  std::vector<std::string_view> lines = split(contents, '\n');
  // A final line break leaves one empty part after it; dropping it keeps the end-of-file errors
  // below at the line after the last real one.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string_view line : lines) {
    // Skipped lines are counted too, so errors name the line as an editor shows it.
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    const std::vector<std::string_view> fields = split(line, '\t');
    if (!header_seen) {
      std::vector<std::string_view> expected{kHeaderKeyColumn};
      expected.insert(expected.end(), kLanguageColumns.begin(), kLanguageColumns.end());
      // The order must match as well as the names, because texts are later taken by position. The
      // first line that is neither blank nor a comment has to be this header.
      if (fields != expected) {
        return fail(line_number, fmt::format("the header must be the columns {}", fmt::join(expected, ", ")));
      }
      header_seen = true;
      continue;
    }
    if (fields.size() != 1 + kLanguageColumns.size()) {
      return fail(line_number, fmt::format("{} columns where {} are expected", fields.size(),
                                           1 + kLanguageColumns.size()));
    }

    const std::string_view key = fields[0];
    StringRow row;
    row.line = line_number;
    row.raw_value = std::string(key);
    std::string_view area;
    std::string_view name;
    if (key.starts_with("i18n_")) {
      const std::string_view rest = key.substr(5);
      // Splits at the first underscore after the prefix: "i18n_home_open" gives "home" and "open".
      // A further underscore stays in the name and fails the letter-and-digit check.
      const std::size_t underscore = rest.find('_');
      if (underscore != std::string_view::npos) {
        area = rest.substr(0, underscore);
        name = rest.substr(underscore + 1);
      }
    }
    // A key without the prefix or the second underscore leaves the area empty, which matches no
    // known area, so it gets the same error.
    const bool known_area = std::find(kAreas.begin(), kAreas.end(), area) != kAreas.end();
    // The lower-case first letter keeps case names distinct: i18n_home_open and i18n_home_Open
    // would both become homeOpen.
    const bool name_ok = !name.empty() && name[0] >= 'a' && name[0] <= 'z' &&
                         std::all_of(name.begin(), name.end(), [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); });
    if (!known_area || !name_ok) {
      return fail(line_number, fmt::format("\"{}\" is not a key of the form i18n_<area>_<name> with an area of {}",
                                           key, fmt::join(kAreas, ", ")));
    }
    if (!seen.insert(std::string(key)).second) return fail(line_number, fmt::format("\"{}\" appears twice", key));
    row.case_name = case_name_of(area, name);

    std::optional<std::vector<std::string>> reference_placeholders;
    for (std::size_t column = 0; column < kLanguageColumns.size(); ++column) {
      const std::string_view language = kLanguageColumns[column];
      // Field 0 is the key, so the text of a column sits one field further on. The checks below
      // see the unescaped text.
      std::optional<std::string> text = unescape(fields[column + 1]);
      if (!text) return fail(line_number, fmt::format("a backslash starts no known escape in column {}", language));
      if (text->empty()) return fail(line_number, fmt::format("empty text in column {}", language));
      if (*text == key) return fail(line_number, fmt::format("the text in column {} is the key itself", language));
      if (looks_unfinished(*text)) {
        return fail(line_number, fmt::format("the text in column {} is marked unfinished", language));
      }
      const std::optional<std::vector<std::string>> placeholders = placeholders_of(*text);
      if (!placeholders) {
        return fail(line_number, fmt::format("a '%' in column {} starts no placeholder (write %% for a percent sign)",
                                             language));
      }
      // The first column, hanji, sets the placeholders that the other columns must repeat.
      if (!reference_placeholders) {
        reference_placeholders = placeholders;
      } else if (*placeholders != *reference_placeholders) {
        return fail(line_number, fmt::format("column {} has the placeholders [{}] where column {} has [{}]", language,
                                             fmt::join(*placeholders, " "), kLanguageColumns[0],
                                             fmt::join(*reference_placeholders, " ")));
      }
      row.texts[column] = std::move(*text);
    }
    table.rows.push_back(std::move(row));
  }
  if (!header_seen) return fail(line_number + 1, "the file has no header");
  if (table.rows.empty()) return fail(line_number + 1, "the file has no keys");
  return table;
}

std::string emit_header(const StringTable& table) {
  std::string out =
      "// Generated by palvo-strings-gen from shell/strings/strings.tsv: edit that file, not this one.\n"
      "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n"
      "namespace palvo::shell::strings {\n\n"
      "// Every text the shell shows, in the order of the table's rows.\n"
      "enum class StringKey : std::uint16_t {\n";
  // Cases get their values from row order, so a key's value is also its row in kRawValues and
  // kTexts. Moving a row renumbers the keys.
  for (const StringRow& row : table.rows) out += fmt::format("  {},\n", row.case_name);
  out += fmt::format("}};\n\ninline constexpr std::size_t kStringKeyCount = {};\n\n", table.rows.size());
  out += "}  // namespace palvo::shell::strings\n";
  return out;
}

std::string emit_source(const StringTable& table, std::string_view header_include) {
  // fmt turns each doubled brace into a single one; the pieces appended without fmt::format below
  // use single braces.
  std::string out = fmt::format(
      "// Generated by palvo-strings-gen from shell/strings/strings.tsv: edit that file, not this one.\n"
      "#include \"{}\"\n\n"
      "namespace palvo::shell::strings::generated {{\n\n"
      "const std::string_view kRawValues[kStringKeyCount] = {{\n",
      header_include);
  for (const StringRow& row : table.rows) out += fmt::format("    {},\n", cxx_literal(row.raw_value));
  out += "};\n\nconst std::string_view kTexts[kLanguageCount][kStringKeyCount] = {\n";
  // One inner array is written per language, with one text per key, matching the [language][key]
  // indexing of kTexts.
  for (std::size_t column = 0; column < kLanguageColumns.size(); ++column) {
    out += fmt::format("    {{  // {}\n", kLanguageColumns[column]);
    for (const StringRow& row : table.rows) out += fmt::format("        {},\n", cxx_literal(row.texts[column]));
    out += "    },\n";
  }
  out += "};\n\n}  // namespace palvo::shell::strings::generated\n";
  return out;
}

}  // namespace palvo::shell::strings::table
