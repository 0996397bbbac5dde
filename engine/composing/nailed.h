#pragma once
// Joining the nailed words of a composition into one text: the shown texts for the preedit and the commit
// (mode 0) and the readings for a learned phrase (mode 1). The separators between words follow the scripts
// on either side, typed hyphen runs, the syllable-separator setting and single syllables that together form
// a dictionary word.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/composing/lexicon_access.h"
#include "engine/composing/records.h"
#include "envelope.pb.h"

namespace palvo::composing::nailed {

enum class JoinMode : std::uint8_t { Shown = 0, Reading = 1 };

bool is_compound_member(const NailedSegment& segment, JoinMode mode);

// `lexicon` may be null: neighbouring syllables are then never joined as one word.
std::string nailed_join(const std::vector<NailedSegment>& nailed, JoinMode mode, const engine::AppConfig& config,
                        const LexiconAccess* lexicon);

struct Joined {
  std::string text;
  std::size_t tail_offset = 0;  // where the tail begins in `text`
};
Joined join_nailed_prefix_and_tail(const std::vector<NailedSegment>& nailed, std::string_view tail,
                                   const engine::AppConfig& config, const LexiconAccess* lexicon);

}  // namespace palvo::composing::nailed
