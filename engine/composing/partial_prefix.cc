#include "engine/composing/partial_prefix.h"

#include "engine/composing/keys.h"
#include "engine/composing/recase.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/letter_case.h"

namespace palvo::composing::continuous::partial_prefix {

std::vector<RawCandidate> fetch_via_lexicon_partial_inner(std::string_view buffer, std::uint32_t end, std::uint8_t mode,
                                                          const ContinuousFetchCtx& context, const FetchFunction& fetch) {
  const auto key = shadow::keys::whole_buffer_span_key(buffer, mode, nullptr);
  if (!key || key->key.empty()) return {};
  std::vector<RawCandidate> found =
      fetch(key->key, lexicon::continuous::Span{0, static_cast<std::uint32_t>(buffer.size())}, end, context);
  if (end == 0 || (end <= buffer.size() && text::is_char_boundary(buffer, end))) {
    const std::uint8_t letter_case = recase::raw_segment_letter_case(buffer.substr(0, end));
    if (letter_case != 0) {
      for (RawCandidate& c : found) c.roman = phonetics::case_transform::raise_case(c.roman, letter_case, mode);
    }
  }
  return found;
}

}  // namespace palvo::composing::continuous::partial_prefix
