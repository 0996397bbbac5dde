/*
 * Works out what one keystroke does to the text as a plain edit: a buffer and caret go in, and a
 * new buffer with its caret comes back, or nothing when the key has no effect. The tone-letter
 * path picks a digit from the letter before the caret. The phonetic-symbol path first settles the
 * key itself, then possibly rewrites the symbol before it, and inserts last. Carets are byte
 * offsets that must lie on a character boundary within the buffer.
 */
#include "engine/composing/tone_keys.h"

#include "engine/common/unicode.h"
#include "engine/composing/commit_text.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/input_mode.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tps.h"

namespace palvo::composing::transition {
namespace {

// Gives 0 at the start of the buffer, a value that equals none of the symbols or tone marks tested
// here.
char32_t char_before(std::string_view buffer, std::size_t caret) {
  if (caret == 0) return 0;
  return text::decode_at(buffer, text::prev_char_start(buffer, caret));
}

char32_t char_at(std::string_view buffer, std::size_t caret) {
  if (caret >= buffer.size()) return 0;
  return text::decode_at(buffer, caret);
}

bool is_stop_final(char32_t c) { return c == U'\u31B4' || c == U'\u31B5' || c == U'\u31B7' || c == U'\u31BB'; }

// Says only which final a key could become; the caller's syllable check decides whether it does.
std::optional<char32_t> final_form(char32_t key, char32_t before) {
  switch (key) {
    case U'\u3105': return U'\u31B4';  // ㄅ → ㆴ
    case U'\u3109': return U'\u31B5';  // ㄉ → ㆵ
    case U'\u310D': return U'\u31BB';  // ㄍ → ㆻ
    case U'\u310F': return U'\u31B7';  // ㄏ → ㆷ
    case U'\u3107': return U'\u31AC';  // ㄇ → ㆬ
    case U'\u310B': return U'\u3123';  // ㄋ → ㄣ
    case U'\u312B': return before == U'\u3127' ? U'\u3125' : U'\u31AD';  // ㄫ → ㄥ after ㄧ, else ㆭ
    default: return std::nullopt;
  }
}

bool valid_tps_syllable(std::string_view s) {
  return phonetics::syllable::is_valid_syllable(phonetics::tps::from_zhuyin(s));
}

// p replaced before the key: a tone mark after ㄫ/ㄇ, or ㄧ/ㆳ/ㆪ palatalising ㄗ ㄘ ㄙ ㆡ.
std::optional<char32_t> replacement_before(char32_t key, char32_t p) {
  if (text::is_tps_tone_mark(key)) {
    if (p == U'\u312B') return U'\u31AD';
    if (p == U'\u3107') return U'\u31AC';
    return std::nullopt;
  }
  if (key == U'\u3127' || key == U'\u31B3' || key == U'\u31AA') {
    switch (p) {
      case U'\u3117': return U'\u3110';
      case U'\u3118': return U'\u3111';
      case U'\u3119': return U'\u3112';
      case U'\u31A1': return U'\u31A2';
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

// Only V and X depend on the preceding letter: 8 and 4 after a stop final, otherwise 2 and 1. The
// result is empty or not regardless of the flag, so passing false is enough to test for a tone
// key.
std::optional<char> telex_tone_digit(char32_t key, bool after_stop_final) {
  switch (key) {
    case U'd': case U'D': return '5';
    case U'q': case U'Q': return '9';
    case U'v': case U'V': return after_stop_final ? '8' : '2';
    case U'w': case U'W': return '7';
    case U'x': case U'X': return after_stop_final ? '4' : '1';
    case U'y': case U'Y': return '3';
    case U'z': case U'Z': return '6';
    default: return std::nullopt;
  }
}

// A caret beyond the buffer makes `substr` throw std::out_of_range. The new caret follows the
// inserted bytes: a three-byte symbol put in at 3 leaves it at 6.
Edited insert_at_caret(std::string_view buffer, std::size_t caret, std::string_view text) {
  Edited edited{std::string(buffer.substr(0, caret)), caret + text.size()};
  edited.buffer += text;
  edited.buffer += buffer.substr(caret);
  return edited;
}

// Removes a whole character, so the caret can move back by several bytes.
std::optional<Edited> delete_before_caret(std::string_view buffer, std::size_t caret) {
  if (caret == 0) return std::nullopt;
  const std::size_t start = text::prev_char_start(buffer, caret);
  Edited edited{std::string(buffer.substr(0, start)), start};
  edited.buffer += buffer.substr(caret);
  return edited;
}

std::optional<Edited> telex_tone_key(std::string_view buffer, std::size_t caret, std::string_view key) {
  if (key.size() != 1 || caret == 0 || caret > buffer.size()) return std::nullopt;
  if (!telex_tone_digit(static_cast<unsigned char>(key[0]), false)) return std::nullopt;
  const char c = buffer[caret - 1];
  if (c == '-') return std::nullopt;
  const bool replaces_digit = text::is_ascii_digit(static_cast<unsigned char>(c));
  // An existing digit is replaced, so the kept prefix ends before it. With "tak4", the caret at 4
  // and V, `p` is 3, the k before it counts as a stop final, and the result is "tak8".
  const std::size_t p = replaces_digit ? caret - 1 : caret;
  bool stop_final = false;
  if (p > 0) {
    const unsigned char before = static_cast<unsigned char>(buffer[p - 1]);
    const char lowered = static_cast<char>(before >= 'A' && before <= 'Z' ? before + ('a' - 'A') : before);
    stop_final = lowered == 'h' || lowered == 'k' || lowered == 'p' || lowered == 't';
  }
  const char digit = *telex_tone_digit(static_cast<unsigned char>(key[0]), stop_final);
  if (c == digit) return std::nullopt;
  Edited edited{std::string(buffer.substr(0, p)), p + 1};
  edited.buffer.push_back(digit);
  edited.buffer += buffer.substr(caret);
  return edited;
}

// `key` is settled in stages, each working on what the previous one left, while `before` stays the
// symbol originally in front of the caret.
std::optional<Edited> tps_key_before_caret(std::string_view buffer, std::size_t caret, std::string_view key_text) {
  if (key_text.empty() || caret > buffer.size()) return std::nullopt;
  std::string key(key_text);
  const char32_t before = char_before(buffer, caret);
  if (key.size() == 1) {
    if (key == "9") {
      // 9 turns into a tone mark only after a bopomofo symbol that is not a stop final; elsewhere
      // it stays a digit.
      if (caret != 0 && text::is_bopomofo(before) && !is_stop_final(before)) key = "\u02C6";
    } else if (key == " ") {
      const char32_t at = char_at(buffer, caret);
      if (caret == 0 || before == U' ' || text::is_tps_tone_mark(before) || at == U' ' || text::is_tps_tone_mark(at)) {
        return std::nullopt;
      }
      return insert_at_caret(buffer, caret, " ");
    }
  } else if (key == "\u02D9" && caret != 0 && is_stop_final(before)) {
    key = "\u0307";
  }

  const char32_t first = text::decode_at(key, 0);
  if (caret != 0 && before != U' ' && !phonetics::tps_adjust::is_syllable_boundary(before)) {
    if (const auto f = final_form(first, before)) {
      // Walks back to the nearest space or syllable boundary, so that validity is judged on the
      // current syllable and not on the whole buffer.
      std::size_t start = caret;
      while (start > 0) {
        const std::size_t prev = text::prev_char_start(buffer, start);
        const char32_t c = text::decode_at(buffer, prev);
        if (c == U' ' || phonetics::tps_adjust::is_syllable_boundary(c)) break;
        start = prev;
      }
      const std::string syllable(buffer.substr(start, caret - start));
      // The key stays an initial only when the syllable is complete without it and would be
      // invalid with the final. In all other cases the final form wins, even when neither reading
      // is valid.
      const bool keeps_key = valid_tps_syllable(syllable) && !valid_tps_syllable(syllable + unicode::encode(*f));
      if (!keeps_key) key = unicode::encode(*f);
    }
  }
  if (key == "\u31AE" && before == U'\u3127') key = "\u31AF";

  // Decoded again because the key may have changed since `first` was read.
  const char32_t head = text::decode_at(key, 0);
  if (caret != 0) {
    if (const auto replacement = replacement_before(head, before)) {
      // The dereference relies on the caret check above, as deletion gives nothing only at 0. For
      // ㄗ followed by ㄧ, ㄗ is removed, ㄐ takes its place and ㄧ goes in behind it.
      const Edited removed = *delete_before_caret(buffer, caret);
      const Edited replaced = insert_at_caret(removed.buffer, removed.caret, unicode::encode(*replacement));
      return insert_at_caret(replaced.buffer, replaced.caret, key);
    }
  }
  return insert_at_caret(buffer, caret, key);
}

std::string map_append_text(std::string_view text, const engine::AppConfig& config) {
  std::string out(text);
  if (commit_text::is_tps_mode(config)) return out;
  const auto mode = phonetics::api::parse_input_mode(config.input_mode());
  // Only a lone letter is mapped, so a longer text such as "cat" passes through unchanged.
  if (config.c_types_affricate() && out.size() == 1) {
    if (mode == phonetics::kModeTl) {
      if (out == "c") out = "ts";
      else if (out == "C") out = "Ts";
    } else if (mode == phonetics::kModePoj) {
      if (out == "c") out = "ch";
      else if (out == "C") out = "Ch";
    }
  }
  if (config.f_types_hyphen() && (mode == phonetics::kModeTl || mode == phonetics::kModePoj) && out.size() == 1 &&
      (out == "f" || out == "F")) {
    out = "-";
  }
  return out;
}

}  // namespace palvo::composing::transition
