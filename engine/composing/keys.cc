/*
 * Turns a span of the shadow text into a dictionary key plus a record of what the user typed about
 * its tones and syllable breaks. The key text keeps its tones only when the span is fully toned
 * and otherwise drops them, while the pin still holds the tones and boundaries that were typed.
 * Barriers arrive as shadow offsets, are rebased to the span, and are then mapped again to offsets
 * inside the prefixed key. The whole-buffer entry point builds the fused shadow first and runs it
 * through the same span code. Toneless keys for custom entries take a shorter path that rejects
 * text with leftover characters.
 */
#include "engine/composing/keys.h"

#include <algorithm>

#include "engine/composing/shadow.h"
#include "engine/composing/syllabifier.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tps.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::composing::shadow::keys {
namespace {

using lexicon::continuous::TpsClose;

// The tone digit of a single-character tone mark of the phonetic symbols; 0 for none.
char tps_mark_tone(char32_t c) {
  switch (c) {
    case 0x02CB: return '2';
    case 0x02EA: return '3';
    case 0x02CA: return '5';
    case 0x02C7: return '6';
    case 0x02EB: return '7';
    case 0x0307:
    case 0x02D9: return '8';
    case 0x02C6: return '9';
    default: return 0;
  }
}

// A caller's ready-made toneless text is used unchecked, so it must belong to exactly this span
// and mode.
std::string stripped(std::string_view s, std::uint8_t mode, const std::string* toneless) {
  return toneless ? *toneless : strip_tones_for_mode(s, mode);
}

// Keeps the digits only if the span is a run of valid syllables, each closed by a digit. With
// "tai5oan5", w moves to 4 and then 8, the full length, and the text is kept; with "tai5oan" it
// stops at 4 of 7, so the toneless text is returned.
std::string roman_key_text(std::string_view s, const std::vector<std::size_t>& local, std::uint8_t mode,
                           const std::string* toneless) {
  std::size_t w = 0;
  bool ok = !s.empty();
  for (std::size_t i = 0; ok && i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (text::is_ascii_digit(b)) {
      const std::string_view letters = s.substr(w, i - w);
      // Both comparisons are strict: a barrier at w merely separates two syllables, while one
      // among the letters means the user split them, so they cannot count as one syllable.
      const bool inside = std::any_of(local.begin(), local.end(), [&](std::size_t r) { return w < r && r < i; });
      if (letters.empty() || inside || !phonetics::syllable::is_valid_syllable(letters)) {
        ok = false;
      } else {
        w = i + 1;
      }
    } else if (!text::is_ascii_letter(b)) {
      ok = false;
    }
  }
  if (ok && w == s.size()) return std::string(s);
  return stripped(s, mode, toneless);
}

// Keeps the tone marks only if each one directly follows a phonetic symbol and the span ends with
// one. Symbols before the last mark may go unmarked, but two marks in a row or a leading mark lead
// to the toneless text.
std::string tps_key_text(std::string_view s, const std::string* toneless) {
  bool ok = !s.empty();
  bool after_letter = false;
  bool ends_with_mark = false;
  for (std::size_t i = 0; ok && i < s.size();) {
    std::size_t len = 0;
    const char32_t c = text::decode_at(s, i, &len);
    if (text::is_bopomofo(c)) {
      after_letter = true;
      ends_with_mark = false;
    } else if (text::is_tps_tone_mark(c) && after_letter) {
      after_letter = false;
      ends_with_mark = true;
    } else {
      ok = false;
    }
    i += len;
  }
  if (!ok || !ends_with_mark) return stripped(s, phonetics::kModeTps, toneless);
  std::string t(s);
  // Both replacements swap a character for one of equal byte length, so t stays as long as the
  // span and barrier offsets need no remapping in span_key.
  for (std::size_t at = t.find("\u02D9"); at != std::string::npos; at = t.find("\u02D9", at + 2)) t.replace(at, 2, "\u0307");
  for (std::size_t at = t.find("\u31B3"); at != std::string::npos; at = t.find("\u31B3", at + 3)) t.replace(at, 3, "\u31AA");
  return t;
}

}  // namespace

// A barrier at the start is left out and one at the end is kept: with start 3 and end 8, barriers
// 3, 5 and 8 give 2 and 5.
std::vector<std::size_t> span_local_barriers(const std::vector<std::size_t>& barriers, std::size_t start,
                                             std::size_t end) {
  std::vector<std::size_t> out;
  for (const std::size_t b : barriers) {
    if (start < b && b <= end) out.push_back(b - start);
  }
  return out;
}

// All positions passed in are offsets into the whole shadow, not the span. No key results from a
// range outside the shadow or from an empty key text.
std::optional<SpanKey> span_key(std::string_view shadow, std::size_t start, std::size_t end, std::uint8_t mode,
                                const std::vector<std::size_t>& barriers,
                                const std::vector<std::pair<std::size_t, std::size_t>>& hyphen_barriers,
                                const std::vector<std::pair<std::size_t, std::size_t>>& syllable_segments,
                                const std::string* toneless) {
  if (start > end || end > shadow.size()) return std::nullopt;
  const std::string_view s = shadow.substr(start, end - start);
  const std::size_t n = s.size();
  const std::vector<std::size_t> local = span_local_barriers(barriers, start, end);

  std::string t;
  if (mode == phonetics::kModeTl || mode == phonetics::kModePoj) {
    t = roman_key_text(s, local, mode, toneless);
  } else if (mode == phonetics::kModeTps) {
    t = tps_key_text(s, toneless);
  } else {
    t = stripped(s, mode, toneless);
  }
  if (t.empty()) return std::nullopt;

  const std::string_view prefix = syllabifier::family_prefix(mode);
  SpanKey out;
  for (const std::size_t p : local) {
    if (p < 1 || p > n) continue;
    // When tones were dropped, the barrier moves back by the bytes removed before it: in
    // "tai5oan", a barrier at 4 becomes 3, the length of the stripped "tai5".
    const std::size_t p2 = t.size() == n ? p : strip_tones_for_mode(s.substr(0, p), mode).size();
    if (p2 == 0) continue;
    const std::size_t m = std::min(p2, t.size());
    const auto value = static_cast<std::uint32_t>(prefix.size() + text::prev_char_start(t, m));
    // Barriers on either side of a dropped tone land on the same key offset, so repeats are
    // skipped.
    if (std::find(out.key_barriers.begin(), out.key_barriers.end(), value) == out.key_barriers.end()) {
      out.key_barriers.push_back(value);
    }
  }

  const auto double_hyphen = [&](std::size_t pos) {
    return std::any_of(hyphen_barriers.begin(), hyphen_barriers.end(),
                       [&](const auto& h) { return h.first == pos && h.second >= 2; });
  };
  std::vector<std::pair<std::uint32_t, bool>> boundaries;
  // span_local_barriers leaves out a barrier at the span's start, so it is added here as offset 0,
  // ahead of the others.
  if (std::find(barriers.begin(), barriers.end(), start) != barriers.end()) {
    boundaries.emplace_back(0, double_hyphen(start));
  }
  for (const std::size_t p : local) boundaries.emplace_back(static_cast<std::uint32_t>(p), double_hyphen(start + p));

  out.key.reserve(prefix.size() + t.size());
  out.key.append(prefix).append(t);

  if (mode == phonetics::kModeTl || mode == phonetics::kModePoj) {
    const bool has_digit = std::any_of(s.begin(), s.end(), [](char ch) { return text::is_ascii_digit(ch); });
    // Without a digit or a boundary nothing was typed that could contradict a reading, and the pin
    // stays at its default.
    if (has_digit || !boundaries.empty()) {
      TonePin::Roman roman;
      // This is the span with its digits, even where the key lost them: "tai5oan" has a toneless
      // key, but its 5 survives here.
      roman.typed = std::string(s);
      roman.neutral_marks = std::move(boundaries);
      for (const auto& [a, b] : syllable_segments) {
        if (start <= a && b <= end) {
          roman.unbroken.emplace_back(static_cast<std::uint32_t>(a - start), static_cast<std::uint32_t>(b - start));
        }
      }
      roman.mode = mode;
      out.pin.form = std::move(roman);
    }
  } else if (mode == phonetics::kModeTps) {
    std::vector<TpsClose> closes;
    // Close positions must strictly increase and never be 0, so the first close at a position wins
    // and a boundary right after a tone mark adds nothing.
    const auto may_close = [&](std::size_t t_pos) {
      return closes.empty() ? t_pos > 0 : closes.back().end < t_pos;
    };
    const auto boundary_at = [&](std::size_t o) {
      return std::any_of(boundaries.begin(), boundaries.end(), [&](const auto& b) { return b.first == o; });
    };
    // t_pos counts bytes without tone marks, while o counts bytes as typed. After two 3-byte
    // symbols and a 2-byte mark, o is 8 but t_pos is 6, and the mark closes at 6.
    std::size_t t_pos = 0;
    for (std::size_t o = 0; o < n;) {
      std::size_t len = 0;
      const char32_t c = text::decode_at(s, o, &len);
      if (o > 0 && boundary_at(o) && may_close(t_pos)) closes.push_back(TpsClose::any(static_cast<std::uint32_t>(t_pos)));
      const char tone = text::is_tps_tone_mark(c) ? tps_mark_tone(c) : 0;
      if (tone != 0) {
        if (may_close(t_pos)) closes.push_back(TpsClose::marked(static_cast<std::uint32_t>(t_pos), tone));
      } else {
        t_pos += len;
      }
      o += len;
    }
    // The loop stops before offset n, so a boundary at the span's end is handled here; it closes
    // the last syllable as unmarked unless a mark already did.
    if (boundary_at(n) && may_close(t_pos)) closes.push_back(TpsClose::unmarked(static_cast<std::uint32_t>(t_pos)));
    if (!closes.empty()) {
      TonePin::Tps tps;
      // The closes are offsets into text without marks, so the pin carries the toneless text even
      // when the key itself keeps its marks.
      tps.key = stripped(s, phonetics::kModeTps, toneless);
      tps.closes = std::move(closes);
      out.pin.form = std::move(tps);
    }
  }
  return out;
}

std::optional<SpanKey> whole_buffer_span_key(std::string_view buffer, std::uint8_t mode,
                                             const SyllableLookup* inventory, bool* same_unpinned) {
  const FusedShadow fused = fused_shadow_with_barriers(buffer, mode);
  if (same_unpinned) *same_unpinned = fused.barriers.empty();
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  if (inventory) segments = syllabifier::one_syllable_segments(fused.text, *inventory, mode, fused.barriers);
  return span_key(fused.text, 0, fused.text.size(), mode, fused.barriers, fused.hyphen_barriers, segments);
}

namespace {

// Normalises the input by mode, fuses it, strips the tones and adds the family prefix. Phonetic
// symbols go in as they are; other input in that mode is rewritten and converted to symbols first.
template <class ToSymbols>
std::optional<std::string> toneless_key_of(std::string_view input, std::uint8_t mode, ToSymbols to_symbols) {
  std::string u;
  if (mode == phonetics::kModeTps) {
    u = phonetics::tps::is_zhuyin(input)
            ? std::string(input)
            : to_symbols(phonetics::display_rewrite::rewrite_display(input, false, false, false));
  } else {
    u = std::string(input);
    std::replace(u.begin(), u.end(), ' ', '-');
  }
  const std::string k = strip_tones_for_mode(fused_shadow_with_barriers(u, mode).text, mode);
  if (k.empty()) return std::nullopt;
  if (mode == phonetics::kModeTps) {
    for (std::size_t i = 0; i < k.size();) {
      std::size_t len = 0;
      // One character that is not a phonetic symbol refuses the whole input, rather than filing it
      // under a partial key.
      if (!text::is_bopomofo(text::decode_at(k, i, &len))) return std::nullopt;
      i += len;
    }
  } else {
    for (const char ch : k) {
      if (ch < 'a' || ch > 'z') return std::nullopt;
    }
  }
  std::string key(syllabifier::family_prefix(mode));
  key.append(k);
  return key;
}

}  // namespace

// This and the overload below must give equal keys for equal input, or an entry filed through one
// would not be found through the other.
std::optional<std::string> custom_toneless_key(std::string_view input, std::uint8_t mode) {
  return toneless_key_of(input, mode, [](const std::string& reading) {
    return phonetics::tps::tps_notone_collecting(reading);
  });
}

std::optional<std::string> custom_toneless_key(std::string_view input, std::uint8_t mode,
                                               lexicon::continuous::forms::SyllableForms& forms) {
  // Both split the reading at spaces, tabs and hyphens and join each syllable's toneless symbols.
  return toneless_key_of(input, mode,
                         [&](const std::string& reading) { return forms.tps_notone_collecting(reading).text; });
}

}  // namespace palvo::composing::shadow::keys
