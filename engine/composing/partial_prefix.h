#pragma once
// The partial-prefix fetch of the whole buffer: readings that begin with what was typed, in the typed case.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/composing/keys.h"
#include "engine/ranking/ranked_pool.h"
#include "engine/ranking/raw_candidate.h"

namespace palvo::composing::continuous::partial_prefix {

using lexicon::continuous::ContinuousFetchCtx;
using lexicon::continuous::RawCandidate;

// The lexicon's fetch: (key text, span, target end, context).
using FetchFunction = std::function<std::vector<RawCandidate>(std::string_view, lexicon::continuous::Span, std::uint32_t,
                                                              const ContinuousFetchCtx&)>;

std::vector<RawCandidate> fetch_via_lexicon_partial_inner(std::string_view buffer, std::uint32_t end, std::uint8_t mode,
                                                          const ContinuousFetchCtx& context, const FetchFunction& fetch);
// The same with the buffer's key already made (`shadow::keys::whole_buffer_span_key` without an inventory).
std::vector<RawCandidate> fetch_via_lexicon_partial_inner(std::string_view buffer,
                                                          const std::optional<shadow::keys::SpanKey>& key,
                                                          std::uint32_t end, std::uint8_t mode,
                                                          const ContinuousFetchCtx& context,
                                                          const FetchFunction& fetch);

using lexicon::continuous::candidate::RankedPool;
// The lexicon's ranked candidates of a key, with the same arguments as a fetch.
using PoolFunction = std::function<RankedPool(std::string_view, lexicon::continuous::Span, std::uint32_t,
                                              const ContinuousFetchCtx&)>;

// The same candidates, ranked and made (recased as typed) as they are taken; nothing when the buffer has no key.
std::optional<RankedPool> partial_prefix_pool(std::string_view buffer, std::uint32_t end, std::uint8_t mode,
                                              const ContinuousFetchCtx& context, const PoolFunction& pool_of);
std::optional<RankedPool> partial_prefix_pool(std::string_view buffer, const std::optional<shadow::keys::SpanKey>& key,
                                              std::uint32_t end, std::uint8_t mode, const ContinuousFetchCtx& context,
                                              const PoolFunction& pool_of);

}  // namespace palvo::composing::continuous::partial_prefix
