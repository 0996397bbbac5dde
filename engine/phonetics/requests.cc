/*
 * Answers the engine's phonetics and letter-case requests: it reads which method a message
 * carries, calls the matching text routine and wraps the result in a response message. The two
 * handlers are independent entry points and keep no state between calls. The phonetics handler
 * works from the request alone, while the case handler also reads the configuration for the input
 * mode and the nasal marker step. Both return either a filled response or a typed error, so the
 * caller has to test the result before using it.
 */
#include "engine/phonetics/requests.h"

#include "engine/common/log.h"
#include "engine/common/unicode.h"
#include "engine/phonetics/char_class.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/external_lookup.h"
#include "engine/phonetics/input_mode.h"
#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tone_variations.h"
#include "engine/phonetics/tps.h"

namespace palvo::phonetics {
namespace {

RequestError missing_case_method() { return {RequestErrorKind::MissingMethod, "case request missing method"}; }

// Upper-cases the first character and lower-cases the rest, so "tAI" becomes "Tai". The tone-case
// kind UPPERCASE_FIRST does not come through here: it hands its whole input to uppercase_internal,
// with no lower-casing step of its own.
std::string capitalise(const std::string& text, InputModeCode mode) {
  if (text.empty()) return {};
  // next_char moves first_len past the whole first character, two bytes for a precomposed "â", so
  // neither substr below cuts a UTF-8 sequence in half.
  std::size_t first_len = 0;
  unicode::next_char(text, first_len);
  return case_transform::uppercase_internal(std::string_view(text).substr(0, first_len), mode, false) +
         case_transform::to_lowercase_per_char(std::string_view(text).substr(first_len), mode);
}

void fill_table(google::protobuf::Map<std::string, engine::ToneVariationList>& out,
                const tone_variations::ToneVariationTable& table) {
  for (const auto& [base, list] : table) {
    // operator[] inserts a base that is not there yet, so a base with an empty list still reaches
    // the client as an entry.
    auto& variations = *out[base].mutable_variations();
    variations.Reserve(static_cast<int>(list.size()));
    for (const std::string& v : list) variations.Add(std::string(v));
  }
}

void fill_tone_variations(engine::ToneVariationsResult& result) {
  // The flag selects the romanisation: false builds the POJ table, true the TL table. The
  // universal table is derived from both, so it has to come last.
  const auto poj = tone_variations::build_mode_map(false);
  const auto tl = tone_variations::build_mode_map(true);
  const auto universal = tone_variations::build_universal_map(poj, tl);
  fill_table(*result.mutable_poj_variations(), poj);
  fill_table(*result.mutable_tl_variations(), tl);
  fill_table(*result.mutable_universal_variations(), universal);
  log::info("phonetics::tone_variations",
            "tone_variations init bulk-pull (poj={} bases, tl={} bases, universal={} bases)", poj.size(), tl.size(),
            universal.size());
}

}  // namespace

namespace api {

// The text must already end with the first plain space, and the answer stands in for that space
// and the one now typed. "tsit8 " after 120 ms gives ". ", while "tsit8  " gives nothing because
// the character before the last space is itself a space.
std::string double_space_period(std::string_view text_before_caret, std::int64_t millis_since_plain_space,
                                bool full_width) {
  // Both ends are inclusive: 0 and 299 pass, 300 does not. A negative interval also answers
  // nothing.
  if (text_before_caret.empty() || millis_since_plain_space < 0 || millis_since_plain_space > 299) return {};
  if (text_before_caret.back() != ' ') return {};
  // The space is one byte in UTF-8, so dropping one byte leaves whole characters. The rest is
  // decoded because the character before the space may take several bytes; a lone space leaves
  // nothing to test and is refused.
  const std::vector<char32_t> chars = unicode::decode(text_before_caret.substr(0, text_before_caret.size() - 1));
  if (chars.empty() || !unicode::is_letter_mark_or_number(chars.back())) return {};
  return full_width ? "\u3002" : ". ";
}

}  // namespace api

std::expected<engine::PhoneticsResponse, api::PhoneticsError> handle_phonetics(
    const engine::PhoneticsRequest& request) {
  engine::PhoneticsResponse response;
  // Calling the mutable accessor selects the result member even when the text is empty or the
  // value false, so the client can tell an empty answer from no answer.
  const auto answer_text = [&](std::string text) { response.mutable_string_result()->set_output(std::move(text)); };
  const auto answer_bool = [&](bool value) { response.mutable_bool_result()->set_value(value); };
  switch (request.method_case()) {
    case engine::PhoneticsRequest::kTlToPoj:
      // The flags are to-POJ, TL input and lower-case, in that order; "kua2" is answered as "kóa".
      answer_text(display_rewrite::rewrite_display(request.tl_to_poj().input(), true, false, false));
      break;
    case engine::PhoneticsRequest::kGetToneVariations:
      fill_tone_variations(*response.mutable_tone_variations_result());
      break;
    case engine::PhoneticsRequest::kTlDisplayToTps: {
      const engine::TlDisplayToTps& m = request.tl_display_to_tps();
      // The converter takes tones as digits, so marks in the display text are turned into numbers
      // first: "tâi" goes in as "tai5".
      answer_text(api::tl_numeric_to_tps(tone_render::to_tone_number(m.text()), m.or_maps_to_er()));
      break;
    }
    case engine::PhoneticsRequest::kIsAttachingPunctuation:
      answer_bool(punctuation::is_attaching_punctuation(request.is_attaching_punctuation().text()));
      break;
    case engine::PhoneticsRequest::kExternalLookupDigitForm:
      answer_text(external_lookup::external_lookup_digit_form(request.external_lookup_digit_form().reading()));
      break;
    case engine::PhoneticsRequest::kIsJoinerPunctuation:
      answer_bool(api::is_joiner_punctuation(request.is_joiner_punctuation().text()));
      break;
    case engine::PhoneticsRequest::kIsSpacedPunctuation:
      answer_bool(api::is_spaced_punctuation(request.is_spaced_punctuation().text()));
      break;
    case engine::PhoneticsRequest::kDoubleSpacePeriod: {
      const engine::DoubleSpacePeriod& m = request.double_space_period();
      answer_text(api::double_space_period(m.text_before_caret(), m.millis_since_plain_space(), m.full_width()));
      break;
    }
    // Protobuf reports a method field it does not know as no method set, so a newer client's
    // request ends here as well as an empty one. The partly built response is dropped.
    default:
      log::warn("phonetics::requests",
                "phonetics request without a method; the client's schema likely differs from the core's");
      return std::unexpected(api::PhoneticsError{
          RequestErrorKind::MissingMethod,
          "unsupported op (e.g. PhoneticsRequest.method is None \u2014 likely proto schema mismatch)"});
  }
  return response;
}

std::expected<engine::CaseResponse, RequestError> handle_case_transform(const engine::CaseRequest& request,
                                                                         const engine::AppConfig& config) {
  // Phonetic-symbol mode cases romanisation as TL.
  const InputModeCode mode = api::composing_mode(config.input_mode());
  std::string output;
  switch (request.method_case()) {
    case engine::CaseRequest::kToneCase: {
      const engine::ToneCase& tc = request.tone_case();
      switch (tc.kind()) {
        case engine::TONE_CASE_KIND_UPPERCASE_FIRST:
          output = case_transform::uppercase_internal(tc.input(), mode, false);
          break;
        case engine::TONE_CASE_KIND_UPPERCASE_ALL:
          output = case_transform::uppercase_internal(tc.input(), mode, true);
          break;
        case engine::TONE_CASE_KIND_LOWERCASE:
          output = case_transform::lowercase_tone_char(tc.input(), mode);
          break;
        // An unlisted kind is refused here, whereas an unlisted letter case in the other method
        // falls back to lower case.
        default:
          return std::unexpected(missing_case_method());
      }
      break;
    }
    case engine::CaseRequest::kTransformInputCase: {
      const engine::TransformInputCase& tic = request.transform_input_case();
      switch (tic.letter_case()) {
        case engine::LETTER_CASE_CAPS_LOCKED:
          output = case_transform::uppercase_internal(tic.text(), mode, true);
          break;
        case engine::LETTER_CASE_UPPERCASED:
          output = capitalise(tic.text(), mode);
          break;
        default:
          output = case_transform::lowercase_tone_char(tic.text(), mode);
          break;
      }
      break;
    }
    default:
      return std::unexpected(missing_case_method());
  }
  // Runs after the switch so that it works on the finished text of whichever branch ran, the
  // lower-cased ones included. Error returns leave before it.
  if (config.force_lowercase_nasal_marker()) {
    output = case_transform::apply_nasal_marker_case(std::move(output), true);
  }
  engine::CaseResponse response;
  response.mutable_string_result()->set_output(std::move(output));
  return response;
}

}  // namespace palvo::phonetics
