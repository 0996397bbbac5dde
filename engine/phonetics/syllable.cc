/*
 * Takes one romanised syllable apart and decides whether it is a valid TL syllable. The text first
 * loses its tone, then is lower-cased and rewritten from POJ to TL spelling, and what remains must
 * split into a listed initial and a listed final. Both public validity functions share one
 * per-thread store of earlier answers, so repeated syllables skip that work. Tone stripping tries
 * cheap paths for ASCII text and for a single marked letter before it falls back to full Unicode
 * decomposition. A separate comparison tells whether two whole readings match apart from their
 * separators.
 */
#include "engine/phonetics/syllable.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/common/hash.h"
#include "engine/common/unicode.h"
#include "engine/phonetics/tables.h"

namespace palvo::phonetics::syllable {

// Each rule works on the output of the one before, so the order of the table matters: "choeⁿ"
// becomes "tsoeⁿ", then "tsoenn", then "tsuenn". The patterns are lower case, so "Ch" passes
// through unchanged. The find only saves a copy when a rule does not apply.
std::string normalize_to_tl(std::string_view s) {
  std::string out(s);
  for (const auto& [from, to] : tables::poj_to_tl_rules()) {
    if (out.find(from) != std::string::npos) out = unicode::replace_all(out, from, to);
  }
  return out;
}

// Starts with the empty initial, so a text that is a final by itself wins: "ng" splits into "" and
// "ng", while "ngoo" gets as far as "ng" and "oo". An empty text or a bare initial such as "p"
// fails, since the empty string is not a listed final.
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

std::optional<MarkedLetter> marked_ascii_letter(char32_t c) {
  struct Entry {
    char32_t letter;
    char base;
    char32_t mark;
  };
  // Ascending by letter.
  static constexpr Entry kLetters[] = {
      {0x00C0, 'A', 0x0300}, {0x00C1, 'A', 0x0301}, {0x00C2, 'A', 0x0302}, {0x00C8, 'E', 0x0300},
      {0x00C9, 'E', 0x0301}, {0x00CA, 'E', 0x0302}, {0x00CC, 'I', 0x0300}, {0x00CD, 'I', 0x0301},
      {0x00CE, 'I', 0x0302}, {0x00D2, 'O', 0x0300}, {0x00D3, 'O', 0x0301}, {0x00D4, 'O', 0x0302},
      {0x00D9, 'U', 0x0300}, {0x00DA, 'U', 0x0301}, {0x00DB, 'U', 0x0302}, {0x00E0, 'a', 0x0300},
      {0x00E1, 'a', 0x0301}, {0x00E2, 'a', 0x0302}, {0x00E8, 'e', 0x0300}, {0x00E9, 'e', 0x0301},
      {0x00EA, 'e', 0x0302}, {0x00EC, 'i', 0x0300}, {0x00ED, 'i', 0x0301}, {0x00EE, 'i', 0x0302},
      {0x00F2, 'o', 0x0300}, {0x00F3, 'o', 0x0301}, {0x00F4, 'o', 0x0302}, {0x00F9, 'u', 0x0300},
      {0x00FA, 'u', 0x0301}, {0x00FB, 'u', 0x0302}, {0x0100, 'A', 0x0304}, {0x0101, 'a', 0x0304},
      {0x0102, 'A', 0x0306}, {0x0103, 'a', 0x0306}, {0x0112, 'E', 0x0304}, {0x0113, 'e', 0x0304},
      {0x0114, 'E', 0x0306}, {0x0115, 'e', 0x0306}, {0x011A, 'E', 0x030C}, {0x011B, 'e', 0x030C},
      {0x012A, 'I', 0x0304}, {0x012B, 'i', 0x0304}, {0x012C, 'I', 0x0306}, {0x012D, 'i', 0x0306},
      {0x0143, 'N', 0x0301}, {0x0144, 'n', 0x0301}, {0x0147, 'N', 0x030C}, {0x0148, 'n', 0x030C},
      {0x014C, 'O', 0x0304}, {0x014D, 'o', 0x0304}, {0x014E, 'O', 0x0306}, {0x014F, 'o', 0x0306},
      {0x0150, 'O', 0x030B}, {0x0151, 'o', 0x030B}, {0x016A, 'U', 0x0304}, {0x016B, 'u', 0x0304},
      {0x016C, 'U', 0x0306}, {0x016D, 'u', 0x0306}, {0x0170, 'U', 0x030B}, {0x0171, 'u', 0x030B},
      {0x01CD, 'A', 0x030C}, {0x01CE, 'a', 0x030C}, {0x01CF, 'I', 0x030C}, {0x01D0, 'i', 0x030C},
      {0x01D1, 'O', 0x030C}, {0x01D2, 'o', 0x030C}, {0x01D3, 'U', 0x030C}, {0x01D4, 'u', 0x030C},
      {0x01F8, 'N', 0x0300}, {0x01F9, 'n', 0x0300}, {0x1E3E, 'M', 0x0301}, {0x1E3F, 'm', 0x0301},
  };
  // The binary search depends on the table's order; an entry added out of place could be missed.
  const auto* found = std::lower_bound(std::begin(kLetters), std::end(kLetters), c,
                                       [](const Entry& e, char32_t letter) { return e.letter < letter; });
  // lower_bound stops at the first entry not below c, which for an unlisted character is a
  // different letter: U+00C3 lands on U+00C8. The equality test rejects that.
  if (found == std::end(kLetters) || found->letter != c) return std::nullopt;
  return MarkedLetter{found->base, found->mark};
}

namespace {

// strip_tone_mark for text that is ASCII but for one tone mark, bare or inside a listed letter: the
// decomposition, the removal and the recomposition then touch that one character alone.
std::optional<BaseTone> strip_one_mark(std::string_view s) {
  // For "tâi" this stops at byte 1, next_char reads U+00E2 and leaves end at 3, and the answer is
  // base "tai" with tone "5".
  std::size_t at = 0;
  while (at < s.size() && static_cast<unsigned char>(s[at]) < 0x80) ++at;
  if (at == s.size()) return std::nullopt;
  std::size_t end = at;
  const char32_t c = unicode::next_char(s, end);
  for (std::size_t i = end; i < s.size(); ++i) {
    // A second non-ASCII character, such as the ⁿ in "chiâⁿ", sends the text to the general path.
    if (static_cast<unsigned char>(s[i]) >= 0x80) return std::nullopt;
  }
  std::string base(s.substr(0, at));
  // A bare combining mark is the tone mark itself and adds nothing to the base, which is how the
  // U+030D of tone 8 is handled, as no listed letter contains it.
  char32_t mark = c;
  if (const auto letter = marked_ascii_letter(c)) {
    base.push_back(letter->base);
    mark = letter->mark;
  }
  const std::string_view tone = tables::tone_of_combining(mark);
  // The one character may be something other than a tone mark, for example ⁿ. The general path
  // then still looks for a trailing digit.
  if (tone.empty()) return std::nullopt;
  base.append(s.substr(end));
  return BaseTone{std::move(base), std::string(tone)};
}

}  // namespace

BaseTone strip_tone_mark(std::string_view s) {
  if (unicode::is_ascii(s)) {
    // Just the last digit is taken, so "tai55" gives base "tai5" and tone "5".
    if (!s.empty() && s.back() >= '1' && s.back() <= '9') {
      return {std::string(s.substr(0, s.size() - 1)), std::string(1, s.back())};
    }
    return {std::string(s), ""};
  }
  if (auto fast = strip_one_mark(s)) return std::move(*fast);
  return internal::strip_tone_mark_by_round_trip(s);
}

namespace internal {

BaseTone strip_tone_mark_by_round_trip(std::string_view s) {
  // Decomposition separates a letter from its marks, so a tone mark can be found and removed by
  // itself. Marks that are not tones, such as the dot of "o͘", stay and are composed again at the
  // end.
  std::vector<char32_t> chars = unicode::decode(unicode::nfd(s));
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::string_view tone = tables::tone_of_combining(chars[i]);
    // The first tone mark ends the search. Later marks and a trailing digit remain in the base,
    // which makes such a text fail the validity test.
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

}  // namespace internal

namespace {

// The tone has to go first because the rules and tables hold unmarked letters, and lower-casing
// has to precede the rules. "Chiâⁿ" becomes "Chiaⁿ" with tone "5", then "chiaⁿ", then "tsiann",
// which splits into "ts" and "iann". The tone is not checked against the final.
std::optional<BaseTone> canonicalized(std::string_view s) {
  BaseTone split = strip_tone_mark(s);
  std::string base = normalize_to_tl(unicode::to_lower(split.base));
  if (!split_initial_final(base)) return std::nullopt;
  return BaseTone{std::move(base), std::move(split.tone)};
}

// Kept per thread: every key spells the syllables of the whole buffer again (span keys, query keys), and
// normalising each one was a tenth of a long buffer's keystroke. Forgotten all at once past a bound. The answer
// stays valid until the next call on the thread.
const std::optional<BaseTone>& kept_canonical(std::string_view s) {
  constexpr std::size_t kKept = 8192;
  thread_local common::TextMap<std::optional<BaseTone>> kept;
  if (const auto it = kept.find(s); it != kept.end()) return it->second;
  // Clearing before the insertion keeps the store at 8192 entries or fewer and is what invalidates
  // references handed out earlier.
  if (kept.size() >= kKept) kept.clear();
  // Invalid syllables are kept too, as an empty optional, so they are not analysed again. The key
  // owns its text because the view may not outlive the call.
  return kept.emplace(std::string(s), canonicalized(s)).first->second;
}

}  // namespace

std::optional<BaseTone> canonicalize_syllable(std::string_view s) { return kept_canonical(s); }

bool is_valid_syllable(std::string_view s) { return kept_canonical(s).has_value(); }

// Removing "nn" uncovers a stop written before the nasal: "ahnn" is tested as "ah" and counts. A
// tone digit must be gone already, since "tah4" ends in "4" and does not count.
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

// Reverses the last POJ-to-TL rule, which folds "oonn" into "onn": "tsonn" gives "tsoonn".
std::optional<std::string> nasal_oo_alias_spelling(std::string_view s) {
  if (s.find("onn") == std::string_view::npos) return std::nullopt;
  return unicode::replace_all(s, "onn", "oonn");
}

}  // namespace palvo::phonetics::syllable

namespace palvo::phonetics::reading_key {

// Walks both texts with a cursor each, so nothing is copied. "tai5-uan5" equals "tai5 uan5", but a
// precomposed "â" does not equal "a" followed by U+0302.
bool roman_reading_eq(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  const auto skip = [](std::string_view s, std::size_t& k) {
    while (k < s.size() && (s[k] == ' ' || s[k] == '-')) ++k;
  };
  while (true) {
    // Skipping before the end test makes trailing separators irrelevant: "tai5-" equals "tai5",
    // and a text of separators alone equals an empty one.
    skip(a, i);
    skip(b, j);
    // Both cursors must have run out together, otherwise "tai" would equal "tai5".
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i] != b[j]) return false;  // byte equality is scalar equality for the same encoding
    ++i;
    ++j;
  }
}

}  // namespace palvo::phonetics::reading_key
