#include "engine/composing/walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "engine/common/hash.h"
#include "engine/common/unicode.h"
#include "engine/composing/recase.h"
#include "engine/composing/shadow.h"
#include "engine/composing/syllabifier.h"
#include "engine/composing/text_utils.h"
#include "engine/composing/unmatched_reader.h"
#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/dictionary_reader.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/tables.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/reading_forms.h"
#include "engine/ranking/sort_key.h"

namespace palvo::composing::continuous::walk {
namespace {

namespace candidate = lexicon::continuous::candidate;
namespace exact = lexicon::continuous::exact;
using lexicon::continuous::RawCandidate;
using lexicon::dictionary_reader::BigramContinuations;


// Single-precision 0.1 widened, as the boost scale is stored.
constexpr double kBoostScale = static_cast<double>(0.1f);

using EntryMap = common::TextMap<std::vector<std::size_t>>;

// Files an entry under its key and under the spellings the dictionary also writes ("oonn", ㄛ for ㄜ).
void file_entry(EntryMap& map, const std::string& key, std::size_t index) {
  if (key.find("onn") != std::string::npos) map[unicode::replace_all(key, "onn", "oonn")].push_back(index);
  if (key.find("\u311C") != std::string::npos) map[unicode::replace_all(key, "\u311C", "\u311B")].push_back(index);
  map[key].push_back(index);
}

// NaN-ignoring minimum and maximum.
double nan_min(double a, double b) { return std::fmin(a, b); }
double nan_max(double a, double b) { return std::fmax(a, b); }

bool higher(double a, double b) {  // a ranks above b, NaN lowest
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
}

}  // namespace

// What the winner of an edge is chosen on. A dictionary word is judged from its admitted record without being
// made into a candidate: only the winner is. (Outside the unnamed namespace: the kept contenders of a walk hold it.)
struct Contender {
  std::uint32_t span_end = 0;
  std::uint32_t span_length = 0;
  double user_score = 0.0;
  float weighted_frequency = 0.0f;
  std::uint32_t frequency = 0;
  std::uint16_t cost = 0xFFFF;
  std::uint16_t sources = 0;
  bool is_custom = false;
  std::uint8_t syllable_count = 1;
  std::uint8_t context_rank = ranking::context::kNoContextRank;
  bool moves_with_clock = false;
  const lexicon::continuous::AdmittedRecord* record = nullptr;  // a dictionary word; else `candidate` is the user's entry
  const RawCandidate* candidate = nullptr;
};

namespace {

Contender contender_of(const RawCandidate& c) {
  return {c.span.second, c.span.second > c.span.first ? c.span.second - c.span.first : 0u, c.user_score,
          c.weighted_frequency, c.frequency, c.cost, c.sources, c.is_custom, c.syllable_count, c.context_rank,
          false, nullptr, &c};
}

// The same facts `admitted_candidate` would give the record's candidate; `row` receives the stored row its score
// is reckoned from.
Contender contender_of(const lexicon::continuous::AdmittedRecord& a, lexicon::continuous::Span span,
                       const ContinuousFetchCtx& ctx, ranking::score::FrequencyData& row) {
  const auto& r = a.record;
  const auto [facts, stored] = candidate::user_facts_and_row(
      r.hanji ? std::string_view(*r.hanji) : std::string_view(r.roman), r.roman, ranking::sort_key::kMatchExact,
      *ctx.frequencies, ctx.now_ms, *ctx.context_ranks);
  row = stored;
  return {span.second, span.second > span.first ? span.second - span.first : 0u, facts.user_score,
          candidate::weighted_frequency(r.frequency, r.syllable_count), r.frequency, r.cost, a.sources, false,
          r.syllable_count, facts.context_rank, facts.moves_with_clock, &a, nullptr};
}

// Negative: a before b; positive: b before a; 0: tie.
int compare_candidates(const Contender& a, const Contender& b, std::uint32_t span_end, bool with_context) {
  const bool a_reach = a.span_end == span_end;
  const bool b_reach = b.span_end == span_end;
  if (a_reach != b_reach) return a_reach ? -1 : 1;
  const auto tier = [](const Contender& c) { return c.user_score > 0 ? 0 : (c.is_custom ? 1 : 2); };
  if (tier(a) != tier(b)) return tier(a) < tier(b) ? -1 : 1;
  if (higher(a.user_score, b.user_score)) return -1;
  if (higher(b.user_score, a.user_score)) return 1;
  if (with_context && a.context_rank != b.context_rank) return a.context_rank < b.context_rank ? -1 : 1;
  if (a.cost != b.cost) return a.cost < b.cost ? -1 : 1;
  if (higher(a.weighted_frequency, b.weighted_frequency)) return -1;
  if (higher(b.weighted_frequency, a.weighted_frequency)) return 1;
  if (a.frequency != b.frequency) return a.frequency > b.frequency ? -1 : 1;
  if (a.span_length != b.span_length) return a.span_length > b.span_length ? -1 : 1;
  const auto pa = ranking::sort_key::source_priority(a.is_custom, a.sources);
  const auto pb = ranking::sort_key::source_priority(b.is_custom, b.sources);
  if (pa != pb) return pa < pb ? -1 : 1;
  return 0;
}

// The place of the winner among the candidates.
std::size_t pick_winner(const std::vector<Contender>& candidates, std::uint32_t span_end) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    if (compare_candidates(candidates[i], candidates[best], span_end, false) < 0) best = i;
  }
  const std::uint8_t syllables = candidates[best].syllable_count;
  std::size_t second = candidates.size();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].syllable_count != syllables) continue;
    if (second == candidates.size() || compare_candidates(candidates[i], candidates[second], span_end, true) < 0) {
      second = i;
    }
  }
  return second;
}

}  // namespace

namespace {

// Everything of the keys an edge's facts depend on besides its position: the family and filter, its text, the
// barriers on its start and inside it with their hyphen counts, and the one-syllable segments inside it.
void edge_memo_key(const ContinuousKeys& keys, std::size_t start, std::size_t end, std::uint8_t family,
                   std::uint32_t filter_mask, std::string& out) {
  const auto put = [&](std::size_t v) {
    const auto narrow = static_cast<std::uint32_t>(v);
    out.append(reinterpret_cast<const char*>(&narrow), sizeof narrow);
  };
  out.clear();
  out.push_back(static_cast<char>(family));
  put(filter_mask);
  put(end - start);
  out.append(keys.text, start, end - start);
  for (const std::size_t b : keys.barriers) {
    if (b < start || b > end) continue;
    put(b - start);
    std::size_t hyphens = 0;
    for (const auto& [position, count] : keys.hyphen_barriers) {
      if (position == b) hyphens = std::max(hyphens, count);
    }
    out.push_back(static_cast<char>(std::min<std::size_t>(hyphens, 2)));
  }
  out.push_back('\xFF');
  for (const auto& [a, b] : keys.syllable_segments) {
    if (start <= a && b <= end) {
      put(a - start);
      put(b - start);
    }
  }
}

// `unmatched`, when lent, spares the look-up of a key it rules out and learns from the look-ups made.
EdgeMemo::Facts edge_facts(const ContinuousKeys& keys, std::size_t start, std::size_t end, std::uint8_t family,
                           const ContinuousFetchCtx& ctx, UnmatchedPrefixes* unmatched = nullptr) {
  EdgeMemo::Facts facts;
  facts.edge = edge_lookup(keys, start, end, family);
  if (!facts.edge) return facts;
  facts.edge->buffer_start = 0;
  facts.edge->buffer_end = 0;
  const shadow::keys::SpanKey& key = facts.edge->span_key;
  if (unmatched && unmatched->rules_out(key.key, key.key_barriers)) return facts;
  std::size_t unmatched_prefix = 0;
  exact::exact_records_for_key(
      ctx, ctx.filter_mask, key.pin, key.key, key.key_barriers,
      [&](lexicon::continuous::AdmittedRecord&& a) {
        if (a.record.cost < facts.least_cost) facts.least_cost = a.record.cost;
        facts.records.push_back(std::move(a));
      },
      unmatched ? &unmatched_prefix : nullptr);
  if (unmatched) unmatched->note(key.key, key.key_barriers, unmatched_prefix);
  return facts;
}

// IEEE total order for the final pick: -NaN < -inf < ... < +inf < +NaN.
bool total_order_less(double a, double b) {
  std::int64_t ia = 0;
  std::int64_t ib = 0;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  ia ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(ia >> 63) >> 1);
  ib ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(ib >> 63) >> 1);
  return ia < ib;
}

}  // namespace

// What an edge's cost from a predecessor is reckoned from besides the predecessor's context: its word's numbers,
// worked out once when the word is chosen.
struct EdgeTerms {
  double n_chars = 1.0;
  double w = 0.0;
  double user_cap = 0.0;
  double chars_scale = 1.0;
  double syllables_scale = 1.0;
  double user_bonus = 0.0;
  double unseen_share = 1.0;  // exp(-w)
};

// The keys of the user's rows an edge read, as a small Bloom filter: a row changed under a key it lacks cannot
// have changed the edge's word.
struct KeySignature {
  std::uint64_t bits[4] = {0, 0, 0, 0};

  KeySignature() = default;
  explicit KeySignature(const std::array<std::uint64_t, 4>& kept) { std::copy(kept.begin(), kept.end(), bits); }
  std::array<std::uint64_t, 4> kept() const { return {bits[0], bits[1], bits[2], bits[3]}; }

  static KeySignature of(std::string_view key) {
    KeySignature s;
    const std::size_t h = std::hash<std::string_view>{}(key);
    for (const std::size_t bit : {h & 255, (h >> 8) & 255, (h >> 16) & 255}) {
      s.bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    return s;
  }
  void add(const KeySignature& other) {
    for (int i = 0; i < 4; ++i) bits[i] |= other.bits[i];
  }
  bool may_hold(const KeySignature& key) const {
    for (int i = 0; i < 4; ++i) {
      if ((bits[i] & key.bits[i]) != key.bits[i]) return false;
    }
    return true;
  }
};

namespace {

// n^0.2 of an edge's count of characters or syllables: small counts, and the walk reckons the terms of every
// edge after the first used word again whenever the clock moves. The same values std::pow gives.
double pow_one_fifth(std::uint64_t n) {
  static const std::array<double, 65> kSmall = [] {
    std::array<double, 65> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = std::pow(static_cast<double>(i), 0.2);
    return t;
  }();
  return n < kSmall.size() ? kSmall[n] : std::pow(static_cast<double>(n), 0.2);
}

EdgeTerms terms_of(const EdgeChoice& choice, double floor) {
  EdgeTerms t;
  const std::uint64_t chars = std::max<std::uint64_t>(1, choice.chars);
  t.n_chars = static_cast<double>(chars);
  t.w = choice.cost / 1000.0;
  const double b = choice.user_boost;
  const double m = std::min(1.0, nan_max(0.0, b / kBoostScale));
  t.user_cap = std::log(2001.0 / (m * 2000.0 + 1.0)) + floor;
  const double b2 = choice.syllable_count >= 2 ? nan_max(b, 0.0) : 0.0;
  t.chars_scale = pow_one_fifth(chars);
  t.syllables_scale = pow_one_fifth(std::max<std::uint8_t>(1, choice.syllable_count));
  t.user_bonus = std::log(1.0 + b2);
  t.unseen_share = std::exp(-t.w);
  return t;
}

}  // namespace

// A value held on the heap: moving it moves a pointer, copying it copies the value. A long buffer's walk moves
// most of the last walk's states into its own lattice, and a choice holds three strings.
template <class T>
class Held {
 public:
  Held() = default;
  Held(const Held& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Held(Held&&) noexcept = default;
  Held& operator=(const Held& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Held& operator=(Held&&) noexcept = default;
  Held& operator=(T value) {
    value_ = std::make_unique<T>(std::move(value));
    return *this;
  }
  explicit operator bool() const { return value_ != nullptr; }
  T& operator*() const { return *value_; }
  T* operator->() const { return value_.get(); }

 private:
  std::unique_ptr<T> value_;
};

// One lattice node reached by one edge; the root has no predecessor and no choice.
struct State {
  std::optional<std::size_t> predecessor;
  Held<EdgeChoice> choice;
  std::optional<BigramContinuations> context;
  double cost = 0.0;
  std::size_t start = 0;
  std::size_t end = 0;
  EdgeTerms terms;
  bool unmatched_step = false;  // letters no syllable covers: the cheapest predecessor and a penalty
};

// What became of one edge of a walk, and what it read of the user's rows: the next walk over the same edge takes
// its state up unless something it read changed.
struct EdgeTrace {
  enum class Kind : std::uint8_t {
    Never,      // the keys alone leave it out
    Unreached,  // no state ends where it starts
    NoWord,     // no word and no reading: nothing but a user's entry filed under its key can change that
    Walked,     // its state is `state`
  };
  static constexpr std::uint32_t kNoRescore = std::numeric_limits<std::uint32_t>::max();

  Kind kind = Kind::Never;
  bool moves_with_clock = false;  // a contender's stored row scores differently at another time
  bool user_entries = false;      // user's entries among its contenders
  std::uint32_t state = 0;
  std::uint32_t rescore = kNoRescore;  // its contenders, when their scores move with the clock
  KeySignature read;  // its entry key and the display keys of its records and user's entries
};

// The contenders of an edge whose scores move with the clock, as they were compared, with the stored rows of
// those that move and the winner. At another time only the moving scores are reckoned again: while the same
// contender wins, the edge keeps its word and only the winner's boost, and so the edge's cost, changes.
struct Rescore {
  struct Moving {
    std::uint32_t contender = 0;
    bool abbreviation = false;
    ranking::score::FrequencyData row;
  };
  std::vector<Contender> contenders;  // without their record or candidate
  std::vector<Moving> moving;
  std::uint32_t span_end = 0;
  std::uint32_t winner = 0;

  // Reckons the moving scores at `now_ms`; false when another contender wins then.
  bool at(std::int64_t now_ms) {
    for (const Moving& m : moving) {
      contenders[m.contender].user_score = ranking::score::user_score(m.row, m.abbreviation, now_ms);
    }
    return pick_winner(contenders, span_end) == winner;
  }
};

// What an edge's facts and place in the lattice depend on, of the keys a walk went over.
struct WalkedKeys {
  std::uint8_t family = 0;
  std::uint32_t filter_mask = 0;
  std::string text;
  shadow::OffsetMap offsets;
  std::vector<std::size_t> barriers;
  std::vector<std::pair<std::size_t, std::size_t>> hyphen_barriers;
  std::vector<std::pair<std::size_t, std::size_t>> syllable_segments;
  std::vector<shadow::lattice::Edge> edges;
  std::vector<shadow::lattice::Edge> skips;

  void take(const ContinuousKeys& keys, std::uint8_t family_of_walk, std::uint32_t mask) {
    family = family_of_walk;
    filter_mask = mask;
    text = keys.text;
    offsets = keys.offsets;
    barriers = keys.barriers;
    hyphen_barriers = keys.hyphen_barriers;
    syllable_segments = keys.syllable_segments;
    edges = keys.edges;
    skips = keys.skips;
  }
};

struct EdgeMemo::Trails {
  // The facts of the last walk's edges (in edge order), valid while the memo has not started again.
  WalkedKeys facts_keys;
  std::uint64_t facts_keys_take = 0;  // which walk left them (`takes`)
  bool has_facts = false;
  std::uint64_t generation = 0;
  std::vector<std::pair<shadow::lattice::Edge, Facts*>> facts;

  // What `edge_bodies_and_words` answered last, for these keys, and the lists' lengths after each edge.
  WalkedKeys texts_keys;
  bool has_texts = false;
  EdgeTexts texts;
  std::vector<std::pair<std::size_t, std::size_t>> text_marks;

  // The user's entries by toneless key as the lane's last walk filed them, with the entries they were filed from:
  // a walk whose entries are the same in the same order files them the same.
  std::uint8_t entries_family = 0;
  bool has_entries = false;
  std::uint64_t filing = 0;  // which filing of the memo these are
  std::vector<lexicon::CustomEntry> custom_entries;
  std::vector<lexicon::LearnedEntry> learned_entries;
  EntryMap custom_by_key;
  EntryMap learned_by_key;

  // The lattice of the last walk, what became of each of its edges (in edge order), and what it read: the clock,
  // the khinsiann setting, the stored rows and the context (the user's entries are the lane's filing, which it
  // was built with).
  WalkedKeys states_keys;
  std::uint64_t states_keys_take = 0;  // which walk left them (`takes`)
  std::uint64_t takes = 0;             // walks that left keys here
  bool has_states = false;
  std::vector<State> states;
  std::vector<EdgeTrace> traces;
  std::vector<Rescore> rescores;
  std::int64_t now_ms = 0;
  bool khinsiann = false;
  ranking::score::FrequencyMap frequency;
  ranking::context::ContextRanks context;
  // Room for a lattice and its traces, kept empty between walks: a long buffer's lattice takes a block of memory
  // the system would otherwise hand out afresh, page by page, on every walk.
  std::vector<State> spare_states;
  std::vector<EdgeTrace> spare_traces;
  std::vector<std::vector<std::size_t>> spare_at;
  KnownStretches stretches;
};

namespace {

// The shadow position up to which the two keys agree for every edge ending there: the same text, buffer
// offsets, barriers with their hyphens, one-syllable segments and edges. 0 when nothing can be taken up.
std::size_t unchanged_up_to(const WalkedKeys& was, const ContinuousKeys& keys, std::uint8_t family,
                            std::uint32_t filter_mask) {
  if (was.family != family || was.filter_mask != filter_mask) return 0;
  const auto lower_to = [](std::size_t& p, std::size_t position) { p = std::min(p, position == 0 ? 0 : position - 1); };
  std::size_t p = static_cast<std::size_t>(
      std::mismatch(was.text.begin(), was.text.end(), keys.text.begin(), keys.text.end()).first - was.text.begin());
  for (std::size_t i = 0; i <= p; ++i) {
    if (i >= was.offsets.size() || i >= keys.offsets.size() || was.offsets[i] != keys.offsets[i]) {
      lower_to(p, i);
      break;
    }
  }
  // Lists ordered by the position they bear on (an edge ending there or later): the first difference at or
  // before p bounds p. A list out of order takes nothing up.
  const auto agree = [&](const auto& a, const auto& b, auto position_of) {
    const auto ordered = [&](const auto& list) {
      return std::is_sorted(list.begin(), list.end(),
                            [&](const auto& x, const auto& y) { return position_of(x) < position_of(y); });
    };
    if (!ordered(a) || !ordered(b)) {
      p = 0;
      return;
    }
    for (std::size_t i = 0;; ++i) {
      const bool in_a = i < a.size() && position_of(a[i]) <= p;
      const bool in_b = i < b.size() && position_of(b[i]) <= p;
      if (!in_a && !in_b) return;
      if (in_a && in_b && a[i] == b[i]) continue;
      std::size_t first = std::numeric_limits<std::size_t>::max();
      if (in_a) first = position_of(a[i]);
      if (in_b) first = std::min(first, position_of(b[i]));
      lower_to(p, first);
      return;
    }
  };
  agree(was.barriers, keys.barriers, [](std::size_t b) { return b; });
  agree(was.hyphen_barriers, keys.hyphen_barriers, [](const auto& h) { return h.first; });
  agree(was.syllable_segments, keys.syllable_segments, [](const auto& s) { return s.second; });
  agree(was.skips, keys.skips, [](const auto& s) { return s.second; });
  // The edges ending by p must be the same set; both lists are in (start, end) order.
  std::size_t first_odd_end = std::numeric_limits<std::size_t>::max();
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    while (i < was.edges.size() && was.edges[i].second > p) ++i;
    while (j < keys.edges.size() && keys.edges[j].second > p) ++j;
    if (i == was.edges.size() && j == keys.edges.size()) break;
    if (j == keys.edges.size() || (i < was.edges.size() && was.edges[i] < keys.edges[j])) {
      first_odd_end = std::min(first_odd_end, was.edges[i++].second);
    } else if (i == was.edges.size() || keys.edges[j] < was.edges[i]) {
      first_odd_end = std::min(first_odd_end, keys.edges[j++].second);
    } else {
      ++i;
      ++j;
    }
  }
  if (first_odd_end != std::numeric_limits<std::size_t>::max()) lower_to(p, first_odd_end);
  return p;
}

// Adds the keys under which the two tables differ (a key in one only, or other rows under it) to `changed`.
template <class V>
void changed_display_keys(const ranking::ByDisplay<V>& was, const ranking::ByDisplay<V>& now,
                          std::vector<KeySignature>& changed) {
  for (const auto& [key, rows] : was) {
    const auto it = now.find(key);
    if (it == now.end() || it->second != rows) changed.push_back(KeySignature::of(key));
  }
  for (const auto& [key, rows] : now) {
    if (!was.contains(key)) changed.push_back(KeySignature::of(key));
  }
}

// Adds the keys under which two filings of the user's entries file other entries (in order) to `changed`.
template <class Entry>
void changed_entry_keys(const EntryMap& was, std::span<const Entry> was_entries, const EntryMap& now,
                        std::span<const Entry> now_entries, std::vector<KeySignature>& changed) {
  const auto same = [&](const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](std::size_t i, std::size_t j) { return was_entries[i] == now_entries[j]; });
  };
  for (const auto& [key, indices] : was) {
    const auto it = now.find(key);
    if (it == now.end() || !same(indices, it->second)) changed.push_back(KeySignature::of(key));
  }
  for (const auto& [key, indices] : now) {
    if (!was.contains(key)) changed.push_back(KeySignature::of(key));
  }
}

}  // namespace

double user_floor(double p, double t0) {
  double ratio = (p + 2000.0) / t0;
  ratio = std::isnan(ratio) ? 1.0 : std::min(1.0, ratio);
  double rounded = std::nearbyint(-1000.0 * std::log(ratio));  // default rounding: half to even
  if (std::isnan(rounded)) rounded = 0;
  rounded = std::clamp(rounded, 0.0, 65535.0);
  return static_cast<double>(static_cast<std::uint16_t>(rounded)) / 1000.0;
}

std::optional<EdgeKey> edge_lookup(const ContinuousKeys& keys, std::size_t start, std::size_t end, std::uint8_t family) {
  if (end <= start || end > keys.text.size() || !text::is_char_boundary(keys.text, start) ||
      !text::is_char_boundary(keys.text, end)) {
    return std::nullopt;
  }
  std::string toneless = shadow::strip_tones_for_mode(std::string_view(keys.text).substr(start, end - start), family);
  if (toneless.empty()) return std::nullopt;
  auto key = shadow::keys::span_key(keys.text, start, end, family, keys.barriers, keys.hyphen_barriers,
                                    keys.syllable_segments, &toneless);
  if (!key) return std::nullopt;
  return EdgeKey{std::move(toneless), std::move(*key), static_cast<std::uint32_t>(keys.offsets[start]),
                 static_cast<std::uint32_t>(keys.offsets[end])};
}

std::vector<std::string> edge_toneless_bodies(const ContinuousKeys& keys, std::uint8_t family) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;  // a long buffer has hundreds of distinct texts
  for (const auto& [start, end] : keys.edges) {
    auto found = edge_lookup(keys, start, end, family);
    if (!found) continue;
    if (seen.insert(found->toneless).second) out.push_back(std::move(found->toneless));
  }
  return out;
}

std::string segment_text(std::uint8_t family, std::string_view buffer, const shadow::OffsetMap& offsets,
                         std::size_t start, std::size_t end, const EdgeChoice& choice, std::string_view fallback) {
  if (choice.hanji) return *choice.hanji;
  if (family == phonetics::kModePoj) return recase::recase_tl_as_poj_display(fallback);
  if (family == phonetics::kModeTps) {
    if (start >= offsets.size() || end >= offsets.size()) return std::string(fallback);
    const std::size_t a = offsets[start];
    const std::size_t b = offsets[end];
    if (a > b || b > buffer.size() || !text::is_char_boundary(buffer, a) || !text::is_char_boundary(buffer, b)) {
      return std::string(fallback);
    }
    return std::string(buffer.substr(a, b - a));
  }
  return std::string(fallback);
}

bool EdgeMemo::TextIndex::contains(const std::vector<std::string>& items, std::string_view text) const {
  return places_
      .find(std::hash<std::string_view>{}(text), [&](std::uint32_t place) { return items[place] == text; })
      .has_value();
}

bool EdgeMemo::TextIndex::add(std::vector<std::string>& items, std::string_view text) {
  if (!places_.insert(std::hash<std::string_view>{}(text), [&](std::uint32_t place) { return items[place] == text; })) {
    return false;
  }
  items.emplace_back(text);
  return true;
}

void EdgeMemo::TextIndex::truncate(std::vector<std::string>& items, std::size_t n) {
  if (n >= items.size()) return;
  places_.truncate(n);
  items.resize(n);
}

EdgeMemo::Facts* EdgeMemo::find(std::string_view key) { return facts_.find(key); }

EdgeMemo::Facts& EdgeMemo::remember(std::string key, Facts facts) {
  return facts_.insert_or_assign(std::move(key), std::move(facts));
}

const std::optional<std::string>& EdgeMemo::toneless_key(std::string_view reading, std::uint8_t mode,
                                                        lexicon::continuous::forms::SyllableForms& forms) {
  toneless_probe_.assign(1, static_cast<char>(mode));
  toneless_probe_.append(reading);
  return toneless_keys_.find_or_add(toneless_probe_,
                                    [&] { return shadow::keys::custom_toneless_key(reading, mode, forms); });
}

const EdgeMemo::CustomForms& EdgeMemo::custom_forms(std::string_view roman, std::uint8_t mode) {
  toneless_probe_.assign(1, static_cast<char>(mode));
  toneless_probe_.append(roman);
  return custom_forms_.find_or_add(toneless_probe_, [&] {
    return CustomForms{lexicon::continuous::TonePin::custom_reading(roman, mode),
                       candidate::custom_entry_canonical_tl(roman, mode)};
  });
}

namespace {

// The memo's facts of an edge, learnt now when it has none. Valid until the memo next learns an edge.
EdgeMemo::Facts& facts_of(const ContinuousKeys& keys, std::size_t start, std::size_t end, const ContinuousFetchCtx& ctx,
                          EdgeMemo& memo, std::string& memo_key) {
  edge_memo_key(keys, start, end, ctx.input_mode, ctx.filter_mask, memo_key);
  if (EdgeMemo::Facts* facts = memo.find(memo_key)) return *facts;
  return memo.remember(memo_key, edge_facts(keys, start, end, ctx.input_mode, ctx, &memo.unmatched_prefixes()));
}

// The texts an edge's records give as candidates (a record's Han form, else its reading), worked out once.
const std::vector<std::string>& words_of(EdgeMemo::Facts& facts) {
  if (!facts.words) {
    std::vector<std::string> words;
    words.reserve(facts.records.size());
    for (const lexicon::continuous::AdmittedRecord& admitted : facts.records) {
      words.push_back(admitted.record.hanji ? *admitted.record.hanji : admitted.record.roman);
    }
    facts.words = std::move(words);
  }
  return *facts.words;
}

}  // namespace

std::vector<std::string> edge_toneless_bodies(const ContinuousKeys& keys, const ContinuousFetchCtx& ctx,
                                              EdgeMemo& memo) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::string memo_key;
  for (const auto& [start, end] : keys.edges) {
    const EdgeMemo::Facts& facts = facts_of(keys, start, end, ctx, memo, memo_key);
    if (facts.edge && seen.insert(facts.edge->toneless).second) out.push_back(facts.edge->toneless);
  }
  return out;
}

void edge_words(const ContinuousKeys& keys, std::size_t start, std::size_t end, const ContinuousFetchCtx& ctx,
                EdgeMemo& memo, std::vector<std::string>& out) {
  std::string memo_key;
  EdgeMemo::Facts* facts = &facts_of(keys, start, end, ctx, memo, memo_key);
  if (!facts->edge) return;
  const auto& words = words_of(*facts);
  out.insert(out.end(), words.begin(), words.end());
}

const EdgeMemo::EdgeTexts& edge_bodies_and_words(const ContinuousKeys& keys, const ContinuousFetchCtx& ctx,
                                                 EdgeMemo& memo, EdgeMemo::Lane lane) {
  const std::uint8_t family = ctx.input_mode;
  auto& kept = memo.trails_[static_cast<std::size_t>(lane)];
  if (!kept) kept = std::make_shared<EdgeMemo::Trails>();
  EdgeMemo::Trails& trails = *kept;
  EdgeMemo::EdgeTexts& texts = trails.texts;

  // The edges of the last call that come first here too, with the same keys, leave the lists as they did then.
  std::size_t first = 0;
  if (trails.has_texts) {
    const std::size_t same_to = unchanged_up_to(trails.texts_keys, keys, family, ctx.filter_mask);
    const auto& was = trails.texts_keys.edges;
    while (first < keys.edges.size() && first < was.size() && keys.edges[first] == was[first] &&
           keys.edges[first].second <= same_to) {
      ++first;
    }
  } else {
    texts = {};
    trails.text_marks.clear();
  }
  const auto [body_mark, word_mark] =
      first == 0 ? std::pair<std::size_t, std::size_t>{0, 0} : trails.text_marks[first - 1];
  texts.body_index.truncate(texts.bodies, body_mark);
  texts.word_index.truncate(texts.words, word_mark);
  trails.text_marks.resize(first);
  trails.has_texts = false;

  const std::uint64_t generation = memo.generation();
  std::size_t facts_to = 0;  // edges ending by here are found where the lane's last walk left their facts
  if (trails.has_facts && trails.generation == generation) {
    facts_to = unchanged_up_to(trails.facts_keys, keys, family, ctx.filter_mask);
  }
  std::string memo_key;
  std::size_t trail_at = 0;
  for (std::size_t i = first; i < keys.edges.size(); ++i) {
    const auto [start, end] = keys.edges[i];
    EdgeMemo::Facts* facts = nullptr;
    // A fact learnt in this pass may start a generation, after which the trail's facts are gone.
    if (end <= facts_to && memo.generation() == generation) {
      const auto& trail = trails.facts;
      const shadow::lattice::Edge edge{start, end};
      if (trail_at == 0) {
        trail_at = static_cast<std::size_t>(
            std::lower_bound(trail.begin(), trail.end(), edge, [](const auto& t, const auto& e) { return t.first < e; }) -
            trail.begin());
      }
      while (trail_at < trail.size() && trail[trail_at].first < edge) ++trail_at;
      if (trail_at < trail.size() && trail[trail_at].first == edge) facts = trail[trail_at].second;
    }
    if (!facts) facts = &facts_of(keys, start, end, ctx, memo, memo_key);
    if (facts->edge) {
      texts.body_index.add(texts.bodies, facts->edge->toneless);
      for (const std::string& w : words_of(*facts)) texts.word_index.add(texts.words, w);
    }
    trails.text_marks.emplace_back(texts.bodies.size(), texts.words.size());
  }
  trails.texts_keys.take(keys, family, ctx.filter_mask);
  trails.has_texts = true;
  return texts;
}

std::optional<WalkResult> walk_buffer(const ContinuousKeys& keys, const SyllableLookup& inventory,
                                      const ContinuousFetchCtx& ctx, EdgeMemo* memo, EdgeMemo::Lane lane,
                                      bool leave_lattice) {
  const std::uint8_t family = ctx.input_mode;
  const std::size_t n = keys.text.size();
  if (n == 0) return std::nullopt;

  EdgeMemo::Trails* trails = nullptr;
  if (memo) {
    auto& kept = memo->trails_[static_cast<std::size_t>(lane)];
    if (!kept) kept = std::make_shared<EdgeMemo::Trails>();
    trails = kept.get();
  }
  // A walk that leaves the lane as it found it takes its lattice up only under the entries that lattice was filed
  // with; else it walks on its own.
  if (trails && !leave_lattice &&
      !(trails->has_entries && trails->entries_family == family &&
        std::ranges::equal(trails->custom_entries, ctx.custom) &&
        std::ranges::equal(trails->learned_entries, ctx.learned))) {
    trails = nullptr;
  }
  // What only the lattice left for the next walk needs is recorded by a walk that leaves one.
  const bool leaves = trails && leave_lattice;

  // 1. The user's entries by toneless key, as the lane's last walk filed them when their readings are the same.
  // The keys filed otherwise than for the last lattice are noted: the edges under them may have other entries.
  std::vector<KeySignature> changed_keys;
  const auto toneless_key = [&](std::string_view reading) {
    return memo ? memo->toneless_key(reading, family, ctx.forms()) : shadow::keys::custom_toneless_key(reading, family);
  };
  const auto file_entries = [&](EntryMap& custom_by_key, EntryMap& learned_by_key) {
    for (std::size_t i = 0; i < ctx.custom.size(); ++i) {
      if (auto key = toneless_key(ctx.custom[i].roman)) file_entry(custom_by_key, *key, i);
    }
    for (std::size_t i = 0; i < ctx.learned.size(); ++i) {
      const std::string& reading = ctx.learned[i].canonical_tl;
      const std::string keyed = family == phonetics::kModePoj
                                    ? phonetics::display_rewrite::rewrite_display(reading, true, false, false)
                                    : reading;
      if (auto key = toneless_key(keyed)) file_entry(learned_by_key, *key, i);
    }
  };
  EntryMap own_custom_by_key;
  EntryMap own_learned_by_key;
  const EntryMap* custom_by_key_ptr = &own_custom_by_key;
  const EntryMap* learned_by_key_ptr = &own_learned_by_key;
  bool states_usable = false;  // the kept lattice was built under the filing the lane had until now
  if (trails) {
    states_usable = trails->has_states && trails->has_entries && trails->entries_family == family;
    if (leave_lattice) trails->has_states = false;  // taken up now, or of no use
    const bool same_entries = trails->has_entries && trails->entries_family == family &&
                              std::ranges::equal(trails->custom_entries, ctx.custom) &&
                              std::ranges::equal(trails->learned_entries, ctx.learned);
    if (!same_entries) {
      file_entries(own_custom_by_key, own_learned_by_key);
      if (states_usable) {
        changed_entry_keys<lexicon::CustomEntry>(trails->custom_by_key, trails->custom_entries, own_custom_by_key,
                                                 ctx.custom, changed_keys);
        changed_entry_keys<lexicon::LearnedEntry>(trails->learned_by_key, trails->learned_entries,
                                                  own_learned_by_key, ctx.learned, changed_keys);
      }
      trails->has_entries = false;
      trails->custom_by_key = std::move(own_custom_by_key);
      trails->learned_by_key = std::move(own_learned_by_key);
      own_custom_by_key.clear();
      own_learned_by_key.clear();
      trails->custom_entries.assign(ctx.custom.begin(), ctx.custom.end());
      trails->learned_entries.assign(ctx.learned.begin(), ctx.learned.end());
      trails->entries_family = family;
      trails->has_entries = true;
      trails->filing = ++memo->filings_;
    }
    custom_by_key_ptr = &trails->custom_by_key;
    learned_by_key_ptr = &trails->learned_by_key;
  } else {
    file_entries(own_custom_by_key, own_learned_by_key);
  }
  const EntryMap& custom_by_key = *custom_by_key_ptr;
  const EntryMap& learned_by_key = *learned_by_key_ptr;

  // 2. The model's constants.
  const auto* reader = ctx.reader;
  const double floor = reader ? user_floor(reader->alpha(), reader->model_total()) : 0.0;
  const double discount = reader ? reader->discount() : 0.0;

  // 3. The lattice. An edge of the last walk over the same beginning keeps its word unless something it read
  // changed: a stored row or context under one of its keys or its user's entries' keys, a user's entry filed under
  // its key, or the khinsiann setting when user's entries are among its contenders (they alone depend on it).
  // When the clock moved, the scores of contenders the user has used are reckoned again, and it keeps its word
  // while the same one wins. Its cost is then reckoned again from its predecessors, and up to the first edge whose
  // word or cost may have changed the states are taken up as they are.
  std::vector<State> states;
  std::vector<EdgeTrace> traces;
  std::vector<Rescore> rescores;
  std::vector<State> old_states;
  std::vector<EdgeTrace> old_traces;
  std::vector<Rescore> old_rescores;
  if (leaves) {
    states.swap(trails->spare_states);
    states.clear();
    traces.swap(trails->spare_traces);
    traces.clear();
  }
  states.push_back(State{});
  // The states ending at each position; the lists keep their room from walk to walk.
  std::vector<std::vector<std::size_t>> at;
  if (leaves) at.swap(trails->spare_at);
  for (auto& list : at) list.clear();
  at.resize(n + 1);
  at[0].push_back(0);

  const std::uint64_t generation = memo ? memo->generation() : 0;
  std::size_t facts_to = 0;  // edges ending by here take their facts from the last walk's
  bool facts_compared = false;
  if (trails && trails->has_facts && trails->generation == generation) {
    facts_to = unchanged_up_to(trails->facts_keys, keys, family, ctx.filter_mask);
    facts_compared = true;
  }
  std::size_t same_to = 0;  // edges ending by here are the last lattice's edges
  if (states_usable && trails->traces.size() == trails->states_keys.edges.size()) {
    // Keys the last walk left for both trails are one copy twice: compared once.
    const bool one_copy = facts_compared && trails->facts_keys_take == trails->states_keys_take;
    same_to = std::min(one_copy ? facts_to : unchanged_up_to(trails->states_keys, keys, family, ctx.filter_mask), n);
  }
  const bool clock_moved = trails && trails->now_ms != ctx.now_ms;
  bool rows_same = true;  // the stored rows and context the last lattice read are these
  if (same_to > 0) {
    const std::size_t before = changed_keys.size();
    changed_display_keys(trails->frequency.by_display, ctx.frequencies->by_display, changed_keys);
    changed_display_keys(trails->context.by_display, ctx.context_ranks->by_display, changed_keys);
    rows_same = changed_keys.size() == before;
    if (leave_lattice) {
      old_states.swap(trails->states);
      old_traces.swap(trails->traces);
      old_rescores.swap(trails->rescores);
    } else {
      old_states = trails->states;
      old_traces = trails->traces;
      old_rescores = trails->rescores;
    }
  }
  const bool khinsiann_moved = trails && trails->khinsiann != ctx.khinsiann;
  const auto changed = [&](const EdgeTrace& trace) {
    if (trace.user_entries && khinsiann_moved) return true;
    return std::any_of(changed_keys.begin(), changed_keys.end(),
                       [&](const KeySignature& key) { return trace.read.may_hold(key); });
  };
  std::size_t kept_to = 0;  // edges ending by here have the states of the last lattice, costs and all
  std::vector<bool> old_changed;
  std::vector<bool> old_rescored;  // unchanged but for the clock: its contenders' scores are reckoned again
  if (same_to > 0) {
    const auto& old_edges = trails->states_keys.edges;
    std::size_t first_changed_end = same_to + 1;
    old_changed.assign(old_edges.size(), false);
    old_rescored.assign(old_edges.size(), false);
    for (std::size_t i = 0; i < old_edges.size(); ++i) {
      const EdgeTrace& trace = old_traces[i];
      if (old_edges[i].second > same_to || trace.kind == EdgeTrace::Kind::Never) continue;
      const bool walked = trace.kind == EdgeTrace::Kind::Walked;
      if ((walked && trace.state >= old_states.size()) ||
          (trace.rescore != EdgeTrace::kNoRescore && trace.rescore >= old_rescores.size())) {
        same_to = 0;  // never expected: walk afresh rather than trust a lattice that does not hold together
        break;
      }
      if (trace.kind == EdgeTrace::Kind::Unreached) continue;
      if (changed(trace)) {
        old_changed[i] = true;
      } else if (trace.moves_with_clock && clock_moved) {
        // A walked edge keeps the contenders to reckon; any other is looked at again.
        old_rescored[i] = walked && trace.rescore != EdgeTrace::kNoRescore;
        old_changed[i] = !old_rescored[i];
      } else {
        continue;
      }
      first_changed_end = std::min(first_changed_end, old_edges[i].second);
    }
    kept_to = same_to == 0 ? 0 : std::min(same_to, first_changed_end - 1);
  }
  constexpr std::size_t kDropped = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> renumbered;
  if (same_to > 0) {
    renumbered.assign(old_states.size(), kDropped);
    renumbered[0] = 0;
  }
  if (states.capacity() < keys.edges.size() + 1) states.reserve((keys.edges.size() + 1) * 3 / 2);
  traces.reserve(keys.edges.size());
  std::vector<std::pair<shadow::lattice::Edge, EdgeMemo::Facts*>> walked_facts;
  if (leaves) walked_facts.reserve(keys.edges.size());
  std::size_t trail_at = 0;
  std::size_t old_at = 0;

  const std::string_view prefix = syllabifier::family_prefix(family);
  UnmatchedReader unmatched(keys, inventory, family, trails ? &trails->stretches : nullptr);
  std::string lookup_key;
  std::vector<RawCandidate> candidates;
  std::vector<Contender> contenders;
  std::vector<Rescore::Moving> moving;  // the contenders whose scores move with the clock

  // 7. Cost from each predecessor; 9. the best one. What depends on the edge alone is in its terms: the
  // predecessors differ only in their context.
  const auto cheapest = [&](const EdgeChoice& choice, const EdgeTerms& t, std::size_t start) {
    std::optional<std::size_t> best;
    double best_total = 0;
    for (const std::size_t s : at[start]) {
      const State& from = states[s];
      double total = 0;
      if (!choice.has_word) {
        total = from.cost + t.n_chars * kUnmatchedSpanPenalty;
      } else {
        double c0 = t.w;
        if (choice.record_id != 0 && from.context && reader) {
          const double c = reader->pair_count(*from.context, choice.record_id);
          const double total_count = from.context->total;
          const double k = from.context->count;
          const double p = nan_max(c - discount, 0.0) / total_count + (k * discount / total_count) * t.unseen_share;
          c0 = nan_max(-std::log(p) - t.w, 0.0) + t.w;
        }
        const double c1 = choice.has_user_entry ? nan_min(c0, floor) : c0;
        const double c2 = choice.syllable_count >= 2 ? nan_min(c1, t.user_cap) : c1;
        const double edge_cost = c2 / t.chars_scale * t.syllables_scale - t.user_bonus;
        total = from.cost + edge_cost;
      }
      if (!best || total < best_total || (total == best_total && from.cost < states[*best].cost)) {
        best = s;
        best_total = total;
      }
    }
    return std::pair{best, best_total};
  };
  // Letters no syllable covers, shown as typed: the cost of an unmatched span from the cheapest predecessor.
  const auto cheapest_unmatched = [&](const EdgeChoice& choice, std::size_t start) {
    const double penalty = static_cast<double>(std::max<std::uint64_t>(1, choice.chars)) * kUnmatchedSpanPenalty;
    std::optional<std::size_t> best;
    for (const std::size_t s : at[start]) {
      if (!best || states[s].cost < states[*best].cost) best = s;
    }
    return std::pair{best, states[*best].cost + penalty};
  };
  const auto push_state = [&](State&& next, EdgeTrace& trace) {
    trace.kind = EdgeTrace::Kind::Walked;
    trace.state = static_cast<std::uint32_t>(states.size());
    const std::size_t end = next.end;
    states.push_back(std::move(next));
    at[end].push_back(states.size() - 1);
  };

  // 4. Every edge once, in order.
  std::string memo_key;
  EdgeMemo::Facts fresh;
  for (const auto& [start, end] : keys.edges) {
    const shadow::lattice::Edge this_edge{start, end};
    EdgeTrace& trace = traces.emplace_back();
    EdgeMemo::Facts* facts = nullptr;
    if (end <= facts_to && memo->generation() == generation) {
      const auto& trail = trails->facts;
      while (trail_at < trail.size() && trail[trail_at].first < this_edge) ++trail_at;
      if (trail_at < trail.size() && trail[trail_at].first == this_edge) facts = trail[trail_at].second;
    }
    // The same edge in the last lattice, when it is one of those.
    std::optional<std::size_t> old;
    if (end <= same_to) {
      const auto& old_edges = trails->states_keys.edges;
      while (old_at < old_edges.size() && old_edges[old_at] < this_edge) ++old_at;
      if (old_at < old_edges.size() && old_edges[old_at] == this_edge) old = old_at;
    }
    if (old) {
      const EdgeTrace& was = old_traces[*old];
      const bool reached = start <= n && !at[start].empty();
      const bool walked = was.kind == EdgeTrace::Kind::Walked;
      // Its contenders go with it to the next walk.
      const auto take_trace = [&] {
        trace = was;
        if (was.rescore != EdgeTrace::kNoRescore) {
          trace.rescore = static_cast<std::uint32_t>(rescores.size());
          rescores.push_back(std::move(old_rescores[was.rescore]));
        }
      };
      // Taken up: as it was by kept_to; else with its word kept (the same contender winning, when the clock moved)
      // and its cost reckoned again.
      bool taken = false;
      if (was.kind == EdgeTrace::Kind::Never) {
        trace = was;
        taken = true;
      } else if (end <= kept_to) {
        take_trace();
        if (walked) {
          State& state = old_states[was.state];
          if (!state.predecessor || renumbered[*state.predecessor] == kDropped) {
            same_to = kept_to = 0;  // never expected: what remains is walked afresh
          } else {
            state.predecessor = renumbered[*state.predecessor];
            renumbered[was.state] = states.size();
            push_state(std::move(state), trace);
          }
        }
        taken = same_to > 0;
      } else if (!old_changed[*old] && was.kind != EdgeTrace::Kind::Unreached && reached &&
                 (!old_rescored[*old] || old_rescores[was.rescore].at(ctx.now_ms))) {
        take_trace();
        if (walked) {
          State& state = old_states[was.state];
          if (old_rescored[*old]) {
            const Rescore& kept = rescores[trace.rescore];
            state.choice->user_boost = kept.contenders[kept.winner].user_score;
            state.terms = terms_of(*state.choice, floor);
          }
          const auto [best, total] = state.unmatched_step ? cheapest_unmatched(*state.choice, start)
                                                          : cheapest(*state.choice, state.terms, start);
          state.predecessor = best;
          state.cost = total;
          renumbered[was.state] = states.size();
          push_state(std::move(state), trace);
        }
        taken = true;
      }
      if (taken) {
        if (facts && leaves) walked_facts.emplace_back(this_edge, facts);
        continue;
      }
      trace = EdgeTrace{};
    }
    if (start > n || end > n) continue;
    if (at[start].empty()) {
      trace.kind = EdgeTrace::Kind::Unreached;
      continue;
    }
    if (end <= start || !text::is_char_boundary(keys.text, start) || !text::is_char_boundary(keys.text, end)) continue;
    if (facts) {
      // Found by position: the same edge of the same keys as in the last walk.
    } else if (memo) {
      edge_memo_key(keys, start, end, family, ctx.filter_mask, memo_key);
      facts = memo->find(memo_key);
      if (!facts) facts = &memo->remember(memo_key, edge_facts(keys, start, end, family, ctx, &memo->unmatched_prefixes()));
    } else {
      fresh = edge_facts(keys, start, end, family, ctx);
      facts = &fresh;
    }
    if (leaves) walked_facts.emplace_back(this_edge, facts);
    const bool skip = !keys.skips.empty() && std::binary_search(keys.skips.begin(), keys.skips.end(), this_edge);
    if (!facts->edge) {
      if (!skip) continue;
      EdgeChoice choice;
      choice.roman = keys.text.substr(start, end - start);
      choice.chars = text::char_count(choice.roman);
      choice.syllable_count = 1;
      State next;
      std::tie(next.predecessor, next.cost) = cheapest_unmatched(choice, start);
      next.start = start;
      next.end = end;
      next.unmatched_step = true;
      next.choice = std::move(choice);
      push_state(std::move(next), trace);
      continue;
    }
    const EdgeKey* edge = &*facts->edge;
    const auto& pin = edge->span_key.pin;
    const lexicon::continuous::Span span{static_cast<std::uint32_t>(keys.offsets[start]),
                                         static_cast<std::uint32_t>(keys.offsets[end])};
    if (leaves) {
      // The keys of the user's rows this edge reads, for the next walk to test its changes against.
      if (!facts->read_keys) {
        KeySignature read = KeySignature::of(std::string(prefix).append(edge->toneless));
        for (const lexicon::continuous::AdmittedRecord& a : facts->records) {
          const auto& r = a.record;
          read.add(KeySignature::of(
              lexicon::continuous::forms::learning_hanji_key(r.hanji ? std::string_view(*r.hanji) : r.roman)));
        }
        facts->read_keys = read.kept();
      }
      trace.read = KeySignature(*facts->read_keys);
    }

    // The user's entries the pin admits; the memo keeps them for the lane while its entries stay filed the same.
    EdgeMemo::Facts::Admitted own_admitted;
    EdgeMemo::Facts::Admitted* admitted = &own_admitted;
    if (trails && facts != &fresh) admitted = &facts->admitted[static_cast<std::size_t>(lane)];
    if (!trails || admitted->filing != trails->filing) {
      // Most walks have no user entries at all: no key to spell.
      const std::vector<std::size_t>* custom_list = nullptr;
      const std::vector<std::size_t>* learned_list = nullptr;
      if (!custom_by_key.empty() || !learned_by_key.empty()) {
        lookup_key.assign(prefix).append(edge->toneless);
        if (const auto it = custom_by_key.find(lookup_key); it != custom_by_key.end()) custom_list = &it->second;
        if (const auto it = learned_by_key.find(lookup_key); it != learned_by_key.end()) learned_list = &it->second;
      }
      const auto custom_reading = [&](std::size_t i) -> const std::string& { return ctx.custom[i].roman; };
      const auto learned_reading = [&](std::size_t i) -> const std::string& { return ctx.learned[i].canonical_tl; };
      const auto same_readings = [](const std::vector<std::string>& seen, const std::vector<std::size_t>* list,
                                    const auto& reading) {
        if (seen.size() != (list ? list->size() : 0)) return false;
        for (std::size_t k = 0; k < seen.size(); ++k) {
          if (seen[k] != reading((*list)[k])) return false;
        }
        return true;
      };
      if (!trails || admitted->filing == 0 || !same_readings(admitted->custom_readings, custom_list, custom_reading) ||
          !same_readings(admitted->learned_readings, learned_list, learned_reading)) {
        admitted->custom_readings.clear();
        admitted->custom_places.clear();
        for (std::size_t k = 0; custom_list && k < custom_list->size(); ++k) {
          const std::size_t i = (*custom_list)[k];
          bool admits = pin.is_off();
          if (!admits && !memo) {
            admits = pin.admits_custom(ctx.custom[i].roman, family, ctx.forms());
          } else if (!admits) {
            admits = pin.admits(std::nullopt, memo->custom_forms(ctx.custom[i].roman, family).pin_reading, ctx.forms());
          }
          admitted->custom_readings.push_back(ctx.custom[i].roman);
          if (admits) admitted->custom_places.push_back(static_cast<std::uint32_t>(k));
        }
        admitted->learned_readings.clear();
        admitted->learned_places.clear();
        for (std::size_t k = 0; learned_list && k < learned_list->size(); ++k) {
          const std::size_t i = (*learned_list)[k];
          admitted->learned_readings.push_back(ctx.learned[i].canonical_tl);
          if (pin.admits(std::nullopt, ctx.learned[i].canonical_tl, ctx.forms())) {
            admitted->learned_places.push_back(static_cast<std::uint32_t>(k));
          }
        }
      }
      admitted->custom.clear();
      for (const std::uint32_t k : admitted->custom_places) {
        admitted->custom.push_back(static_cast<std::uint32_t>((*custom_list)[k]));
      }
      admitted->learned.clear();
      for (const std::uint32_t k : admitted->learned_places) {
        admitted->learned.push_back(static_cast<std::uint32_t>((*learned_list)[k]));
      }
      if (trails) admitted->filing = trails->filing;
    }
    const std::vector<std::uint32_t>& admitted_custom = admitted->custom;
    const std::vector<std::uint32_t>& admitted_learned = admitted->learned;
    trace.user_entries = !admitted_custom.empty() || !admitted_learned.empty();

    // The user's entries become candidates; with a custom entry among them the duplicates go first, over the
    // dictionary's candidates too, so then every word is made a candidate.
    candidates.clear();
    contenders.clear();
    moving.clear();
    const std::uint16_t least_cost = facts->least_cost;
    if (!admitted_custom.empty()) {
      for (const lexicon::continuous::AdmittedRecord& admitted : facts->records) {
        candidates.push_back(exact::admitted_candidate(admitted, ctx, span));
      }
    } else {
      ranking::score::FrequencyData row;
      for (const lexicon::continuous::AdmittedRecord& admitted : facts->records) {
        contenders.push_back(contender_of(admitted, span, ctx, row));
        if (contenders.back().moves_with_clock) {
          moving.push_back({static_cast<std::uint32_t>(contenders.size() - 1), false, row});
        }
      }
    }
    for (const std::uint32_t i : admitted_custom) {
      if (memo) {
        candidates.push_back(candidate::custom_entry_to_candidate(
            ctx.custom[i], memo->custom_forms(ctx.custom[i].roman, family).canonical_tl, span.first, span.second,
            *ctx.frequencies, ctx.now_ms, *ctx.context_ranks, 0));
      } else {
        candidates.push_back(candidate::custom_entry_to_candidate(ctx.custom[i], span.first, span.second,
                                                                  *ctx.frequencies, ctx.now_ms, *ctx.context_ranks, 0,
                                                                  family));
      }
    }
    for (const std::uint32_t i : admitted_learned) {
      candidates.push_back(candidate::learned_entry_to_candidate(ctx.learned[i], span.first, span.second,
                                                                 *ctx.frequencies, ctx.now_ms, *ctx.context_ranks, 0));
    }
    if (!admitted_custom.empty()) candidate::dedupe_by_roman_hanji_span(candidates, ctx.khinsiann);
    for (const RawCandidate& c : candidates) {
      contenders.push_back(contender_of(c));
      if (!leaves) continue;
      // What the next walk tests this one against: the rows under the candidate's display key, and its score's
      // row when that moves with the clock.
      const std::string display_key = lexicon::continuous::forms::learning_hanji_key(c.text);
      trace.read.add(KeySignature::of(display_key));
      const auto [facts_now, row] = candidate::user_facts_and_row(c.text, c.canonical_tl, c.match_kind,
                                                                  *ctx.frequencies, ctx.now_ms, *ctx.context_ranks);
      if (facts_now.moves_with_clock) {
        moving.push_back({static_cast<std::uint32_t>(contenders.size() - 1),
                          c.match_kind == ranking::sort_key::kMatchAbbreviation, row});
      }
    }
    trace.moves_with_clock = !moving.empty();

    EdgeChoice choice;
    choice.chars = text::char_count(edge->toneless);
    if (!contenders.empty()) {
      const std::size_t winner = pick_winner(contenders, span.second);
      const Contender& w = contenders[winner];
      if (leaves && !moving.empty()) {
        Rescore& kept = rescores.emplace_back();
        kept.contenders = contenders;
        for (Contender& c : kept.contenders) {
          c.record = nullptr;
          c.candidate = nullptr;
        }
        kept.moving = moving;
        kept.span_end = span.second;
        kept.winner = static_cast<std::uint32_t>(winner);
        trace.rescore = static_cast<std::uint32_t>(rescores.size() - 1);
      }
      if (w.record) {
        choice.roman = w.record->record.roman;
        choice.canonical_tl = w.record->record.roman;
        choice.hanji = w.record->record.hanji;
        choice.record_id = w.record->record.id;
      } else {
        choice.roman = w.candidate->roman;
        choice.canonical_tl = w.candidate->canonical_tl;
        choice.hanji = w.candidate->hanji;
        choice.record_id = w.candidate->record_id;
      }
      choice.user_boost = w.user_score;
      choice.is_custom = w.is_custom;
      choice.syllable_count = w.syllable_count;
      choice.cost = least_cost;
      choice.has_word = true;
      choice.has_user_entry = !admitted_custom.empty() || !admitted_learned.empty();
    } else {
      // The reading depends on the span's text alone (and in TL and POJ on its barriers), which its memo key holds.
      std::optional<std::uint8_t> syllables;
      if (memo) {
        if (!facts->unmatched) facts->unmatched = unmatched.read(start, end);
        syllables = *facts->unmatched;
      } else {
        syllables = unmatched.read(start, end);
      }
      if (!syllables && !skip) {
        trace.kind = EdgeTrace::Kind::NoWord;
        continue;
      }
      choice.roman = edge->toneless;
      choice.syllable_count = syllables ? *syllables : 1;
    }

    State next;
    next.terms = terms_of(choice, floor);
    std::tie(next.predecessor, next.cost) = cheapest(choice, next.terms, start);
    next.start = start;
    next.end = end;
    if (choice.has_word && choice.record_id != 0 && reader) next.context = reader->bigram_head(choice.record_id);
    next.choice = std::move(choice);
    push_state(std::move(next), trace);
  }

  // 10. The cheapest state at the end, then back to the root.
  std::optional<WalkResult> result;
  if (!at[n].empty()) {
    std::size_t chosen = at[n].front();
    for (const std::size_t s : at[n]) {
      if (total_order_less(states[s].cost, states[chosen].cost)) chosen = s;
    }
    result.emplace();
    result->total_cost = states[chosen].cost;
    std::size_t end_pos = n;
    for (std::optional<std::size_t> s = chosen; s && states[*s].choice; s = states[*s].predecessor) {
      result->spans.emplace_back(states[*s].start, end_pos);
      result->choices.push_back(*states[*s].choice);
      end_pos = states[*s].start;
    }
    std::reverse(result->spans.begin(), result->spans.end());
    std::reverse(result->choices.begin(), result->choices.end());
  }

  // What the next walk may take up. Facts found before the memo started again are gone.
  if (trails && !leave_lattice) unmatched.keep(trails->stretches);  // they follow the text alone
  if (leaves) {
    const std::uint64_t take = ++trails->takes;
    trails->has_facts = memo->generation() == generation;
    if (trails->has_facts) {
      trails->facts_keys.take(keys, family, ctx.filter_mask);
      trails->facts_keys_take = take;
      trails->facts = std::move(walked_facts);
      trails->generation = generation;
    }
    trails->states_keys.take(keys, family, ctx.filter_mask);
    trails->states_keys_take = take;
    trails->states.swap(states);
    trails->traces.swap(traces);
    trails->rescores = std::move(rescores);
    trails->khinsiann = ctx.khinsiann;
    if (!rows_same || same_to == 0) {
      trails->frequency = *ctx.frequencies;
      trails->context = *ctx.context_ranks;
    }
    trails->now_ms = ctx.now_ms;
    unmatched.keep(trails->stretches);
    trails->has_states = true;
    // The last lattice's memory serves the next one.
    old_states.clear();
    old_traces.clear();
    trails->spare_states = std::move(old_states.capacity() >= states.capacity() ? old_states : states);
    trails->spare_states.clear();
    trails->spare_traces = std::move(old_traces.capacity() >= traces.capacity() ? old_traces : traces);
    trails->spare_traces.clear();
    trails->spare_at = std::move(at);
  }
  return result;
}

}  // namespace palvo::composing::continuous::walk
