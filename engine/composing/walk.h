#pragma once
// The whole-buffer conversion: a best-path walk over the lattice of the buffer in which every edge gets one
// word (dictionary, custom entry, learned phrase, or the bare syllables), scored by unigram cost, a bigram
// back-off on the previous word, caps that favour what the user typed before, and a length normalisation.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/common/generational_map.h"
#include "engine/common/hash.h"
#include "engine/common/place_index.h"
#include "engine/composing/keys.h"
#include "engine/composing/lattice.h"
#include "engine/composing/syllable_lookup.h"
#include "engine/composing/unmatched_prefixes.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/raw_candidate.h"
#include "engine/ranking/score.h"

namespace palvo::composing::continuous::walk {

using lexicon::continuous::ContinuousFetchCtx;
using shadow::keys::ContinuousKeys;

// The word chosen for one edge.
struct EdgeChoice {
  std::string roman;
  std::string canonical_tl;
  std::optional<std::string> hanji;
  std::uint64_t chars = 0;
  double user_boost = 0.0;
  std::uint32_t record_id = 0;
  std::uint16_t cost = 0xFFFF;  // the span's lowest dictionary cost, not necessarily the winner's
  bool has_word = false;
  bool is_custom = false;
  bool has_user_entry = false;
  std::uint8_t syllable_count = 1;

  friend bool operator==(const EdgeChoice&, const EdgeChoice&) = default;
};

struct EdgeKey {
  std::string toneless;
  shadow::keys::SpanKey span_key;
  std::uint32_t buffer_start = 0;
  std::uint32_t buffer_end = 0;
};

struct WalkResult {
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // shadow positions, left to right
  std::vector<EdgeChoice> choices;
  double total_cost = 0.0;
};

inline constexpr double kUnmatchedSpanPenalty = 10000000000.0;

// What an edge's word depends on besides the user's rows: its key and the dictionary records admitted under it.
// A keystroke changes the edges at the end of the buffer only, so a memo lent from one walk to the next saves
// looking the others up again. It belongs to one installed dictionary; the family and filter are in its keys.
class EdgeMemo {
 public:
  // The walks that follow one another: the conversion walks the buffer up to its last closed syllable and the
  // listing the text after the converted words, so each keeps its own trails (one lane's walk would otherwise
  // leave the other nothing to take up, and a closing key walked the whole buffer again). A fetch lists twice,
  // without the stored rows and then with those of the texts listed; the second listing of a long buffer has a
  // lane of its own, where the last key's second listing left a lattice that read mostly the same rows.
  enum class Lane : std::uint8_t { Listing, Conversion, ListingWithRows };
  static constexpr std::size_t kLanes = 3;

  struct Facts {
    std::optional<EdgeKey> edge;  // none: the span has no key; buffer offsets are each walk's own
    std::vector<lexicon::continuous::AdmittedRecord> records;
    std::uint16_t least_cost = 0xFFFF;
    std::optional<std::optional<std::uint8_t>> unmatched;  // syllables when no word fits, once asked
    std::optional<std::vector<std::string>> words;          // the records' words, once asked
    // A Bloom filter of the keys of the user's rows the edge reads (its entry key with the family's prefix and
    // its records' display keys), once asked.
    std::optional<std::array<std::uint64_t, 4>> read_keys;
    // The user's entries the span's pin admits (indices into the walk's rows), by lane, while the lane's entries
    // are those it filed as `filing` (0: not asked). With them the readings filed under the span's key and the
    // places among them of those admitted: another filing with the same readings there admits the same places.
    struct Admitted {
      std::uint64_t filing = 0;
      std::vector<std::uint32_t> custom;
      std::vector<std::uint32_t> learned;
      std::vector<std::string> custom_readings;
      std::vector<std::string> learned_readings;
      std::vector<std::uint32_t> custom_places;
      std::vector<std::uint32_t> learned_places;
    };
    Admitted admitted[kLanes];  // by lane
  };

  // At most this many edges are kept (a walk of the longest composition has a few thousand): half of them
  // learnt lately, half in the generation before, which answers still and hands back what it is asked for.
  static constexpr std::size_t kMaxEdges = 1 << 14;

  explicit EdgeMemo(std::size_t max_edges = kMaxEdges)
      : facts_(std::max<std::size_t>(1, max_edges / 2)), toneless_keys_(kMaxEdges / 2), custom_forms_(kMaxEdges / 2) {}

  Facts* find(std::string_view key);
  Facts& remember(std::string key, Facts facts);
  std::size_t size() const { return facts_.size(); }
  // Counts the times a new generation began: the trails of the walks before it are gone (facts are found by key).
  std::uint64_t generation() const { return facts_.generation(); }

  // `shadow::keys::custom_toneless_key` of a user's entry, kept: the same entries come with every walk of a
  // buffer, and in phonetic symbols each one's reading is converted to symbols first.
  const std::optional<std::string>& toneless_key(std::string_view reading, std::uint8_t mode,
                                                 lexicon::continuous::forms::SyllableForms& forms);

  // What a walk derives of a custom entry's stored romanisation in a family, kept as the toneless keys are: the
  // reading its tone pins test (`TonePin::custom_reading`) and its candidate's canonical TL reading. In a
  // populated session each key's walk meets its entries again on every edge that files them.
  struct CustomForms {
    std::string pin_reading;
    std::string canonical_tl;
  };
  const CustomForms& custom_forms(std::string_view roman, std::uint8_t mode);

  // Beginnings of phonetic-symbol keys the dictionary was seen to hold nothing for: an edge whose key begins with
  // one is not looked up.
  UnmatchedPrefixes& unmatched_prefixes() { return unmatched_prefixes_; }

  // What the last walks leave for the next one, which mostly walks the same buffer with a key more: the facts
  // of their edges, found again by position instead of by key, and the lattice of the last walk that no stored
  // frequency reached (the clock cannot have changed it). Defined beside the walk.
  struct Trails;

  // Which texts a list holds, by an open-addressed table of places in it with the texts' hashes: a closing key
  // goes over the words of most edges of the buffer again, and a node per word made and freed each time cost
  // more than the look-ups themselves.
  class TextIndex {
   public:
    bool contains(const std::vector<std::string>& items, std::string_view text) const;
    // Appends the text to `items` unless it holds it already; true when appended.
    bool add(std::vector<std::string>& items, std::string_view text);
    // Cuts `items` to its first `n`.
    void truncate(std::vector<std::string>& items, std::size_t n);

   private:
    common::PlaceIndex places_;
  };

  // The distinct toneless texts of the keyed edges of a buffer and their distinct words, in edge order.
  struct EdgeTexts {
    std::vector<std::string> bodies;
    std::vector<std::string> words;
    TextIndex body_index;
    TextIndex word_index;
    bool has_word(std::string_view word) const { return word_index.contains(words, word); }
  };

 private:
  friend std::optional<WalkResult> walk_buffer(const ContinuousKeys&, const SyllableLookup&,
                                               const ContinuousFetchCtx&, EdgeMemo*, EdgeMemo::Lane, bool);
  friend const EdgeTexts& edge_bodies_and_words(const ContinuousKeys&, const ContinuousFetchCtx&, EdgeMemo&,
                                                 EdgeMemo::Lane);

  template <class Value>
  using TextMap = common::GenerationalMap<std::string, Value, common::TextHash, std::equal_to<>>;

  // Facts keep their places when they move between generations: a fact found stays where it is until the
  // generation after next begins.
  TextMap<Facts> facts_;
  TextMap<std::optional<std::string>> toneless_keys_;
  std::string toneless_probe_;
  TextMap<CustomForms> custom_forms_;
  UnmatchedPrefixes unmatched_prefixes_;
  std::uint64_t filings_ = 0;  // counts the times a lane filed the user's entries
  std::shared_ptr<Trails> trails_[kLanes];  // by lane
};

// `context` lends the dictionary, the user's rows and the settings; its whole-buffer key and pin are unused.
// `memo`, when given, answers edges seen in earlier walks over the same dictionary and learns the new ones, and
// takes up the lattice of an earlier walk where this one's buffer begins the same: states whose edges end in the
// unchanged beginning are the states a fresh walk would build there, when the user's rows are the same.
// `lane` says which of the memo's trails the walk takes up and leaves; without `leave_lattice` it takes them up
// and leaves them as they were (a fetch's listing with stored rows: the next key's listing without them takes up
// the lattice of this key's listing without them).
std::optional<WalkResult> walk_buffer(const ContinuousKeys& keys, const SyllableLookup& inventory,
                                      const ContinuousFetchCtx& context, EdgeMemo* memo = nullptr,
                                      EdgeMemo::Lane lane = EdgeMemo::Lane::Listing, bool leave_lattice = true);

std::optional<EdgeKey> edge_lookup(const ContinuousKeys& keys, std::size_t start, std::size_t end, std::uint8_t family);

// Appends the words of the dictionary records the edge admits, as `homophone_words_for_key` lists them for the
// edge's key (family and filter from `context`), from the memo, which learns the edge on first use.
void edge_words(const ContinuousKeys& keys, std::size_t start, std::size_t end, const ContinuousFetchCtx& context,
                EdgeMemo& memo, std::vector<std::string>& out);

// The distinct toneless texts of the keyed edges, in edge order.
std::vector<std::string> edge_toneless_bodies(const ContinuousKeys& keys, std::uint8_t family);
// The same in `context`'s family, read from the memo (which learns the edges it lacks).
std::vector<std::string> edge_toneless_bodies(const ContinuousKeys& keys, const ContinuousFetchCtx& context,
                                              EdgeMemo& memo);

// The distinct toneless texts of the keyed edges (as `edge_toneless_bodies` lists them) and the distinct words of
// those edges (`edge_words` of each edge in order, repeats dropped), from the memo. The lane keeps what its last
// call answered and where each edge left the lists: the edges of that call with the same keys are not gone over
// again, and the edges the lane's last walk went over with the same keys are found by their place in it. Valid
// until the lane is asked again.
const EdgeMemo::EdgeTexts& edge_bodies_and_words(const ContinuousKeys& keys, const ContinuousFetchCtx& context,
                                                 EdgeMemo& memo, EdgeMemo::Lane lane);

std::string segment_text(std::uint8_t family, std::string_view buffer, const shadow::OffsetMap& offsets,
                         std::size_t start, std::size_t end, const EdgeChoice& choice, std::string_view fallback);

// The floor below which a word the user has typed before never costs more, from the model's smoothing value
// p and denominator T0.
double user_floor(double p, double t0);

}  // namespace palvo::composing::continuous::walk
