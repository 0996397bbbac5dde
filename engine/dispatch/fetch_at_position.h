// Fetch at position: the candidate list at the caret, built from a snapshot of the composition outside the
// composing engine lock, with the user's rows and the context of the previous word, then offered to the engine
// to remember while its generation and composition still match.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "composing.pb.h"
#include "engine/composing/handle.h"
#include "engine/composing/records.h"
#include "engine/dispatch/roads.h"
#include "engine/phonetics/custom_search.h"
#include "engine/ranking/context.h"
#include "engine/ranking/score.h"
#include "envelope.pb.h"

namespace palvo::dispatch::fetch {

using phonetics::custom_search::CustomSearchKey;

// A word and its reading (the reading may be empty).
struct PreviousWord {
  std::string text;
  std::string reading;
};

// The user's stored rows as the fetch reads them; every call answers at once (no rows when it cannot).
class UserRowSource {
 public:
  virtual ~UserRowSource() = default;
  // At most 20; none when the custom dictionary is disabled.
  virtual std::vector<lexicon::CustomEntry> custom_entries(const CustomSearchKey& key,
                                                           const engine::AppConfig& config) = 0;
  virtual std::vector<lexicon::LearnedEntry> learned_entries(const CustomSearchKey& key) = 0;
  // (following text, reading) pairs the user typed after `word`.
  virtual std::vector<std::pair<std::string, std::string>> continuations(const PreviousWord& word,
                                                                         std::uint64_t limit) = 0;
  // Stored frequencies of the texts.
  virtual ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) = 0;
};

// What the fetch reads besides the composing engine and the user rows.
struct FetchServices {
  // The next-word engine's remembered word while it counts at `now_ms` (9,999 ms).
  std::function<std::optional<PreviousWord>(std::int64_t now_ms)> remembered_word;
  // The association dictionary's continuations of a word: (following Han text, reading).
  std::function<std::vector<std::pair<std::string, std::string>>(const PreviousWord&, std::uint64_t limit)>
      bundled_continuations;
  // The installed dictionary those continuations are read from, none while nothing is installed. Without it no
  // context is kept from one fetch to the next.
  std::function<std::shared_ptr<const void>()> dictionary;
};

// The fetch on an engine of the caller's; `source` is absent while user data is not open. With `cells_unbuilt`
// the answer's candidates are left unbuilt (`ListingAnswer::unbuilt`) for the caller to write where its answer
// lives (`composing::listing::build_cells_into`).
composing::ListingAnswer fetch_at_pos(composing::EngineHandle& engine, UserRowSource* source,
                                      const FetchServices& services, std::int64_t now_ms,
                                      bool literal_roman_candidate_disabled, const engine::AppConfig& config,
                                      std::uint64_t generation, bool cells_unbuilt = false);

}  // namespace palvo::dispatch::fetch

namespace palvo::dispatch {

// The road for the composing member `fetch_at_pos`, on the process-wide engines and the opened user data.
RoadResult fetch_at_position(const RequestContext& context, const engine::ComposingRequest& request,
                             engine::ComposingResponse& answer);

}  // namespace palvo::dispatch
