/*
 * Prepares the values a custom entry is written and looked up with. A new row starts in create,
 * which draws an id and hands over to with_id; its texts stay as given until stored_row passes
 * them through stored_columns. Filter text takes another path: filter_patterns neither trims nor
 * rejects it, so trimming comes before.
 */
#include "engine/userdata/custom_entry.h"

#include <uuid/uuid.h>

#include <fmt/core.h>

#include "engine/common/unicode.h"
#include "engine/phonetics/permissive_tone.h"

namespace palvo::userdata {

namespace custom_dictionary {

namespace {

bool is_han_or_kana(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x3134F) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3040 && c <= 0x30FF);
}

// Latin letters and the marks a romanisation carries after decomposition.
bool looks_roman(char32_t c) {
  // U+207F is tested by itself because canonical decomposition leaves it whole, while an accented
  // vowel splits into an ASCII letter and its marks.
  return unicode::is_ascii_letter(c) || c == 0x0300 || c == 0x0304 || c == 0x030C || c == 0x207F;
}

}  // namespace

std::string new_entry_id() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  // 36 characters plus the terminating NUL, which the returned string leaves out.
  char text[37];
  uuid_unparse_upper(bytes, text);
  return std::string(text, 36);
}

std::string utc_time_text(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounds down, so even a fraction of a second before 1970 turns negative and is caught by the
  // clamp below. For example, 86461 seconds split into day 1 and 61 seconds, giving "1970-01-02
  // 00:01:01".
  auto seconds = floor<std::chrono::seconds>(time);
  if (seconds.time_since_epoch().count() < 0) seconds = sys_seconds{};
  const sys_days day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss clock(seconds - day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

std::optional<std::vector<CustomSearchKey>> derive_search_keys(std::string_view roman) {
  return phonetics::custom_search::derive_custom_search_keys(roman);
}

std::pair<std::string, std::string> stored_columns(std::string_view roman, std::string_view hanzi) {
  std::string stored_roman = phonetics::tone_render::tone_digits_to_marks(roman);
  // The decomposed copy serves only the scan; the comparison and the stored text use hanzi as it
  // came.
  const std::string decomposed = unicode::nfd(hanzi);
  bool roman_looking = false;
  std::size_t pos = 0;
  while (pos < decomposed.size()) {
    const char32_t c = unicode::next_char(decomposed, pos);
    // One Han or kana character settles it: the text is kept even if the rest is Latin.
    if (is_han_or_kana(c)) return {std::move(stored_roman), std::string(hanzi)};
    if (looks_roman(c)) roman_looking = true;
  }
  // Both sides are compared after tone conversion, so digits in one and marks in the other still
  // count as the same reading.
  if (roman_looking && phonetics::tone_render::tone_digits_to_marks(hanzi) == stored_roman) {
    return {std::move(stored_roman), std::string()};
  }
  return {std::move(stored_roman), std::string(hanzi)};
}

CustomDictionaryRow stored_row(const CustomDictionaryRow& row) {
  CustomDictionaryRow stored = row;
  auto [roman, hanzi] = stored_columns(row.roman, row.hanzi);
  stored.roman = std::move(roman);
  stored.hanzi = std::move(hanzi);
  return stored;
}

std::string escaped_for_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

std::pair<std::string, std::string> filter_patterns(std::string_view query) {
  // Tone conversion comes before escaping, so it never meets the added backslashes. An empty query
  // gives "%%", which matches any text.
  return {fmt::format("%{}%", escaped_for_like(phonetics::tone_render::tone_digits_to_marks(query))),
          fmt::format("%{}%", escaped_for_like(query))};
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!unicode::is_white_space(unicode::next_char(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  // Remembers the end of the last non-blank character, so inner spaces survive: " a b " gives
  // begin 1, end 4 and "a b". An all-blank text leaves end at begin, an empty view.
  for (std::size_t pos = begin; pos < text.size();) {
    if (!unicode::is_white_space(unicode::next_char(text, pos))) end = pos;
  }
  return text.substr(begin, end - begin);
}

bool too_long(std::string_view roman, std::string_view hanzi) {
  // A character takes at least one byte, so only a text longer than the limit in bytes needs counting.
  const auto over = [](std::string_view text) {
    // 400 Han characters of 3 bytes each are 1200 bytes, so they are counted and pass; exactly
    // 1000 characters pass too.
    return text.size() > kMaxEntryChars && unicode::char_count(text) > kMaxEntryChars;
  };
  return over(roman) || over(hanzi);
}

}  // namespace custom_dictionary

CustomDictionaryRow CustomDictionaryRow::create(std::string_view roman, std::string_view hanzi,
                                                std::chrono::system_clock::time_point now) {
  return with_id(custom_dictionary::new_entry_id(), roman, hanzi, now);
}

CustomDictionaryRow CustomDictionaryRow::with_id(std::string_view id, std::string_view roman, std::string_view hanzi,
                                                 std::chrono::system_clock::time_point now) {
  // Formatted once, so both times of a new row are equal.
  std::string time = custom_dictionary::utc_time_text(now);
  return CustomDictionaryRow{std::string(id), std::string(roman), std::string(hanzi), time, time};
}

}  // namespace palvo::userdata
