#pragma once
// Every way the buffer can be cut into runs of syllables (the lattice the walk scores), the map from lattice
// positions back to buffer bytes, and the keys of the spans that may form the first word.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/composing/keys.h"
#include "engine/composing/shadow.h"
#include "engine/composing/syllabifier.h"
#include "engine/composing/syllable_lookup.h"

namespace palvo::composing::shadow::lattice {

using Edge = std::pair<std::size_t, std::size_t>;

struct ShadowLattice {
  std::string text;
  OffsetMap offsets;  // shadow -> buffer
  std::vector<Edge> edges;  // runs of 1 to 8 syllables, sorted, no repeats
  std::vector<std::size_t> barriers;
  std::vector<std::size_t> space_barriers;
  std::vector<std::pair<std::size_t, std::size_t>> hyphen_barriers;
  std::vector<std::pair<std::size_t, std::size_t>> syllable_segments;
  // Edges over letters no syllable covers (also in `edges`), sorted; see build_shadow_lattice_with_barriers.
  std::vector<Edge> skips;
};

inline constexpr std::size_t kMaxEdgeSyllables = 8;

// The shadow, its offset map and its barriers, without edges or segments.
ShadowLattice shadow_of(std::string_view buffer, std::uint8_t mode);

namespace internal {
// `shadow_of` step by step (lower-cased form, canonical shadow, separator layers), whatever the text.
ShadowLattice composed_shadow(std::string_view buffer, std::uint8_t mode);
}  // namespace internal

// Which shadow positions a run of syllables from 0 reaches (every end of a lattice edge is one).
std::vector<bool> reachable_positions(const ShadowLattice& shadow, const SyllableLookup& inventory, std::uint8_t mode);

// The same in phonetic symbols, for a shadow that begins as an earlier one did: `known` answers for the positions up
// to `known_to`, and only the steps that may pass it are taken again. Whether a position is reached reads only the
// steps ending by it, and a step reads up to the character after its end, so the positions up to the agreed length
// (text and barriers) less `kTpsReadPastEnd` are known. `trail`, when given, lends the last call's syllable steps
// and takes this one's.
inline constexpr std::size_t kTpsReadPastEnd = 4;
std::vector<bool> reachable_tps_positions(const ShadowLattice& shadow, const SyllableLookup& inventory,
                                          const std::vector<bool>& known, std::size_t known_to,
                                          syllabifier::StepTrail* trail = nullptr);

// Every run of syllables reachable from 0. In TL and POJ, when letters no syllable covers (a name, a mistyped
// syllable) keep the end out of reach, each position the runs stop at steps over them to the next position
// syllables start from, so that what follows still converts; when the end stays out of reach even so, the
// lattice has no such steps.
// `trail`, when given, lends the syllable steps of the last lattice built with it (a buffer that begins the same
// has the same steps there) and takes this one's.
ShadowLattice build_shadow_lattice_with_barriers(std::string_view buffer, const SyllableLookup& inventory,
                                                 std::uint8_t mode, syllabifier::StepTrail* trail = nullptr);

}  // namespace palvo::composing::shadow::lattice

namespace palvo::composing::shadow::keys {

struct ContinuousKeys {
  std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::string>> keys;  // ((0, buffer end), key)
  std::vector<std::vector<std::uint32_t>> key_barriers;
  std::vector<TonePin> pins;
  std::string text;
  OffsetMap offsets;
  std::vector<lattice::Edge> edges;
  std::vector<std::size_t> barriers;
  std::vector<std::pair<std::size_t, std::size_t>> hyphen_barriers;
  std::vector<std::pair<std::size_t, std::size_t>> syllable_segments;
  std::vector<lattice::Edge> skips;

  friend bool operator==(const ContinuousKeys&, const ContinuousKeys&) = default;
};

// `trail` as for build_shadow_lattice_with_barriers.
ContinuousKeys build_continuous_keys(std::string_view buffer, const SyllableLookup& inventory, std::uint8_t mode,
                                     syllabifier::StepTrail* trail = nullptr);

// What one build of the continuous keys leaves for the next: a keystroke mostly adds to the end of the buffer,
// and the lattice's edges and first-word keys up to a little before where the two shadows part are the same.
struct KeysTrail {
  bool filled = false;
  std::string buffer;
  std::uint8_t mode = 0;
  ContinuousKeys keys;
  std::vector<std::size_t> key_ends;  // the shadow end of each of `keys`
  syllabifier::StepTrail steps;
  std::size_t extended = 0;    // builds that took up the last one's edges (for tests)
  std::size_t keys_taken = 0;  // span keys taken up from the last build (for tests)
};

// build_continuous_keys of `buffer` (the same keys, field by field), taken from the trail's as far as the shadows
// agree (text, barriers, hyphen counts); the trail then holds this buffer's. The first-word span keys ending inside
// the agreed text are kept; so are the edges ending where the steps still agree (in phonetic symbols a character
// short of it, in the roman modes a syllable's window and a byte short of it, unless the last lattice stepped over
// unmatched letters), and only those reaching past that are searched.
const ContinuousKeys& continuous_keys_after(std::string_view buffer, const SyllableLookup& inventory,
                                            std::uint8_t mode, KeysTrail& trail);

// Longest single syllables from the left; none unless they cover the whole text.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> greedy_longest_syllabification(
    std::string_view shadow, std::uint8_t mode, const std::vector<std::size_t>& barriers,
    const SyllableLookup& inventory);

}  // namespace palvo::composing::shadow::keys
