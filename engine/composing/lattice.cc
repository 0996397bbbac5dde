#include "engine/composing/lattice.h"

#include <algorithm>
#include <deque>

#include "engine/composing/syllabifier.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/tables.h"

namespace palvo::composing::shadow::lattice {

ShadowLattice shadow_of(std::string_view buffer, std::uint8_t mode) {
  if (is_plain_symbol_text(buffer)) {
    // Each step of the shadow leaves such a text as it is: one pass instead of four.
    ShadowLattice out;
    out.text = lookup_form(buffer);
    out.offsets.resize(buffer.size() + 1);
    for (std::size_t pos = 0; pos < buffer.size();) {
      const std::size_t end = pos + text::char_len_at(buffer, pos);
      for (std::size_t i = pos + 1; i <= end; ++i) out.offsets[i] = end;
      pos = end;
    }
    return out;
  }
  return internal::composed_shadow(buffer, mode);
}

namespace internal {

ShadowLattice composed_shadow(std::string_view buffer, std::uint8_t mode) {
  const std::string form = lookup_form(buffer);
  const CanonicalShadow canonical = canonicalize_poj_shadow(form, mode);
  SeparatorLayers layers = separator_layers(canonical.text, mode);

  ShadowLattice out;
  out.offsets.resize(layers.text.size() + 1);
  for (std::size_t i = 0; i <= layers.text.size(); ++i) {
    out.offsets[i] = canonical.offsets[layers.hyphen_offsets[layers.space_offsets[i]]];
  }
  if (mode == phonetics::kModeTps) {
    // Trailing spaces belong to the last syllable.
    const std::size_t d = layers.hyphen_offsets[layers.space_offsets[layers.text.size()]];
    const std::string_view c = canonical.text;
    if (d < c.size() && std::all_of(c.begin() + static_cast<std::ptrdiff_t>(d), c.end(), [](char ch) { return ch == ' '; })) {
      out.offsets.back() = canonical.offsets[c.size()];
    }
  }
  out.text = text::ascii_lowered(layers.text);
  out.barriers = std::move(layers.barriers);
  out.space_barriers = std::move(layers.space_barriers);
  out.hyphen_barriers = std::move(layers.hyphen_barriers);
  return out;
}

}  // namespace internal

std::vector<bool> reachable_positions(const ShadowLattice& shadow, const SyllableLookup& inventory, std::uint8_t mode) {
  syllabifier::StepCache steps(shadow.text, inventory, mode, shadow.barriers);
  std::vector<bool> reached(shadow.text.size() + 1, false);
  std::deque<std::size_t> queue{0};
  reached[0] = true;
  while (!queue.empty()) {
    const std::size_t p = queue.front();
    queue.pop_front();
    for (const std::size_t e : steps.endings(p, 1)) {
      if (reached[e]) continue;
      reached[e] = true;
      queue.push_back(e);
    }
  }
  return reached;
}

std::vector<bool> reachable_tps_positions(const ShadowLattice& shadow, const SyllableLookup& inventory,
                                          const std::vector<bool>& known, std::size_t known_to,
                                          syllabifier::StepTrail* trail) {
  syllabifier::StepCache steps(shadow.text, inventory, phonetics::kModeTps, shadow.barriers);
  if (trail) {
    steps.take_up(std::move(*trail));
    *trail = {};  // what it held is this cache's now (a fault before the end must not leave steps taken away)
  }
  std::vector<bool> reached(shadow.text.size() + 1, false);
  known_to = std::min({known_to, shadow.text.size(), known.empty() ? 0 : known.size() - 1});
  for (std::size_t p = 0; p <= known_to; ++p) reached[p] = p == 0 || known[p];
  // A step from p ends within a syllable's bytes of it: steps from further back stay below known_to.
  const std::size_t from = known_to > syllabifier::kTpsSyllableBytes ? known_to - syllabifier::kTpsSyllableBytes : 0;
  for (std::size_t p = from; p < reached.size(); ++p) {
    if (!reached[p]) continue;
    for (const std::size_t e : steps.endings(p, 1)) {
      if (e > known_to) reached[e] = true;
    }
  }
  if (trail) std::move(steps).leave(*trail);
  return reached;
}

namespace {

// Breadth first from the queued positions: every run of syllables from each position reached, with the positions
// it reaches marked and those short of the end where no syllable starts kept as dead ends.
void search_from(std::deque<std::size_t>& queue, ShadowLattice& out, syllabifier::StepCache& steps,
                 std::vector<bool>& visited, std::vector<std::size_t>& dead_ends) {
  const std::size_t n = out.text.size();
  while (!queue.empty()) {
    const std::size_t p = queue.front();
    queue.pop_front();
    const auto& ends = steps.endings(p, kMaxEdgeSyllables);
    if (ends.empty() && p < n) dead_ends.push_back(p);
    for (const std::size_t e : ends) {
      out.edges.emplace_back(p, e);
      if (!visited[e]) {
        visited[e] = true;
        queue.push_back(e);
      }
    }
  }
}

// The one-syllable segments; then in TL and POJ, when no run reaches the end, a step from each dead end over the
// letters to the next position a syllable may start from, and the runs from there (none of it when the end stays
// out of reach). Leaves the edges sorted without repeats when they were so before.
void step_over_unmatched(ShadowLattice& out, const SyllableLookup& inventory, std::uint8_t mode,
                         syllabifier::StepCache& steps, std::vector<bool>& visited,
                         std::vector<std::size_t>& dead_ends) {
  const std::size_t n = out.text.size();
  out.syllable_segments = syllabifier::one_syllable_segments(out.text, inventory, mode, out.barriers);
  if (visited[n] || (mode != phonetics::kModeTl && mode != phonetics::kModePoj)) return;
  const std::size_t plain_edges = out.edges.size();
  std::deque<std::size_t> queue;
  for (std::size_t i = 0; i < dead_ends.size(); ++i) {
    const std::size_t p = dead_ends[i];
    std::size_t q = p + 1;
    while (q < n && !steps.has_endings(q)) ++q;  // where a syllable may start, outside one-syllable segments
    if (q == n) continue;
    out.edges.emplace_back(p, q);
    out.skips.emplace_back(p, q);
    if (!visited[q]) {
      visited[q] = true;
      queue.push_back(q);
      search_from(queue, out, steps, visited, dead_ends);
    }
  }
  if (!visited[n]) {
    out.edges.resize(plain_edges);
    out.skips.clear();
    return;
  }
  std::sort(out.skips.begin(), out.skips.end());
  std::sort(out.edges.begin(), out.edges.end());
  out.edges.erase(std::unique(out.edges.begin(), out.edges.end()), out.edges.end());
}

// Every run of syllables reachable from 0 (and in TL and POJ the steps over letters no syllable covers), for a
// lattice whose shadow fields are set.
void search_edges(ShadowLattice& out, const SyllableLookup& inventory, std::uint8_t mode,
                  syllabifier::StepCache& steps) {
  const std::size_t n = out.text.size();
  std::vector<bool> visited(n + 1, false);
  std::vector<std::size_t> dead_ends;  // reached, short of the end, and no syllable starts there
  std::deque<std::size_t> queue{0};
  visited[0] = true;
  search_from(queue, out, steps, visited, dead_ends);
  std::sort(out.edges.begin(), out.edges.end());
  out.edges.erase(std::unique(out.edges.begin(), out.edges.end()), out.edges.end());
  step_over_unmatched(out, inventory, mode, steps, visited, dead_ends);
}

// The same given the edges of an earlier lattice without steps over unmatched letters, whose steps from the
// positions below `stable` are this one's: a run reads only the steps between its ends, so the edges ending by
// `stable` (and which positions up to it are reached) are the earlier ones, and only runs that end past it are
// searched. `run_bytes` bounds the bytes of a run of the most syllables an edge holds.
void extend_edges(ShadowLattice& out, const std::vector<Edge>& was, std::size_t stable, std::size_t run_bytes,
                  const SyllableLookup& inventory, std::uint8_t mode, syllabifier::StepCache& steps) {
  const std::size_t n = out.text.size();
  stable = std::min(stable, n);
  std::vector<bool> visited(n + 1, false);
  visited[0] = true;
  out.edges.reserve(was.size() + was.size() / 4);
  for (const Edge& edge : was) {
    if (edge.second > stable) continue;
    out.edges.push_back(edge);
    visited[edge.second] = true;
  }
  const std::size_t kept = out.edges.size();
  // Fewest syllables from a reached position to one past `stable` (more than the most a run holds when none is
  // that close).
  constexpr std::size_t kFar = kMaxEdgeSyllables + 1;
  const std::size_t from = stable > run_bytes ? stable - run_bytes : 0;
  std::vector<std::uint8_t> to_new(stable + 1 - from, kFar);
  for (std::size_t q = stable + 1; q-- > from;) {
    if (!visited[q]) continue;
    std::size_t fewest = kFar;
    for (const std::size_t e : steps.steps(q)) fewest = std::min(fewest, e > stable ? 1 : to_new[e - from] + std::size_t{1});
    to_new[q - from] = static_cast<std::uint8_t>(std::min(fewest, kFar));
  }
  for (std::size_t p = from; p < n; ++p) {
    if (!visited[p] || (p <= stable && to_new[p - from] > kMaxEdgeSyllables)) continue;
    for (const std::size_t e : steps.endings(p, kMaxEdgeSyllables)) {
      if (e <= stable) continue;
      out.edges.emplace_back(p, e);
      visited[e] = true;
    }
  }
  std::inplace_merge(out.edges.begin(), out.edges.begin() + static_cast<std::ptrdiff_t>(kept), out.edges.end());
  std::vector<std::size_t> dead_ends;
  if (!visited[n] && (mode == phonetics::kModeTl || mode == phonetics::kModePoj)) {
    for (std::size_t p = 0; p < n; ++p) {
      if (visited[p] && !steps.has_endings(p)) dead_ends.push_back(p);
    }
  }
  step_over_unmatched(out, inventory, mode, steps, visited, dead_ends);
}

}  // namespace

ShadowLattice build_shadow_lattice_with_barriers(std::string_view buffer, const SyllableLookup& inventory,
                                                 std::uint8_t mode, syllabifier::StepTrail* trail) {
  ShadowLattice out = shadow_of(buffer, mode);
  syllabifier::StepCache steps(out.text, inventory, mode, out.barriers);
  if (trail) steps.take_up(*trail);
  search_edges(out, inventory, mode, steps);
  if (trail) std::move(steps).leave(*trail);
  return out;
}

}  // namespace palvo::composing::shadow::lattice

namespace palvo::composing::shadow::keys {
namespace {

constexpr std::uint8_t kEnglish = 3;

bool holds_tone_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) { return text::is_tone_digit(static_cast<unsigned char>(ch)); });
}

bool holds_tps_tone_mark(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    if (text::is_tps_tone_mark(text::decode_at(s, i, &len))) return true;
    i += len;
  }
  return false;
}

// The keys of the first-word spans of lattice `t` (whose steps `steps` answers) into `out`, with their shadow ends
// in `ends`; `make_key(e)` gives the span key of [0, e). The lattice's fields then move into `out`.
template <class MakeKey>
void first_word_keys(lattice::ShadowLattice& t, syllabifier::StepCache& steps, std::uint8_t mode, ContinuousKeys& out,
                     std::vector<std::size_t>& ends, MakeKey&& make_key) {
  const std::string& s = t.text;  // already lowered
  const std::vector<std::size_t> first = steps.endings(0, 1);
  const std::size_t longest = first.empty() ? 0 : first.back();

  for (const auto& [start, e] : t.edges) {
    if (start != 0) continue;
    if (e == 0 || e > s.size() || !text::is_char_boundary(s, e)) continue;
    if (std::binary_search(t.skips.begin(), t.skips.end(), lattice::Edge{start, e})) continue;  // no word there
    bool taken = false;
    bool try_tps_lookahead = false;
    if (!std::binary_search(first.begin(), first.end(), e)) {
      taken = true;
    } else if (e == longest) {
      taken = true;
    } else {
      const bool ended_by_other = std::any_of(t.edges.begin(), t.edges.end(),
                                              [&](const lattice::Edge& x) { return x.first != 0 && x.second == e; });
      if (ended_by_other) {
        const bool starts_here = std::any_of(t.edges.begin(), t.edges.end(),
                                             [&](const lattice::Edge& x) { return x.first == e; });
        const bool barrier_beyond = std::any_of(t.barriers.begin(), t.barriers.end(), [&](std::size_t b) { return b > e; });
        const std::string_view rest = std::string_view(s).substr(e);
        if (starts_here) {
          taken = true;
        } else if ((mode == phonetics::kModeTl || mode == phonetics::kModePoj) && !holds_tone_digit(rest) && !barrier_beyond) {
          taken = true;
        } else if (mode == kEnglish) {
          taken = true;
        } else if (mode == phonetics::kModeTps && !holds_tps_tone_mark(rest) && !barrier_beyond) {
          taken = true;
        } else {
          try_tps_lookahead = true;
        }
      } else {
        try_tps_lookahead = true;
      }
    }
    if (!taken && try_tps_lookahead && mode == phonetics::kModeTps) {
      const auto next = steps.endings(e, 1);
      taken = std::any_of(next.begin(), next.end(), [&](std::size_t x) { return x > longest; });
    }
    if (!taken) continue;
    std::optional<SpanKey> key = make_key(e);
    if (!key) continue;
    out.keys.push_back({{0, static_cast<std::uint32_t>(t.offsets[e])}, std::move(key->key)});
    out.key_barriers.push_back(std::move(key->key_barriers));
    out.pins.push_back(std::move(key->pin));
    ends.push_back(e);
  }
  out.text = std::move(t.text);
  out.offsets = std::move(t.offsets);
  out.edges = std::move(t.edges);
  out.barriers = std::move(t.barriers);
  out.hyphen_barriers = std::move(t.hyphen_barriers);
  out.syllable_segments = std::move(t.syllable_segments);
  out.skips = std::move(t.skips);
}

// How far two shadows agree: their common text, short of the first barrier either has and the other lacks and of
// the first place where a different number of hyphens was typed.
std::size_t agreement(const ContinuousKeys& was, const lattice::ShadowLattice& now) {
  std::size_t agreed = static_cast<std::size_t>(
      std::mismatch(was.text.begin(), was.text.end(), now.text.begin(), now.text.end()).first - was.text.begin());
  const auto barrier = std::mismatch(was.barriers.begin(), was.barriers.end(), now.barriers.begin(), now.barriers.end());
  if (barrier.first != was.barriers.end()) agreed = std::min(agreed, *barrier.first);
  if (barrier.second != now.barriers.end()) agreed = std::min(agreed, *barrier.second);
  const auto hyphens = std::mismatch(was.hyphen_barriers.begin(), was.hyphen_barriers.end(),
                                     now.hyphen_barriers.begin(), now.hyphen_barriers.end());
  if (hyphens.first != was.hyphen_barriers.end()) agreed = std::min(agreed, hyphens.first->first);
  if (hyphens.second != now.hyphen_barriers.end()) agreed = std::min(agreed, hyphens.second->first);
  return agreed;
}

}  // namespace

ContinuousKeys build_continuous_keys(std::string_view buffer, const SyllableLookup& inventory, std::uint8_t mode,
                                     syllabifier::StepTrail* trail) {
  lattice::ShadowLattice t = lattice::shadow_of(buffer, mode);
  syllabifier::StepCache steps(t.text, inventory, mode, t.barriers);
  if (trail) steps.take_up(*trail);
  lattice::search_edges(t, inventory, mode, steps);
  ContinuousKeys out;
  std::vector<std::size_t> ends;
  first_word_keys(t, steps, mode, out, ends, [&](std::size_t e) {
    return span_key(t.text, 0, e, mode, t.barriers, t.hyphen_barriers, t.syllable_segments);
  });
  if (trail) std::move(steps).leave(*trail);
  return out;
}

const ContinuousKeys& continuous_keys_after(std::string_view buffer, const SyllableLookup& inventory,
                                            std::uint8_t mode, KeysTrail& trail) {
  if (trail.filled && trail.mode == mode && trail.buffer == buffer) return trail.keys;
  lattice::ShadowLattice t = lattice::shadow_of(buffer, mode);
  syllabifier::StepCache steps(t.text, inventory, mode, t.barriers);
  steps.take_up(std::move(trail.steps));
  trail.steps = {};
  const std::size_t agreed = trail.filled && trail.mode == mode ? agreement(trail.keys, t) : 0;
  trail.filled = false;  // its keys are taken apart below; a fault on the way leaves nothing to take up
  ContinuousKeys out;
  std::vector<std::size_t> ends;
  // A span key reads the text, the barriers and hyphen counts up to its end, and the one-syllable segments inside
  // it (each lies between barriers, so the segments ending inside the agreed text are the same): the last
  // buffer's key of a span ending inside the agreed text is this one's.
  std::size_t was = 0;
  const auto key_of = [&](std::size_t e) -> std::optional<SpanKey> {
    while (was < trail.key_ends.size() && trail.key_ends[was] < e) ++was;
    if (e < agreed && was < trail.key_ends.size() && trail.key_ends[was] == e) {
      ++trail.keys_taken;
      return SpanKey{std::move(trail.keys.keys[was].second), std::move(trail.keys.key_barriers[was]),
                     std::move(trail.keys.pins[was])};
    }
    return span_key(t.text, 0, e, mode, t.barriers, t.hyphen_barriers, t.syllable_segments);
  };
  // A phonetic-symbol step reads its own bytes, the character after its end and the barriers up to there: the
  // steps ending a character short of the agreed text, and so the edges, are the last buffer's. A roman step reads
  // more (a syllable's window of bytes and the one-syllable segments): the cache says how far its steps agree.
  if (mode == phonetics::kModeTps && agreed > lattice::kTpsReadPastEnd) {
    lattice::extend_edges(t, trail.keys.edges, agreed - lattice::kTpsReadPastEnd,
                          lattice::kMaxEdgeSyllables * syllabifier::kTpsSyllableBytes, inventory, mode, steps);
    ++trail.extended;
  } else if (mode != phonetics::kModeTps && steps.steps_agree_below() > 0 && trail.keys.skips.empty()) {
    // The skips of an earlier lattice are among its edges, and this one may have none.
    lattice::extend_edges(t, trail.keys.edges, steps.steps_agree_below(),
                          lattice::kMaxEdgeSyllables * syllabifier::kRomanSyllableBytes, inventory, mode, steps);
    ++trail.extended;
  } else {
    lattice::search_edges(t, inventory, mode, steps);
  }
  first_word_keys(t, steps, mode, out, ends, key_of);
  std::move(steps).leave(trail.steps);
  trail.filled = true;
  trail.buffer.assign(buffer);
  trail.mode = mode;
  trail.keys = std::move(out);
  trail.key_ends = std::move(ends);
  return trail.keys;
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> greedy_longest_syllabification(
    std::string_view shadow, std::uint8_t mode, const std::vector<std::size_t>& barriers,
    const SyllableLookup& inventory) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (shadow.empty()) return out;
  const std::string lowered = text::ascii_lowered(shadow);
  std::size_t p = 0;
  while (p < lowered.size()) {
    const auto ends = syllabifier::valid_span_endings_lowered_with_barriers(lowered, p, inventory, mode, 1, barriers);
    if (ends.empty()) return std::nullopt;
    out.emplace_back(p, ends.back());
    p = ends.back();
  }
  if (out.back().second != lowered.size()) return std::nullopt;
  return out;
}

}  // namespace palvo::composing::shadow::keys
