/*
 * Composes the marked text and places the caret in it. The tail comes from the conversion's pieces
 * when they are usable, and otherwise from the buffer's display form. The caret is first found
 * within that tail, by piece or by walking buffer and shown text side by side, and then moved
 * right by the UTF-16 length of the nailed prefix. Buffer positions are bytes throughout, so
 * lengths are converted before they are added.
 */
#include "engine/composing/preedit.h"

#include <algorithm>
#include <vector>

#include "engine/common/unicode.h"
#include "engine/composing/commit_text.h"
#include "engine/composing/conversion.h"
#include "engine/composing/nailed.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/input_mode.h"
#include "engine/phonetics/permissive_tone.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"

namespace palvo::composing::transition {
namespace {

using derived::utf16_length;

bool is_run_char(char32_t c) {
  return unicode::is_ascii_letter(c) || unicode::is_alphabetic(c) || unicode::combining_class(c) != 0;
}

// Byte offsets of the buffer's tone digits that the shown text turns into tone marks.
std::vector<std::size_t> absorbed_digits(std::string_view buffer, const engine::AppConfig& config) {
  if (phonetics::tps::is_zhuyin(buffer) || commit_text::is_tps_mode(config)) return {};
  const auto mode = phonetics::api::parse_input_mode(config.input_mode());
  if (mode != phonetics::kModeTl && mode != phonetics::kModePoj) return {};
  const bool poj = mode == phonetics::kModePoj;
  // Preparation can change the text's length, so digits are judged here and matched back to the
  // buffer by their order, not their position. This relies on the digits 1 to 9 keeping their
  // number and order.
  const std::string prepared = phonetics::tone_render::preprocess_for_normalize_tone(
      buffer, mode, config.oo_doubletap_enabled(), config.nn_doubletap_enabled());

  std::vector<bool> verdicts;
  const std::vector<char32_t> chars = unicode::decode(prepared);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] < U'1' || chars[i] > U'9') continue;
    const bool digit_before = i > 0 && unicode::is_ascii_digit(chars[i - 1]);
    const bool digit_after = i + 1 < chars.size() && unicode::is_ascii_digit(chars[i + 1]);
    bool absorbed = false;
    // A digit beside another digit is no tone, so neither digit of "a12" is absorbed; a 0 counts
    // as a neighbour too, which leaves the 1 of "a10" as it is.
    if (!digit_before && !digit_after) {
      std::size_t start = i;
      while (start > 0 && is_run_char(chars[start - 1])) --start;
      const std::string syllable = unicode::encode(std::vector<char32_t>(chars.begin() + start, chars.begin() + i));
      // The letters before the digit must offer a place for a tone mark: for "tai5" the run is
      // "tai", and if it has one, offset 3 is reported.
      absorbed = !syllable.empty() &&
                 phonetics::permissive_tone::tone_position(unicode::decode(unicode::nfd(syllable)), poj).has_value();
    }
    verdicts.push_back(absorbed);
  }
  // Filled in ascending order, which the binary search in `aligned_caret` needs.
  std::vector<std::size_t> offsets;
  std::size_t k = 0;
  for (std::size_t pos = 0; pos < buffer.size(); ++pos) {
    if (buffer[pos] < '1' || buffer[pos] > '9') continue;
    if (k < verdicts.size() && verdicts[k]) offsets.push_back(pos);
    ++k;
  }
  return offsets;
}

// The first character of the canonical decomposition, lower-cased; the nasal markers read as "n".
char32_t reduced(char32_t c) {
  if (c == U'\u207F' || c == U'\u1D3A') return U'n';
  const std::string decomposed = unicode::nfd(unicode::encode(c));
  std::size_t pos = 0;
  const char32_t first = decomposed.empty() ? c : unicode::next_char(decomposed, pos);
  const auto lower = unicode::decode(unicode::to_lower(first));
  return lower.empty() ? first : lower.front();
}

// Returns how many UTF-16 units of `shown` correspond to the buffer before `caret`; `b` and `s`
// are byte positions in the two texts.
std::size_t aligned_caret(std::string_view buffer, std::size_t caret, std::string_view shown,
                          const engine::AppConfig& config) {
  const std::vector<std::size_t> absorbed = absorbed_digits(buffer, config);
  std::size_t count = 0;
  std::size_t b = 0;
  std::size_t s = 0;
  while (b < caret && b < buffer.size() && s < shown.size()) {
    count += derived::absorb_marks(shown, s).utf16;
    if (s >= shown.size()) break;
    std::size_t b_next = b;
    const char32_t bc = unicode::next_char(buffer, b_next);
    // An absorbed digit has no character of its own, so only the buffer advances. With "tai5uan"
    // shown as "tâiuan", caret 5 gives 4.
    if (std::binary_search(absorbed.begin(), absorbed.end(), b)) {
      b = b_next;
      continue;
    }
    std::size_t s_next = s;
    const char32_t sc = unicode::next_char(shown, s_next);
    // Without a match the shown position waits and nothing is counted, so the caret does not run
    // ahead of the typed text.
    if (reduced(bc) != reduced(sc)) {
      b = b_next;
      continue;
    }
    count += sc > 0xFFFF ? 2 : 1;
    s = s_next;
    const auto marks = derived::absorb_marks(shown, s);
    count += marks.utf16;
    b = b_next;
    const bool doubled_o = marks.dot_above_right && (bc == U'o' || bc == U'O');
    const bool doubled_n = (sc == U'\u1D3A' || sc == U'\u207F') && (bc == U'n' || bc == U'N');
    // Two typed letters can stand behind one shown character, so the second is consumed here and
    // not matched against what follows. With "ann" shown as "aⁿ", carets 2 and 3 both give 2.
    if ((doubled_o || doubled_n) && b < buffer.size() && b < caret &&
        unicode::ascii_lower(static_cast<unsigned char>(buffer[b])) == unicode::ascii_lower(bc)) {
      ++b;
    }
  }
  return count;
}

}  // namespace

bool conversion_usable(const EngineState& state, const engine::AppConfig& config) {
  // A cached conversion alone is not enough: the request must still ask for conversion, with
  // settings that match those it was made under.
  return state.conversion && config.has_hanji_conversion() && conversion::settings_match(*state.conversion, config);
}

engine::ComposingResponse::Preedit phase_preedit(const std::optional<EngineState>& state,
                                                 const engine::AppConfig& config, const LexiconAccess* lexicon) {
  engine::ComposingResponse::Preedit preedit;
  if (!state) return preedit;
  const std::string& buffer = state->buffer;
  const std::size_t caret = std::min(state->caret, buffer.size());
  const bool usable = conversion_usable(*state, config);

  std::string tail;
  std::size_t tail_caret = 0;
  if (usable) {
    const auto pieces = conversion::pieces_before(state->conversion->segments, buffer, buffer.size());
    std::size_t sum = 0;
    bool found = false;
    for (const auto& piece : pieces) {
      tail += piece.text;
      // The range is half-open, so a caret at 3 between pieces 0–3 and 3–6 belongs to the second
      // piece, at its start.
      if (!found && piece.start <= caret && caret < piece.end) {
        tail_caret = sum + utf16_length(text::without_spaces(std::string_view(buffer).substr(piece.start, caret - piece.start)));
        found = true;
      }
      sum += utf16_length(piece.text);
    }
    // A caret at the buffer's end lies in no half-open piece and goes behind the last one.
    if (!found) tail_caret = sum;
  } else {
    // Stays false when the callback is not run or the view has no memo; the display form is then
    // computed directly.
    bool kept = false;
    if (lexicon) {
      lexicon->with_lexicon([&](const LexiconView& view) {
        if (!view.memo) return;
        tail = view.memo->display_forms.of(buffer, config);
        kept = true;
      });
    }
    if (!kept) tail = derived::derived_display(buffer, config);
    // At the buffer's end the full length is taken without the walk, so shown characters that
    // match nothing typed are still counted.
    tail_caret = caret >= buffer.size() ? utf16_length(tail) : aligned_caret(buffer, caret, tail, config);
  }

  const auto joined = nailed::join_nailed_prefix_and_tail(state->nailed, tail, config, lexicon);
  preedit.set_raw_input(buffer);
  // The tail offset is in bytes, so the prefix is measured again in UTF-16 units, including any
  // joining space.
  preedit.set_caret_utf16(
      static_cast<std::uint32_t>(utf16_length(std::string_view(joined.text).substr(0, joined.tail_offset)) + tail_caret));
  preedit.set_display_text(joined.text);
  return preedit;
}

}  // namespace palvo::composing::transition
