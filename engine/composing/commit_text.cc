/*
 * Works out the text a commit writes, the derived forms of typed text and the spacing of an
 * inserted text. For a commit, the config is first reduced to a few flags, which then decide
 * between Han text, romanisation or a pair of both. Whether a Han text counts as romanisation is
 * read from its last deciding character, by the same test that is offered to callers. The derived
 * forms share one reading of the input mode and finish with the nasal marker's case. Only the
 * display memo keeps state between calls.
 */
#include "engine/composing/commit_text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

#include "engine/common/unicode.h"
#include "engine/phonetics/char_class.h"
#include "engine/phonetics/input_mode.h"
#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/permissive_tone.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"

namespace palvo::composing::commit_text {
namespace {

// The script choices drawn from the config. `both` is set only where `han_allowed` is set too, so
// a pair never brings Han text into a romanisation-only display.
struct ScriptSettings {
  bool tps = false;
  bool han_leads = false;
  bool han_allowed = true;
  bool both = false;
};

// TPS mode overrides the display mode: Han leads and is allowed even under ROMAN_ONLY. In other
// modes ROMAN_ONLY clears all three script flags, whatever `is_hanji_first` and
// `output_both_scripts` say.
ScriptSettings settings_of(const engine::AppConfig& config) {
  ScriptSettings s;
  s.tps = is_tps_mode(config);
  const bool roman_only = config.candidate_display_mode() == engine::CANDIDATE_DISPLAY_MODE_ROMAN_ONLY;
  if (s.tps) {
    s.han_leads = true;
  } else if (roman_only) {
    s.han_leads = false;
  } else {
    s.han_leads = config.is_hanji_first() || config.candidate_display_mode() == engine::CANDIDATE_DISPLAY_MODE_COMBINED;
  }
  s.han_allowed = s.tps || !roman_only;
  s.both = config.output_both_scripts() && (s.tps || !roman_only);
  return s;
}

// In TPS mode tone marks are turned into digits first, because the conversion to phonetic symbols
// takes numeric tones.
std::string rendered_roman(std::string_view roman, const ScriptSettings& s, const engine::AppConfig& config) {
  if (!s.tps) return std::string(roman);
  return phonetics::api::tl_numeric_to_tps(phonetics::tone_render::to_tone_number(roman), config.tps_or_maps_to_er());
}

std::string pair(std::string_view first, std::string_view second) {
  std::string out(first);
  out += " (";
  out += second;
  out += ')';
  return out;
}

// Phonetic symbols are not romanisation, so the flag is false in TPS mode.
Resolution lead_without_han(std::string_view roman, const ScriptSettings& s, const engine::AppConfig& config) {
  return {rendered_roman(roman, s, config), !s.tps};
}

// The characters that decide a romanisation edge: compatibility-decomposed, marks, "-" and "·" left out.
std::vector<char32_t> deciding_chars(std::string_view text) {
  // Decomposing splits a marked letter into base and mark, and turns a raised ⁿ into a plain n, so
  // "á" leaves "a" and "saⁿ" leaves "san". If the normaliser fails, the text is examined as it
  // stands.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  std::string decomposed;
  if (U_SUCCESS(status)) {
    icu::UnicodeString out = nfkd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(),
                                                                                           static_cast<int32_t>(text.size()))),
                                             status);
    if (U_SUCCESS(status)) out.toUTF8String(decomposed);
  }
  if (!U_SUCCESS(status)) decomposed = std::string(text);
  std::vector<char32_t> chars;
  for (char32_t c : unicode::decode(decomposed)) {
    if (c == U'-' || c == U'\u00B7') continue;
    const auto category = u_charType(static_cast<UChar32>(c));
    if (category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK || category == U_ENCLOSING_MARK ||
        unicode::combining_class(c) != 0) {
      continue;
    }
    chars.push_back(c);
  }
  return chars;
}

}  // namespace

// Only these two spellings count; a mixed-case "Tps" is not TPS mode.
bool is_tps_mode(const engine::AppConfig& config) { return config.input_mode() == "tps" || config.input_mode() == "TPS"; }

std::optional<Resolution> resolve_commit_text(CommitScript script, std::string_view roman,
                                              const std::optional<std::string>& hanji,
                                              const engine::AppConfig& config) {
  const ScriptSettings s = settings_of(config);
  const bool has_han = hanji.has_value() && !hanji->empty();
  if (script == CommitScript::Roman) {
    // An explicit request for romanisation writes it unchanged, even in TPS mode, where the lead
    // would be rendered in phonetic symbols. With an empty `roman` the request becomes Lead.
    if (!roman.empty()) return Resolution{std::string(roman), true};
    script = CommitScript::Lead;
  }
  // Without Han text the remaining scripts all give the same answer, so the cases below can rely
  // on `han` being non-empty.
  if (!has_han) return lead_without_han(roman, s, config);
  const std::string& han = *hanji;
  switch (script) {
    case CommitScript::Lead:
      // With Han leading the result looks like "台灣 (Tâi-uân)", otherwise like "Tâi-uân (台灣)".
      if (!roman.empty() && s.both) {
        const std::string r = rendered_roman(roman, s, config);
        return Resolution{s.han_leads ? pair(han, r) : pair(r, han), true};
      }
      // Han text may itself end in Latin letters, as "卡拉OK" does, so the flag is tested on the
      // text and not assumed false.
      if (s.han_leads) return Resolution{han, ends_in_romanization(han)};
      return Resolution{std::string(roman), true};
    case CommitScript::Other:
      if (!s.han_allowed) return std::nullopt;
      // Other is whichever script does not lead, and it is written alone even when both scripts
      // are switched on.
      if (s.han_leads) return Resolution{std::string(roman), true};
      return Resolution{han, ends_in_romanization(han)};
    case CommitScript::Hanji:
      // Han comes first here whatever `han_leads` says, and the romanisation is not rendered in
      // phonetic symbols.
      if (!roman.empty() && s.both) return Resolution{pair(han, roman), true};
      return Resolution{han, ends_in_romanization(han)};
    // Not reached, since Roman has returned or become Lead above; the case keeps the switch
    // complete.
    case CommitScript::Roman: break;
  }
  return std::nullopt;
}

// False for empty text and for text made only of marks and hyphens. A tone digit is no letter, so
// "tai5" gives false while "tâi" gives true.
bool ends_in_romanization(std::string_view text) {
  const auto chars = deciding_chars(text);
  return !chars.empty() && unicode::is_ascii_letter(chars.back());
}

bool starts_with_romanization(std::string_view text) {
  const auto chars = deciding_chars(text);
  return !chars.empty() && unicode::is_ascii_letter(chars.front());
}

}  // namespace palvo::composing::commit_text

namespace palvo::composing::derived {
namespace {

// Works byte by byte, which is sound in UTF-8 because a space byte never occurs inside a longer
// character.
std::string without_spaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

struct DerivedMode {
  phonetics::InputModeCode mode = phonetics::kModeTl;
  bool tps = false;
};

// TPS is carried as TL plus a flag. The length test must follow the named modes, which also have
// three letters; it takes any other three-byte name as TL without asking the parser.
DerivedMode derived_mode(const engine::AppConfig& config) {
  const std::string& name = config.input_mode();
  if (name == "tps" || name == "TPS") return {phonetics::kModeTl, true};
  if (name == "poj" || name == "POJ") return {phonetics::kModePoj, false};
  if (name.size() == 3) return {phonetics::kModeTl, false};
  return {phonetics::api::parse_input_mode(name), false};
}

std::string nasal_case(std::string text, const engine::AppConfig& config) {
  return phonetics::case_transform::apply_nasal_marker_case(std::move(text), config.force_lowercase_nasal_marker());
}

}  // namespace

std::string derived_display(std::string_view text, const engine::AppConfig& config) {
  if (text.empty()) return {};
  // The text decides before the mode does: phonetic symbols only lose their spaces, even in TL or
  // POJ mode.
  if (phonetics::tps::is_zhuyin(text)) return without_spaces(text);
  const DerivedMode m = derived_mode(config);
  const std::string p = m.tps ? std::string(text)
                              : phonetics::tone_render::preprocess_for_normalize_tone(
                                    text, m.mode, config.oo_doubletap_enabled(), config.nn_doubletap_enabled());
  std::string q;
  // `m.tps` needs its own test because its mode code is TL, which would otherwise lead to the
  // permissive placement.
  if (m.tps || (m.mode != phonetics::kModeTl && m.mode != phonetics::kModePoj)) {
    q = phonetics::tone_render::to_tone_marks(p, m.mode);
  } else {
    q = phonetics::permissive_tone::apply(p, m.mode == phonetics::kModePoj);
  }
  return nasal_case(std::move(q), config);
}

// A setting newly read by `derived_display` or its helpers must be added here, or the memo would
// return a display made under the old value.
DisplayMemo::Settings DisplayMemo::settings_of(const engine::AppConfig& config) {
  // Every setting derived_display reads.
  return {config.input_mode(), config.oo_doubletap_enabled(), config.nn_doubletap_enabled(),
          config.force_lowercase_nasal_marker()};
}

const std::string& DisplayMemo::of(std::string_view text, const engine::AppConfig& config) {
  Settings settings = settings_of(config);
  // Only one entry is kept, so two texts asked for in turn miss each time.
  if (filled_ && text == text_ && settings == settings_) return display_;
  display_ = derived_display(text, config);
  text_.assign(text);
  settings_ = std::move(settings);
  filled_ = true;
  return display_;
}

// Unlike the display, this form is preprocessed in TPS mode too and never uses the permissive
// placement.
std::string learning_text(std::string_view text, const engine::AppConfig& config) {
  if (phonetics::tps::is_zhuyin(text)) return without_spaces(text);
  const DerivedMode m = derived_mode(config);
  const std::string p = phonetics::tone_render::preprocess_for_normalize_tone(
      text, m.mode, config.oo_doubletap_enabled(), config.nn_doubletap_enabled());
  return nasal_case(phonetics::tone_render::to_tone_marks(p, m.mode), config);
}

// `pos` must stand at the start of a character. For U+0301, U+0358 and "a" from 0, it ends at 4
// with `utf16` 2 and the dot flag set.
AbsorbedMarks absorb_marks(std::string_view text, std::size_t& pos) {
  AbsorbedMarks marks;
  while (pos < text.size()) {
    // The read goes through a copy, so the first character that is not a mark stays unconsumed.
    std::size_t next = pos;
    const char32_t c = unicode::next_char(text, next);
    if (unicode::combining_class(c) == 0) break;
    marks.utf16 += c > 0xFFFF ? 2 : 1;
    if (c == U'\u0358') marks.dot_above_right = true;
    pos = next;
  }
  return marks;
}

// Characters above U+FFFF take a surrogate pair: "字𠀀" has seven bytes and gives 3.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) units += unicode::next_char(text, pos) > 0xFFFF ? 2 : 1;
  return units;
}

}  // namespace palvo::composing::derived

namespace palvo::composing::external_insert {

// The tests run in order and the first match decides. A plain word after "tai" gets a leading
// space, which does not count as a trailing one.
Insertion augment_insert(std::string_view text, std::string_view preceding, bool spaced) {
  if (!spaced) return {std::string(text), false};
  for (char32_t c : unicode::decode(text)) {
    // Text that brings its own white space is left alone; only a lone space is reported as a
    // trailing automatic space.
    if (unicode::is_white_space(c)) return {std::string(text), text == " "};
  }
  // A hyphen joins what follows, so no space is added. This comes before the punctuation test, so
  // punctuation here gets no trailing space either.
  if (preceding.empty() || preceding.back() == '-') return {std::string(text), false};
  if (phonetics::punctuation::is_attaching_punctuation(text)) {
    if (phonetics::api::is_spaced_punctuation(text)) return {std::string(text) + " ", true};
    return {std::string(text), false};
  }
  return {" " + std::string(text), false};
}

}  // namespace palvo::composing::external_insert
