/*
 * Rewrites readings token by token: the tone mark is taken off, the letters are brought to TL,
 * split into initial and final, and put together again in TL or POJ with the mark in place. Text
 * that cannot be split this way passes through as typed. canonical_tl_form chooses how tokens are
 * read from the input mode and can take finished forms from a cache owned by the caller. The
 * hyphens are styled for display in a separate step that knows nothing of syllables.
 */
#include "engine/phonetics/display.h"

#include <array>

#include "engine/common/unicode.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"

namespace palvo::phonetics::display_rewrite {
namespace {

// POJ_TO_TL_RULES without the rows that would turn TL "eng" and "ek" into something else.
std::string tl_input_to_tl(std::string_view s) {
  std::string out(s);
  const auto& rules = tables::poj_to_tl_rules();
  // The rows are picked by their position, so moving or inserting a row in the table changes which
  // rules apply here.
  for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 9}) out = unicode::replace_all(out, rules[i].first, rules[i].second);
  return out;
}

std::string poj_final(std::string_view final) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kRules = {{
      {"nn", "\u207F"}, {"oo", "o\u0358"}, {"ua", "oa"}, {"ue", "oe"}, {"ing", "eng"}, {"ik", "ek"},
  }};
  std::string out(final);
  // Each rule works on the result of the one before: "uainn" becomes "uaiⁿ" and then "oaiⁿ".
  for (const auto& [from, to] : kRules) out = unicode::replace_all(out, from, to);
  return out;
}

}  // namespace

std::string rewrite_token(std::string_view token, bool to_poj, bool tl_input, bool lowercase) {
  if (token.empty()) return {};
  const syllable::BaseTone split = syllable::strip_tone_mark(token);
  if (split.base.empty()) return std::string(token);
  const std::string lowered = unicode::to_lower(split.base);
  const std::string tl = tl_input ? tl_input_to_tl(lowered) : syllable::normalize_to_tl(lowered);
  const auto parts = syllable::split_initial_final(tl);
  // The fallback is the token as it came in, so neither its capitals nor its marks change, even
  // when lowercase is set.
  if (!parts) return std::string(token);
  std::string tone = split.tone;
  // Without a mark the final decides the tone: a stop final means tone 4, any other final tone 1.
  if (tone.empty()) tone = syllable::is_stop_tone(parts->final) ? "4" : "1";

  std::string result;
  if (to_poj) {
    // The final is respelled before the mark is placed, because the POJ placement has to see POJ
    // letters.
    result = std::string(tables::poj_initial_from_tl(parts->initial)) +
             poj::place_poj_tone_mark(poj_final(parts->final), tables::poj_tone_mark(tone));
  } else {
    result = parts->initial + tl::place_tl_tone_mark(parts->final, tables::tl_tone_mark(tone));
  }
  result = unicode::nfc(result);

  if (!lowercase) {
    std::size_t pos = 0;
    const char32_t first = unicode::next_char(token, pos);
    // The capital is read from the original token, since the letters were lowered before the
    // split. Only the first letter is carried over, so "TAI" comes out as "Tai".
    if (unicode::is_ascii_upper(first) || unicode::is_uppercase(first)) {
      std::size_t len = 0;
      const char32_t result_first = unicode::next_char(result, len);
      result = unicode::to_upper(result_first) + result.substr(len);
    }
  }
  return result;
}

namespace {

// Each token between spaces and hyphens as `form` gives it, the separators where they were.
template <class TokenForm>
std::string rewritten_by_token(std::string_view text, TokenForm&& form) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // Two separators in a row enclose an empty token, which is rewritten to nothing, so "--"
    // survives intact.
    if (i == text.size() || text[i] == ' ' || text[i] == '-') {
      out += form(text.substr(start, i - start));
      if (i < text.size()) out += text[i];
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

std::string rewrite_display(std::string_view text, bool to_poj, bool tl_input, bool lowercase) {
  return rewritten_by_token(text,
                            [&](std::string_view token) { return rewrite_token(token, to_poj, tl_input, lowercase); });
}

const std::string& CanonicalTokens::of(std::string_view token, bool tl_input) {
  // The two readings of a token are kept apart because "eng" differs between them. The size limit
  // applies to each map separately.
  auto& kept = forms_[tl_input ? 1 : 0];
  if (const auto found = kept.find(token); found != kept.end()) return found->second;
  // Clearing comes before the insertion, so the new entry survives. A reference returned earlier
  // does not, so callers must use the result before they ask again.
  if (kept.size() >= kKept) kept.clear();
  return kept.emplace(std::string(token), rewrite_token(token, false, tl_input, true)).first->second;
}

std::string canonical_tl_form(std::string_view text, InputModeCode mode, CanonicalTokens& kept) {
  if (mode != kModeTl && mode != kModePoj) return canonical_tl_form(text, mode);
  const bool tl_input = mode == kModeTl;
  return rewritten_by_token(text,
                            [&](std::string_view token) -> const std::string& { return kept.of(token, tl_input); });
}

std::string canonical_tl_form(std::string_view text, InputModeCode mode) {
  switch (mode) {
    case kModeTl:
      return rewrite_display(text, false, true, true);
    case kModePoj:
      return rewrite_display(text, false, false, true);
    case kModeTps: {
      std::string out;
      out.reserve(text.size());
      // Symbol text is not turned into TL; only its alias glyphs are folded.
      for (char32_t c : unicode::decode(text)) unicode::append_utf8(out, tps::fold_tps_glyph_alias(c));
      return out;
    }
    default:
      return std::string(text);
  }
}

}  // namespace palvo::phonetics::display_rewrite

namespace palvo::phonetics::separators {

std::string syllable_joiner_display(std::string_view text, std::string_view joiner) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '-') {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] == '-') ++end;
    const std::size_t run = end - i;
    const bool at_end = end == text.size();
    const bool before_space = !at_end && text[end] == ' ';
    // The joiner goes only between two syllables: it is left out at either end of the text and
    // next to a space.
    if (!at_end && !before_space && !out.empty() && out.back() != ' ') out += joiner;
    // Half the run, rounded down: "a--b" with joiner "-" becomes "a-·b", and a single hyphen adds
    // no dot. The dots are written even where the joiner is not, so " --b" becomes " ·b".
    for (std::size_t k = 0; k < run / 2; ++k) out += "\u00B7";
    i = end;
  }
  return out;
}

}  // namespace palvo::phonetics::separators
