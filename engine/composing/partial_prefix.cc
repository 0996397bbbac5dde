/*
 * Looks up the whole buffer as one key and gives the readings found the capitals of the typed
 * text, either at once in a list or later as a pool hands them out. Both routes stop without
 * calling the supplied function when the key is missing or empty. `end` is passed on and selects
 * the text whose case is read, but shortens neither the key nor the span.
 */
#include "engine/composing/partial_prefix.h"

#include "engine/composing/keys.h"
#include "engine/composing/recase.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/letter_case.h"

namespace palvo::composing::continuous::partial_prefix {

namespace {

// The letter case the candidates' readings take: the typed one, when `end` is a character boundary.
std::uint8_t typed_letter_case(std::string_view buffer, std::uint32_t end) {
  // An `end` past the buffer or inside a multi-byte character gives 0 instead of a broken cut. For
  // valid cuts, "tai" gives 0, "Tai" gives 1 and "TAI" gives 2.
  if (end != 0 && (end > buffer.size() || !text::is_char_boundary(buffer, end))) return 0;
  return recase::raw_segment_letter_case(buffer.substr(0, end));
}

}  // namespace

std::vector<RawCandidate> fetch_via_lexicon_partial_inner(std::string_view buffer, std::uint32_t end, std::uint8_t mode,
                                                          const ContinuousFetchCtx& context, const FetchFunction& fetch) {
  return fetch_via_lexicon_partial_inner(buffer, shadow::keys::whole_buffer_span_key(buffer, mode, nullptr), end, mode,
                                         context, fetch);
}

std::vector<RawCandidate> fetch_via_lexicon_partial_inner(std::string_view buffer,
                                                          const std::optional<shadow::keys::SpanKey>& key,
                                                          std::uint32_t end, std::uint8_t mode,
                                                          const ContinuousFetchCtx& context,
                                                          const FetchFunction& fetch) {
  if (!key || key->key.empty()) return {};
  std::vector<RawCandidate> found =
      fetch(key->key, lexicon::continuous::Span{0, static_cast<std::uint32_t>(buffer.size())}, end, context);
  // Zero skips the loop, so lower-case typing leaves any capitals in the lexicon's own spelling
  // untouched.
  if (const std::uint8_t letter_case = typed_letter_case(buffer, end); letter_case != 0) {
    for (RawCandidate& c : found) c.roman = phonetics::case_transform::raise_case(c.roman, letter_case, mode);
  }
  return found;
}

std::optional<RankedPool> partial_prefix_pool(std::string_view buffer, std::uint32_t end, std::uint8_t mode,
                                              const ContinuousFetchCtx& context, const PoolFunction& pool_of) {
  return partial_prefix_pool(buffer, shadow::keys::whole_buffer_span_key(buffer, mode, nullptr), end, mode, context,
                             pool_of);
}

std::optional<RankedPool> partial_prefix_pool(std::string_view buffer, const std::optional<shadow::keys::SpanKey>& key,
                                              std::uint32_t end, std::uint8_t mode, const ContinuousFetchCtx& context,
                                              const PoolFunction& pool_of) {
  // No value means there was no key to look up, which differs from a pool that holds no
  // candidates.
  if (!key || key->key.empty()) return std::nullopt;
  RankedPool pool = pool_of(key->key, lexicon::continuous::Span{0, static_cast<std::uint32_t>(buffer.size())}, end,
                            context);
  if (const std::uint8_t letter_case = typed_letter_case(buffer, end); letter_case != 0) {
    // Captures by value because the step can run after this function has returned, when its locals
    // are gone.
    pool.then([letter_case, mode](RawCandidate& c) {
      c.roman = phonetics::case_transform::raise_case(c.roman, letter_case, mode);
    });
  }
  return pool;
}

}  // namespace palvo::composing::continuous::partial_prefix
