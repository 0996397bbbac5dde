#include "engine/phonetics/syllable.h"

#include <vector>

#include "engine/common/unicode.h"
#include "engine/phonetics/tables.h"

namespace palvo::phonetics::syllable {

std::string normalize_to_tl(std::string_view s) {
  std::string out(s);
  for (const auto& [from, to] : tables::poj_to_tl_rules()) {
    if (out.find(from) != std::string::npos) out = unicode::replace_all(out, from, to);
  }
  return out;
}

std::optional<InitialFinal> split_initial_final(std::string_view s) {
  for (std::size_t len = 0; len <= s.size(); ++len) {
    // Only character boundaries: a continuation byte never starts a final.
    if (len < s.size() && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) continue;
    const std::string_view initial = s.substr(0, len);
    const std::string_view final = s.substr(len);
    if (tables::is_tl_initial(initial) && tables::is_tl_final(final)) {
      return InitialFinal{std::string(initial), std::string(final)};
    }
  }
  return std::nullopt;
}

BaseTone strip_tone_mark(std::string_view s) {
  if (unicode::is_ascii(s)) {
    if (!s.empty() && s.back() >= '1' && s.back() <= '9') {
      return {std::string(s.substr(0, s.size() - 1)), std::string(1, s.back())};
    }
    return {std::string(s), ""};
  }
  std::vector<char32_t> chars = unicode::decode(unicode::nfd(s));
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::string_view tone = tables::tone_of_combining(chars[i]);
    if (!tone.empty()) {
      chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(i));
      return {unicode::nfc(unicode::encode(chars)), std::string(tone)};
    }
  }
  if (!chars.empty() && chars.back() >= '1' && chars.back() <= '9') {
    const char digit = static_cast<char>(chars.back());
    chars.pop_back();
    return {unicode::nfc(unicode::encode(chars)), std::string(1, digit)};
  }
  return {unicode::nfc(unicode::encode(chars)), ""};
}

std::optional<BaseTone> canonicalize_syllable(std::string_view s) {
  BaseTone split = strip_tone_mark(s);
  std::string base = normalize_to_tl(unicode::to_lower(split.base));
  if (!split_initial_final(base)) return std::nullopt;
  return BaseTone{std::move(base), std::move(split.tone)};
}

bool is_stop_tone(std::string_view s) {
  const std::string lowered = unicode::replace_all(unicode::to_lower(s), "nn", "");
  if (lowered.empty()) return false;
  const char last = lowered.back();
  return last == 'h' || last == 'k' || last == 'p' || last == 't';
}

std::string_view default_tone(std::string_view base) {
  if (base.empty()) return "1";
  const char last = static_cast<char>(unicode::ascii_lower(static_cast<char32_t>(base.back())));
  return (last == 'h' || last == 'k' || last == 'p' || last == 't') ? "4" : "1";
}

std::optional<std::string> nasal_oo_alias_spelling(std::string_view s) {
  if (s.find("onn") == std::string_view::npos) return std::nullopt;
  return unicode::replace_all(s, "onn", "oonn");
}

}  // namespace palvo::phonetics::syllable

namespace palvo::phonetics::reading_key {

bool roman_reading_eq(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  const auto skip = [](std::string_view s, std::size_t& k) {
    while (k < s.size() && (s[k] == ' ' || s[k] == '-')) ++k;
  };
  while (true) {
    skip(a, i);
    skip(b, j);
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i] != b[j]) return false;  // byte equality is scalar equality for the same encoding
    ++i;
    ++j;
  }
}

}  // namespace palvo::phonetics::reading_key
