// Custom entries as a two-column CSV text (romanisation, Han text; no header line), the way the custom-dictionary
// page exchanges them with other programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/custom_entry.h"

namespace palvo::userdata::csv {

// At most this many bytes and records in one import text.
inline constexpr std::uint64_t kMaxImportBytes = 5242880;
inline constexpr std::uint64_t kMaxImportRecords = 30000;

struct CustomDictionaryCSVError {
  enum class Kind { FileTooLarge, NotUtf8, NoUsableRows, TooManyEntries };
  Kind kind = Kind::NoUsableRows;
  std::uint64_t limit = 0;  // FileTooLarge: bytes; TooManyEntries: records
  std::string text;         // the display text

  static CustomDictionaryCSVError file_too_large(std::uint64_t byte_limit = kMaxImportBytes);
  static CustomDictionaryCSVError not_utf8();
  static CustomDictionaryCSVError no_usable_rows();
  static CustomDictionaryCSVError too_many_entries(std::uint64_t record_limit = kMaxImportRecords);
};

// The records of a text, each a new row, and how many non-blank lines gave none.
struct DecodedCSV {
  std::vector<CustomDictionaryRow> rows;
  std::uint64_t dropped_lines = 0;
};

struct UserDataCSV {
  // Quoted (inner quotes doubled) when the field holds a comma, a double quote, a line feed or a carriage
  // return; otherwise unchanged.
  static std::string escape(std::string_view field);
};

struct CustomDictionaryCSV {
  // Lines end at LF, CR LF or a bare CR. A field that opens with a double quote may hold line breaks when its
  // closing quote is followed by a comma, a line break or the end of the text; otherwise its line ends at the
  // break. A leading byte-order mark is dropped. The text is UTF-8 (see `read_import`).
  static std::expected<DecodedCSV, CustomDictionaryCSVError> decode(
      std::string_view text, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  static std::string encode(const CustomDictionaryRow& row);
  static std::string encode(const std::vector<CustomDictionaryRow>& rows);
  // The import's checks in order: size, UTF-8, then `decode`.
  static std::expected<DecodedCSV, CustomDictionaryCSVError> read_import(
      std::string_view bytes, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};

}  // namespace palvo::userdata::csv
