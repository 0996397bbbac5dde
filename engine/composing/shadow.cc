/*
 * Derives from the typed buffer the text on which syllables are looked up. The buffer is lowered,
 * stripped of tone marks, has its special spellings folded and then loses its separators, whose
 * places survive as barriers. Intermediate steps carry an offset map with one more entry than the
 * text has bytes, and each edit of the text must edit the map alongside. Buffers made only of
 * plain phonetic symbols skip these steps, and both routes must give the same result. The
 * functions keep no state between calls.
 */
#include "engine/composing/shadow.h"

#include <algorithm>
#include <numeric>

#include "engine/common/unicode.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/tables.h"

namespace palvo::composing::shadow {
namespace {

bool is_combining_tone_mark(char32_t c) {
  switch (c) {
    case 0x0301:
    case 0x0300:
    case 0x0302:
    case 0x030C:
    case 0x0304:
    case 0x030D:
    case 0x0306:
    case 0x030B:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The last range also holds the combining tone marks, which the shadow drops, so callers that copy
// characters on this answer test is_combining_tone_mark as well.
bool without_decomposition(char32_t c) {
  return (c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF) || (c >= 0x02B0 && c <= 0x02FF) ||
         (c >= 0x0300 && c <= 0x033F);
}

bool is_plain_symbol_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 0;
    const char32_t c = text::decode_at(text, pos, &len);
    if (c < 0x80 || !without_decomposition(c) || is_combining_tone_mark(c)) return false;
    pos += len;
  }
  return true;
}

namespace {

struct NormalizationPair {
  std::string_view pattern;
  std::string_view replacement;
};

// Each pattern is three bytes and each replacement two. apply_normalize_with_offsets relies on a
// replacement never being longer than its pattern, since it erases the surplus map entries.
constexpr NormalizationPair kNormalizationPairs[] = {
    {"o\u0358", "oo"},
    {"\u207F", "nn"},
    {"\u1D3A", "nn"},
};

}  // namespace

std::string lookup_form(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b - 'A' + 'a');
    } else if (b == 0xE3 && i + 2 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0x86 &&
               static_cast<unsigned char>(out[i + 2]) == 0xB3) {
      out[i + 2] = static_cast<char>(0xAA);  // U+31B3 -> U+31AA
      i += 2;
    }
  }
  return out;
}

CanonicalShadow canonicalize_poj_shadow(std::string_view text, std::uint8_t /*mode*/) {
  CanonicalShadow out;
  // ASCII text comes back as it stands with an identity map, capitals included;
  // composed_fused_shadow has already lowered them through lookup_form.
  if (unicode::is_ascii(text)) {
    out.text = std::string(text);
    out.offsets.resize(text.size() + 1);
    for (std::size_t i = 0; i <= text.size(); ++i) out.offsets[i] = i;
    return out;
  }
  out.offsets.push_back(0);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 0;
    const char32_t c = text::decode_at(text, pos, &len);
    const std::size_t end = pos + len;
    const auto append = [&](char32_t g) {
      const std::size_t before = out.text.size();
      unicode::append_utf8(out.text, g);
      // Every byte written maps to the end of its source character: a two-byte á becomes "a" with
      // offsets {0, 2}.
      for (std::size_t i = before; i < out.text.size(); ++i) out.offsets.push_back(end);
    };
    if (c < 0x80 || (without_decomposition(c) && !is_combining_tone_mark(c))) {
      append(c);
    } else {
      for (const char32_t g : unicode::decode(unicode::nfd(text.substr(pos, len)))) {
        if (is_combining_tone_mark(g)) {
          // For "a" followed by a separate U+0301 the map goes from {0, 1} to {0, 3}. A mark with
          // no letter before it leaves the leading 0 alone.
          if (!out.text.empty()) out.offsets.back() = end;  // the dropped mark widens the letter before it
          continue;
        }
        append(g);
      }
    }
    pos = end;
  }
  // Lowering is needed again after decomposition, because Á only now yields a plain A. It must
  // also come before the folding below, whose pattern has a small o.
  for (char& ch : out.text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  auto [t, o] = apply_normalize_with_offsets(std::move(out.text), std::move(out.offsets));
  out.text = std::move(t);
  out.offsets = std::move(o);
  return out;
}

std::pair<std::string, OffsetMap> apply_normalize_with_offsets(std::string text, OffsetMap offsets) {
  for (const auto& [pattern, replacement] : kNormalizationPairs) {
    if (text.find(pattern) == std::string::npos) continue;
    std::vector<std::size_t> found;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + pattern.size())) {
      found.push_back(at);
    }
    const std::size_t p = pattern.size();
    const std::size_t r = replacement.size();
    // Working from the last match to the first keeps the earlier positions in `found` valid while
    // the text shrinks.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      const std::size_t m = *it;
      // Read before the erase moves the entries. For a lone o͘ with offsets {0, 1, 3, 3}, v is 3
      // and the map ends as {0, 3, 3}, so both new letters map to the end of the whole spelling.
      const std::size_t v = offsets[m + p];
      text.replace(m, p, replacement);
      offsets.erase(offsets.begin() + static_cast<std::ptrdiff_t>(m + r),
                    offsets.begin() + static_cast<std::ptrdiff_t>(m + p));
      for (std::size_t i = m + 1; i <= m + r && i < offsets.size(); ++i) offsets[i] = v;
    }
  }
  return {std::move(text), std::move(offsets)};
}

// A barrier is a position in the stripped text, and neighbouring separators share one with their
// count: "a--b" gives "ab", offsets {0, 1, 4} and the barrier (1, 2). Leading and trailing
// separators leave barriers at 0 and at the text's end.
StrippedText strip_char_shadow_with_barriers(std::string_view text, char separator) {
  StrippedText out;
  out.text.reserve(text.size());
  out.offsets.reserve(text.size() + 1);
  out.offsets.push_back(0);
  // The text between separators is copied a run at a time.
  std::size_t run = 0;
  std::size_t c = 0;
  while (c < text.size()) {
    const std::size_t g = text::char_len_at(text, c);
    if (g == 1 && text[c] == separator) {
      out.text.append(text, run, c - run);
      run = c + 1;
      const std::size_t n = out.text.size();
      if (!out.barriers.empty() && out.barriers.back().first == n) {
        ++out.barriers.back().second;
      } else {
        out.barriers.emplace_back(n, 1);
      }
    } else {
      for (std::size_t i = 0; i < g; ++i) out.offsets.push_back(c + g);
    }
    c += g;
  }
  out.text.append(text, run, std::string_view::npos);
  return out;
}

SeparatorLayers separator_layers(std::string_view text, std::uint8_t mode) {
  SeparatorLayers out;
  StrippedText one = strip_char_shadow_with_barriers(text, '-');
  if (mode == phonetics::kModeTps) {
    StrippedText two = strip_char_shadow_with_barriers(one.text, ' ');
    out.text = std::move(two.text);
    out.space_offsets = std::move(two.offsets);
    for (const auto& [pos, count] : two.barriers) out.space_barriers.push_back(pos);
    out.barriers = out.space_barriers;
  } else {
    out.text = std::move(one.text);
    out.space_offsets.resize(out.text.size() + 1);
    std::iota(out.space_offsets.begin(), out.space_offsets.end(), std::size_t{0});
  }
  // Hyphen barriers are positions in the hyphen-free text, so in TPS they are moved onto the text
  // that has lost its spaces too. For "a -b" the hyphen stands at 2 in "a b"; with space offsets
  // {0, 1, 3} the largest index not past 2 is 1, the same place as the space, and the barrier is
  // kept once.
  for (const auto& [p, k] : one.barriers) {
    std::size_t j = p;
    if (mode == phonetics::kModeTps) {
      // The largest index whose space offset is at most p.
      const auto it = std::upper_bound(out.space_offsets.begin(), out.space_offsets.end(), p);
      j = it == out.space_offsets.begin() ? 0 : static_cast<std::size_t>(it - out.space_offsets.begin()) - 1;
    }
    if (std::find(out.barriers.begin(), out.barriers.end(), j) == out.barriers.end()) out.barriers.push_back(j);
    const bool known = std::any_of(out.hyphen_barriers.begin(), out.hyphen_barriers.end(),
                                   [&](const auto& h) { return h.first == j; });
    if (!known) out.hyphen_barriers.emplace_back(j, k);
  }
  // The syllabifier searches barriers by bisection, so they must be in ascending order.
  std::sort(out.barriers.begin(), out.barriers.end());
  out.hyphen_offsets = std::move(one.offsets);
  return out;
}

FusedShadow fused_shadow_with_barriers(std::string_view buffer, std::uint8_t mode) {
  if (is_plain_symbol_text(buffer)) return FusedShadow{lookup_form(buffer), {}, {}};
  return internal::composed_fused_shadow(buffer, mode);
}

namespace internal {

FusedShadow composed_fused_shadow(std::string_view buffer, std::uint8_t mode) {
  const CanonicalShadow canonical = canonicalize_poj_shadow(lookup_form(buffer), mode);
  SeparatorLayers layers = separator_layers(canonical.text, mode);
  FusedShadow out;
  out.text = std::move(layers.text);
  // In TPS only spaces leave barriers: hyphens are removed without a trace and hyphen_barriers
  // stays empty.
  if (mode == phonetics::kModeTps) {
    out.barriers = std::move(layers.space_barriers);
  } else {
    out.barriers = std::move(layers.barriers);
    out.hyphen_barriers = std::move(layers.hyphen_barriers);
  }
  return out;
}

}  // namespace internal

std::string strip_tones_for_mode(std::string_view text, std::uint8_t mode) {
  std::string out;
  out.reserve(text.size());
  if (mode != phonetics::kModeTps) {
    for (const char ch : text) {
      if (!text::is_ascii_digit(static_cast<unsigned char>(ch))) out.push_back(ch);
    }
    return out;
  }
  // Every tone mark is two bytes led by 0xCB or 0xCC: only those characters are decoded, and the text between
  // marks is copied a run at a time.
  std::size_t run = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t len = text::char_len_at(text, pos);
    // The lead byte only narrows the choice; other two-byte characters that share it fail the
    // decoded test and stay in the run.
    if ((lead == 0xCB || lead == 0xCC) && len == 2 && text::is_tps_tone_mark(text::decode_at(text, pos))) {
      out.append(text, run, pos - run);
      run = pos + len;
    }
    pos += len;
  }
  out.append(text, run, text.size() - run);
  return out;
}

}  // namespace palvo::composing::shadow
