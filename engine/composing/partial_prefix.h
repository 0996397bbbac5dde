#pragma once
// The partial-prefix fetch of the whole buffer: readings that begin with what was typed, in the typed case.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/ranking/raw_candidate.h"

namespace palvo::composing::continuous::partial_prefix {

using lexicon::continuous::ContinuousFetchCtx;
using lexicon::continuous::RawCandidate;

// The lexicon's fetch: (key text, span, target end, context).
using FetchFunction = std::function<std::vector<RawCandidate>(std::string_view, lexicon::continuous::Span, std::uint32_t,
                                                              const ContinuousFetchCtx&)>;

std::vector<RawCandidate> fetch_via_lexicon_partial_inner(std::string_view buffer, std::uint32_t end, std::uint8_t mode,
                                                          const ContinuousFetchCtx& context, const FetchFunction& fetch);

}  // namespace palvo::composing::continuous::partial_prefix
