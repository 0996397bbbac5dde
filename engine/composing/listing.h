#pragma once
// The candidate listing: the candidates for the part of the composition the caret designates, built on a
// snapshot without the engine lock, with the listing the engine may then remember. A pure query.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "composing.pb.h"
#include "engine/composing/api.h"
#include "engine/composing/handle.h"
#include "engine/composing/lexicon_access.h"
#include "engine/composing/records.h"
#include "engine/ranking/raw_candidate.h"
#include "envelope.pb.h"

namespace palvo::composing::listing {

// What the listing borrows from the preedit and commit-text units (the transitions hand in theirs).
class ListingTexts {
 public:
  virtual ~ListingTexts() = default;
  // The preedit of the state (idle when empty).
  virtual engine::ComposingResponse::Preedit preedit(const std::optional<EngineState>& state,
                                                     const engine::AppConfig& config) const = 0;
  // The romanisation the literal candidate shows; empty when there is none.
  virtual std::string derived_display(std::string_view text) const = 0;
  // The text the literal candidate commits.
  virtual std::string learning_text(std::string_view text, const engine::AppConfig& config) const = 0;
};

// The text a listing covers and its byte offset in the buffer.
std::pair<std::string, std::uint64_t> listed(const WordListStart& start, const std::vector<NailedSegment>& nailed,
                                             std::string_view buffer);

// The listing start counted as InBuffer{0} when none, with its text and offset.
struct ListingText {
  std::optional<WordListStart> start;  // as start_of answered it
  std::string text;
  std::uint64_t offset = 0;
};
ListingText listing_text_of(const EngineState& state, const engine::AppConfig& config);

// Builds the answer (preedit, candidates) and the listing to remember for the snapshot's composition.
ListingAnswer list_candidates(const EngineSnapshot& snapshot, const intent::FetchAtPos& fetch,
                              const engine::AppConfig& config, const LexiconAccess& lexicon,
                              const ListingTexts& texts);

// The same on the installed lexicon.
inline ListingAnswer list_candidates(const EngineSnapshot& snapshot, const intent::FetchAtPos& fetch,
                                     const engine::AppConfig& config, const ListingTexts& texts) {
  return list_candidates(snapshot, fetch, config, InstalledLexicon::instance(), texts);
}

// Makes the unbuilt candidates of a deferred listing the cells of its response, as a listing without deferral
// writes them.
void build_cells(ListingAnswer& answer, const engine::AppConfig& config);
// The answer's response moved into `into` with its unbuilt candidates as cells, as `build_cells` writes them.
void build_cells_into(ListingAnswer& answer, const engine::AppConfig& config, engine::ComposingResponse& into);

// The distinct display texts of an answer's cells (or of its unbuilt candidates, as their cells would show
// them), in order.
std::vector<std::string> distinct_display_texts(ListingAnswer& answer, const engine::AppConfig& config);

// One raw candidate as a cell of the candidate window (cell_script paired), written into `cell`. The candidate's
// texts move into the cell.
void to_message(lexicon::continuous::RawCandidate&& candidate, const engine::AppConfig& config,
                engine::CandidateMessage& cell);

}  // namespace palvo::composing::listing
