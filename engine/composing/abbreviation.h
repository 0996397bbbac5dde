#pragma once
// A buffer of syllable initials read as an abbreviation: the dictionary's abbreviation keys and the user's
// custom entries whose initials match, ranked and recased.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ranking/ranked_pool.h"
#include "engine/ranking/raw_candidate.h"

namespace palvo::composing {
struct LookupMemo;
}

namespace palvo::composing::continuous::abbreviation {

using lexicon::continuous::ContinuousFetchCtx;
using lexicon::continuous::RawCandidate;

using lexicon::continuous::AdmittedRecord;
using lexicon::continuous::Span;
using lexicon::continuous::candidate::RankedPool;

// The dictionary key a buffer of initials is looked up under (such as "tl-abbrev:ts"); nothing when the buffer is
// no abbreviation. `mode` 0 TL, 1 POJ, 2 TPS (English never abbreviates).
std::optional<std::string> abbreviation_key(std::string_view buffer, std::uint8_t mode);

// The initials a custom entry's reading is found under in one family (0 "tl", 1 "poj", 2 "tps"): the "abbrev"
// key that `derive_custom_search_keys` derives for that family, worked out without the other keys; empty when
// it derives none. In "tps" the entry is also found under the same initials with U+311C written U+311B.
std::string custom_initials(std::string_view roman, std::uint8_t family);

// The records of `ids` that the context's filter admits, in the order given.
std::vector<AdmittedRecord> admitted_records(std::span<const std::uint32_t> ids, const ContinuousFetchCtx& context);

// The records stored under an abbreviation key that the context's filter admits, in index order.
std::vector<AdmittedRecord> abbreviation_records(std::string_view key, const ContinuousFetchCtx& context);

// The buffer's candidates: its key's records (from the memo when one is lent) and the custom entries with those
// initials, ranked, and made (recased as typed) as they are taken. `context.pin` is the whole-buffer tone pin.
std::optional<RankedPool> abbreviation_pool(std::string_view buffer, std::uint8_t mode,
                                            const ContinuousFetchCtx& context, LookupMemo* memo);

// What assembly adds: the candidates not yet present, at most this many.
inline constexpr std::size_t kAbbreviationCap = 30;

}  // namespace palvo::composing::continuous::abbreviation
