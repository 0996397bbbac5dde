/*
 * Copies a candidate's own fields into the facts its sort key is made from, and supplies the empty
 * frequency map a look-up context points at by default.
 */
#include "engine/ranking/raw_candidate.h"

namespace palvo::lexicon::continuous {

ranking::sort_key::RankFacts RawCandidate::rank_facts() const {
  ranking::sort_key::RankFacts facts;
  facts.start = span.first;
  facts.end = span.second;
  facts.user_score = user_score;
  facts.is_custom = is_custom;
  facts.match_kind = match_kind;
  facts.context_rank = context_rank;
  facts.cost = cost;
  facts.weighted_frequency = weighted_frequency;
  facts.frequency = frequency;
  facts.sources = sources;
  return facts;
}

// A function-local static, built on first call, so the default pointer contexts take from it never
// refers to a temporary.
const ranking::score::FrequencyMap& ContinuousFetchCtx::no_frequencies() {
  static const ranking::score::FrequencyMap kNone;
  return kNone;
}

}  // namespace palvo::lexicon::continuous
