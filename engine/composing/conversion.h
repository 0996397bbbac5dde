#pragma once
// The cached conversion of a phonetic-symbol buffer into words, and the operation that stores a new state
// and decides whether that conversion is reused, partly reused around an edit, or walked again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/composing/engine_state.h"
#include "engine/composing/lexicon_access.h"
#include "engine/composing/records.h"
#include "envelope.pb.h"

namespace palvo::composing::conversion {

// The longest composition the engine converts or keeps, in characters.
inline constexpr std::size_t kMaxCompositionChars = 256;

// The source filter of a request: all ones without dictionary sources.
std::uint32_t filter_mask_of(const engine::AppConfig& config);

// Buffer positions up to which syllables are finished (a tone mark, or a typed space after a syllable).
std::vector<std::size_t> closing_ends(std::string_view buffer, const SyllableLookup& inventory);

// The same ends once each, ascending: what the cache needs (the largest, and whether one lies in a range).
// `memo`, when given, answers the positions the last buffer's syllables reached where this one begins the same.
std::vector<std::size_t> closing_end_set(std::string_view buffer, const SyllableLookup& inventory,
                                         LookupMemo* memo = nullptr);

// One walk over the first `end` bytes of the buffer, always in the phonetic-symbol family.
std::optional<std::vector<ConvertedSegment>> convert(const LexiconView& lexicon, ConversionFrequency* port,
                                                     std::uint32_t filter_mask, const engine::AppConfig& config,
                                                     std::string_view buffer, std::optional<std::size_t> end);

// The old segments that lie outside an edit between the common prefix `p` and the carets, shifted to the
// new buffer.
std::vector<ConvertedSegment> words_outside_the_edit(const std::vector<ConvertedSegment>& old, std::size_t p,
                                                     std::size_t old_caret, std::size_t caret);

// Whole segments ending at or before `limit`, with unconverted pieces filling the gaps up to it.
std::vector<ConvertedSegment> pieces_before(const std::vector<ConvertedSegment>& segments, std::string_view buffer,
                                            std::size_t limit);

NailedSegment nailed_as_shown(const ConvertedSegment& segment, std::string_view buffer,
                              const std::vector<NailedSegment>& nailed);

bool is_requested_for_composition(const std::vector<NailedSegment>& nailed, std::string_view buffer,
                                  const engine::AppConfig& config);

// Whether a cached conversion was made under the request's settings.
bool settings_match(const Conversion& conversion, const engine::AppConfig& config);

}  // namespace palvo::composing::conversion

namespace palvo::composing::transition {

// Replaces `slot` by (buffer, caret, nailed, conversion); the stored caret may be snapped to a word's end.
void set_continuous(std::optional<EngineState>& slot, std::string buffer, std::size_t caret,
                    std::vector<NailedSegment> nailed, const engine::AppConfig& config, ConversionFrequency* port,
                    const LexiconAccess& lexicon);

// The same after dropping the old state, so nothing can be reused.
void set_continuous_walked_afresh(std::optional<EngineState>& slot, std::string buffer, std::size_t caret,
                                  std::vector<NailedSegment> nailed, const engine::AppConfig& config,
                                  ConversionFrequency* port, const LexiconAccess& lexicon);

}  // namespace palvo::composing::transition
