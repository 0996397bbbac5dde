// CSV reading for the lexicon sources: UTF-8 with an optional byte-order mark, fields quoted or bare, "" inside
// quotes for a quote, cells that run over several lines, LF or CRLF line ends.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::dict_build {

struct CsvRow {
  std::size_t line = 0;  // 1-based line where the row starts
  std::vector<std::string> fields;
};

struct CsvError {
  std::size_t line = 0;
  std::string text;
};

// Parses a whole file. Blank lines are skipped. A quote left open at the end of the text is an error, since
// everything after it would otherwise be swallowed into one cell.
std::expected<std::vector<CsvRow>, CsvError> parse_csv(std::string_view text);

// Drops a leading UTF-8 byte-order mark.
std::string_view strip_bom(std::string_view text);

}  // namespace palvo::dict_build
