#include "engine/userdata/custom_csv.h"

#include <fmt/core.h>

#include "engine/common/unicode.h"

namespace palvo::userdata::csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// One record being read: its fields, the open field, and the quoting state.
struct RecordReader {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  // The quote that opened the field is still open: only then may a line break belong to the field.
  bool opening_quote_open = false;
  bool field_blank = true;
  bool line_blank = true;

  void close_field() {
    fields.emplace_back(custom_dictionary::trim_white_space(field));
    field.clear();
    quoted = false;
    opening_quote_open = false;
    field_blank = true;
  }
};

// Where the quoted field open at a line break closes. A line break stays inside the field only when that closing
// quote ends the field (a comma, a line break or the end of the text follows it); a stray quote otherwise ends
// at its line instead of swallowing the lines after it. Quotes between two breaks of one field pair up, so a
// later break before the same closing quote finds the same one: each stretch of text is searched once.
class ClosingQuotes {
 public:
  explicit ClosingQuotes(std::string_view text) : text_(text) {}

  // Whether the line break at `pos`, inside a field opened by a quote, belongs to that field.
  bool keeps_break_at(std::size_t pos) {
    if (!(searched_from_ <= pos && pos < searched_to_)) search_from(pos);
    return keeps_;
  }

 private:
  void search_from(std::size_t pos) {
    std::size_t at = pos + 1;
    while (at < text_.size()) {
      if (text_[at] != '"') {
        ++at;
        continue;
      }
      if (at + 1 < text_.size() && text_[at + 1] == '"') {  // a doubled quote stands for one
        at += 2;
        continue;
      }
      break;
    }
    searched_from_ = pos;
    searched_to_ = at;
    if (at >= text_.size()) {
      keeps_ = false;  // never closed
      return;
    }
    const std::size_t next = at + 1;
    keeps_ = next == text_.size() || text_[next] == ',' || is_line_break(text_[next]);
  }

  std::string_view text_;
  std::size_t searched_from_ = 0;
  std::size_t searched_to_ = 0;  // the closing quote, or the end of the text
  bool keeps_ = false;
};

}  // namespace

CustomDictionaryCSVError CustomDictionaryCSVError::file_too_large(std::uint64_t byte_limit) {
  return {Kind::FileTooLarge, byte_limit, fmt::format("file is larger than {} MB", byte_limit >> 20)};
}

CustomDictionaryCSVError CustomDictionaryCSVError::not_utf8() { return {Kind::NotUtf8, 0, "file is not UTF-8 text"}; }

CustomDictionaryCSVError CustomDictionaryCSVError::no_usable_rows() {
  return {Kind::NoUsableRows, 0, "no usable rows in the file"};
}

CustomDictionaryCSVError CustomDictionaryCSVError::too_many_entries(std::uint64_t record_limit) {
  return {Kind::TooManyEntries, record_limit, fmt::format("file holds more than {} entries", record_limit)};
}

std::string UserDataCSV::escape(std::string_view field) {
  // A carriage return is quoted too: the reader ends a line at a bare one, so it would not read back otherwise.
  // So is a leading U+FEFF: at the start of a file the reader drops it as a byte-order mark.
  if (field.find_first_of(",\"\n\r") == std::string_view::npos && !field.starts_with("\xEF\xBB\xBF")) {
    return std::string(field);
  }
  std::string out;
  out.reserve(field.size() + 2);
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CustomDictionaryCSV::encode(const CustomDictionaryRow& row) {
  return fmt::format("{},{}\n", UserDataCSV::escape(row.roman), UserDataCSV::escape(row.hanzi));
}

std::string CustomDictionaryCSV::encode(const std::vector<CustomDictionaryRow>& rows) {
  std::string out;
  for (const CustomDictionaryRow& row : rows) out += encode(row);
  return out;
}

std::expected<DecodedCSV, CustomDictionaryCSVError> CustomDictionaryCSV::decode(
    std::string_view text, std::chrono::system_clock::time_point now) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  ClosingQuotes closing(text);

  DecodedCSV decoded;
  std::uint64_t counted = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    RecordReader record;
    while (pos < text.size()) {
      const char c = text[pos];
      if (c == '"') {
        record.line_blank = false;
        if (record.quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
          record.field += '"';
          record.field_blank = false;
          pos += 2;
          continue;
        }
        record.opening_quote_open = !record.quoted && record.field_blank;
        record.quoted = !record.quoted;
        ++pos;
        continue;
      }
      if (c == ',' && !record.quoted) {
        record.line_blank = false;
        record.close_field();
        ++pos;
        continue;
      }
      if (is_line_break(c)) {
        if (record.opening_quote_open && closing.keeps_break_at(pos)) {
          record.field += c;
          ++pos;
          continue;
        }
        pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        break;
      }
      const std::size_t start = pos;
      const char32_t scalar = unicode::next_char(text, pos);
      record.field.append(text.substr(start, pos - start));
      if (!unicode::is_white_space(scalar)) {
        record.field_blank = false;
        record.line_blank = false;
      }
    }
    if (record.line_blank) continue;
    ++counted;
    record.close_field();
    if (record.fields.size() < 2 || record.fields[0].empty()) {
      ++decoded.dropped_lines;
      continue;
    }
    // Past the limit the answer is already known; stop before a hostile file fills memory with rows.
    if (decoded.rows.size() >= kMaxImportRecords) return std::unexpected(CustomDictionaryCSVError::too_many_entries());
    decoded.rows.push_back(CustomDictionaryRow::create(record.fields[0], record.fields[1], now));
  }
  if (counted > 0 && decoded.rows.empty()) return std::unexpected(CustomDictionaryCSVError::no_usable_rows());
  return decoded;
}

std::expected<DecodedCSV, CustomDictionaryCSVError> CustomDictionaryCSV::read_import(
    std::string_view bytes, std::chrono::system_clock::time_point now) {
  if (bytes.size() > kMaxImportBytes) return std::unexpected(CustomDictionaryCSVError::file_too_large());
  if (!unicode::is_valid_utf8(bytes)) return std::unexpected(CustomDictionaryCSVError::not_utf8());
  return decode(bytes, now);
}

}  // namespace palvo::userdata::csv
