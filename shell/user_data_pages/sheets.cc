/*
 * Turns the text typed into two sheets into a value to hand over, or into nothing when it is not
 * acceptable. Both rely on trimmed, which reads UTF-8 one code point at a time and stops at the
 * first that is no space. Malformed bytes count as text and are kept. A typed count goes through
 * parseCount, and the stepper falls back to the record's own count when that gives nothing.
 */
#include "shell/user_data_pages/sheets.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace palvo::shell::user_data_pages {
namespace {

bool isTrimmedSpace(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The code point that starts at `at` and its length; a malformed sequence reads as one byte that is no space.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  // The mask drops the length bits. U+3000 is E3 80 80: 0xE3 & 0x0F leaves 3, and two shifts by
  // six give 0x3000.
  char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, length};
}

}  // namespace

std::string trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, length] = decodeAt(text, begin);
    if (!isTrimmedSpace(c)) break;
    begin += length;
  }
  // Walk forward, remembering where the last character that is no space ends.
  std::size_t end = begin;
  // An inner space moves at but not end, so " a b " gives begin 1, end 4 and the result "a b".
  for (std::size_t at = begin; at < text.size();) {
    const auto [c, length] = decodeAt(text, at);
    at += length;
    if (!isTrimmedSpace(c)) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string newEntryID() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  return text;
}

std::optional<CustomDictionaryRow> CustomDictionaryEntrySheet::save() const {
  if (!canSave()) return std::nullopt;
  return CustomDictionaryRow{original.id, trimmed(roman), trimmed(hanji)};
}

// The record is declared first and so initialised first; the other fields read it, not the
// moved-from parameter.
LearningRecordCountSheet::LearningRecordCountSheet(engine::LearningRecord r)
    : record(std::move(r)),
      countText(std::to_string(std::max<std::int64_t>(record.count(), 1))),
      roman(record.tl()),
      hanji(record.text()) {}

std::optional<std::int64_t> LearningRecordCountSheet::parseCount(std::string_view text) {
  const std::string t = trimmed(text);
  std::string_view digits = t;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Accumulate on the negative side so that the smallest 64-bit value parses too.
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    value = -value;
  }
  if (value <= 0) return std::nullopt;
  // A count above the maximum is lowered, not refused: "2000000" gives 1000000.
  return std::min(value, kMaximumCount);
}

std::int64_t LearningRecordCountSheet::stepperValue() const {
  if (const auto parsed = count()) return *parsed;
  return std::max<std::int64_t>(record.count(), 1);
}

void LearningRecordCountSheet::setStepperValue(std::int64_t value) {
  countText = std::to_string(std::clamp<std::int64_t>(value, 1, kMaximumCount));
}

}  // namespace palvo::shell::user_data_pages
