/*
 * Parses CSV in one pass over the bytes, with a flag that tells whether the current byte lies
 * inside quotes. Bytes gather in a field, a comma closes the field, and a line feed outside quotes
 * closes the row. Two line counters run side by side, one for the current line and one for the
 * row's start.
 */
#include "tools/dict-build/csv_reader.h"

#include <fmt/format.h>

namespace palvo::dict_build {

std::string_view strip_bom(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

std::expected<std::vector<CsvRow>, CsvError> parse_csv(std::string_view input) {
  const std::string_view text = strip_bom(input);
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  std::size_t line = 1;
  std::size_t row_line = 1;
  std::size_t quote_line = 0;
  bool in_quotes = false;
  bool field_was_quoted = false;
  bool row_has_content = false;

  auto end_field = [&] {
    row.fields.push_back(std::move(field));
    field.clear();
    field_was_quoted = false;
  };
  auto end_row = [&] {
    end_field();
    // A line with nothing on it is not a row with one empty field.
    if (row_has_content || row.fields.size() > 1) {
      row.line = row_line;
      rows.push_back(std::move(row));
    }
    row = CsvRow{};
    row_has_content = false;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        // A doubled quote yields one and skips the second, so "a""b" in the input becomes a"b.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        if (c == '\n') ++line;
        field.push_back(c);
      }
      continue;
    }
    switch (c) {
      case '"':
        if (field.empty() && !field_was_quoted) {
          in_quotes = true;
          field_was_quoted = true;
          quote_line = line;
          // Makes a line holding just "" a row with one empty field instead of a blank line.
          row_has_content = true;
        } else {
          field.push_back(c);  // a stray quote inside a bare field is taken literally
        }
        break;
      case ',':
        row_has_content = true;
        end_field();
        break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') break;  // CRLF: the LF ends the row
        field.push_back(c);
        break;
      case '\n':
        end_row();
        ++line;
        row_line = line;
        break;
      default:
        row_has_content = true;
        field.push_back(c);
    }
  }
  if (in_quotes) {
    return std::unexpected(CsvError{quote_line, fmt::format("quoted field opened on line {} is never closed", quote_line)});
  }
  // Closes a last row that has no line end. After a final line feed all three tests are false and
  // no extra row appears.
  if (row_has_content || !field.empty() || !row.fields.empty()) end_row();
  return rows;
}

}  // namespace palvo::dict_build
