#include "engine/dispatch/fetch_at_position.h"

#include <exception>
#include <memory>
#include <variant>

#include "engine/common/unicode.h"
#include "engine/composing/conversion.h"
#include "engine/composing/listing.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/dispatch/nextword_services.h"
#include "engine/dispatch/user_associations.h"
#include "engine/nextword/handle.h"
#include "engine/userdata/association_store.h"
#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/handle.h"
#include "engine/userdata/learned_phrases.h"
#include "engine/userdata/stored_rows.h"

namespace palvo::dispatch::fetch {

namespace {

constexpr std::uint64_t kContinuationLimit = 30;
constexpr std::int64_t kCustomLimit = 20;
constexpr std::size_t kLearnedLimit = 5;

std::optional<PreviousWord> word_of(const composing::NailedSegment& segment) {
  if (!segment.picked && segment.reading.empty()) return std::nullopt;
  return PreviousWord{segment.picked_text, segment.reading.empty() ? segment.typed_text : segment.reading};
}

// The word before the listed text: a nailed word, a converted word, or the last committed one.
std::optional<PreviousWord> previous_word(const composing::EngineState& state,
                                          const composing::listing::ListingText& listing, std::int64_t now_ms,
                                          const FetchServices& services) {
  const bool reopened = listing.start && std::holds_alternative<composing::ReopenLastNailed>(*listing.start);
  const std::size_t preceding = reopened && !state.nailed.empty() ? state.nailed.size() - 1 : state.nailed.size();
  if (listing.offset == 0) {
    if (preceding > 0) return word_of(state.nailed[preceding - 1]);
    if (services.remembered_word) return services.remembered_word(now_ms);
    return std::nullopt;
  }
  if (!state.conversion) return std::nullopt;
  for (const auto& segment : state.conversion->segments) {
    if (segment.end == listing.offset) {
      return word_of(composing::conversion::nailed_as_shown(segment, state.buffer, state.nailed));
    }
  }
  return std::nullopt;
}

// The context of the previous word: the association dictionary's continuations at rank 1, whatever the source
// toggles say, and those the user typed at rank 0. The engine's kept context is taken while it was made of the
// same word, dictionary and typed continuations.
std::shared_ptr<const ranking::context::ContextRanks> context_of(composing::EngineHandle& engine,
                                                                 const PreviousWord& previous, UserRowSource* source,
                                                                 const FetchServices& services) {
  std::vector<std::pair<std::string, std::string>> typed;
  if (source) typed = source->continuations(previous, kContinuationLimit);
  const std::shared_ptr<const void> dictionary = services.dictionary ? services.dictionary() : nullptr;
  if (dictionary) {
    const auto kept = engine.kept_context();
    if (kept && kept->word == previous.text && kept->reading == previous.reading &&
        kept->dictionary.lock() == dictionary && kept->typed == typed) {
      return kept->ranks;
    }
  }
  auto ranks = std::make_shared<ranking::context::ContextRanks>();
  if (services.bundled_continuations) {
    for (const auto& [text, reading] : services.bundled_continuations(previous, kContinuationLimit)) {
      ranks->insert(text, reading, 1);
    }
  }
  for (const auto& [text, reading] : typed) ranks->insert(text, reading, 0);
  if (dictionary) {
    engine.keep_context(std::make_shared<const composing::KeptContext>(
        composing::KeptContext{previous.text, previous.reading, dictionary, std::move(typed), ranks}));
  }
  return ranks;
}

}  // namespace

composing::ListingAnswer fetch_at_pos(composing::EngineHandle& engine, UserRowSource* source,
                                      const FetchServices& services, std::int64_t now_ms,
                                      bool literal_roman_candidate_disabled, const engine::AppConfig& config,
                                      std::uint64_t generation, bool cells_unbuilt) {
  composing::intent::FetchAtPos fetch;
  fetch.now_ms = now_ms;
  fetch.literal_roman_candidate_disabled = literal_roman_candidate_disabled;

  // 1. A generation that moved on sees no composition and remembers nothing.
  const auto snapshot = engine.engine_at(generation);
  if (!snapshot) {
    composing::ListingAnswer idle = engine.list(composing::EngineSnapshot{}, fetch, config);
    idle.listing.reset();
    return idle;
  }

  if (snapshot->state) {
    // 2-3. The listed text and the word before it.
    const auto listing = composing::listing::listing_text_of(*snapshot->state, config);
    const auto previous = previous_word(*snapshot->state, listing, now_ms, services);

    // 4. The context: continuations of the previous word from the dictionary and the user's rows.
    if (previous) fetch.context = context_of(engine, *previous, source, services);
    // 5. The user's rows: custom entries and learned phrases for the query key.
    if (source && !listing.text.empty()) {
      if (const auto key = phonetics::custom_search::derive_custom_query_key(listing.text, config.input_mode())) {
        if (!config.custom_dictionary_disabled()) fetch.user_rows.custom = source->custom_entries(*key, config);
        fetch.user_rows.learned = source->learned_entries(*key);
      }
    }
  }

  // 6. First pass; 7. a second one only when the stores know some listed text. The first pass's cells are made
  // only when it is the answer. A listing reads its intent without changing it, so the second pass takes the same
  // rows and context with the frequencies added.
  fetch.cells_deferred = source != nullptr || cells_unbuilt;
  composing::ListingAnswer answer = engine.list(*snapshot, fetch, config);
  if (source) {
    const std::vector<std::string> texts = composing::listing::distinct_display_texts(answer, config);
    auto frequency = texts.empty() ? ranking::score::FrequencyMap{} : source->rows_for_words(texts);
    if (!frequency.by_display.empty()) {
      fetch.cells_deferred = cells_unbuilt;
      fetch.user_rows.frequency = std::move(frequency);
      fetch.preedit = std::move(*answer.response.mutable_preedit());
      answer = engine.list(*snapshot, fetch, config);
    } else if (!cells_unbuilt) {
      composing::listing::build_cells(answer, config);
    }
  }

  // 8. Remembered only while the generation and composition still match.
  engine.remember_listing(generation, answer.listing, config);
  return answer;
}

}  // namespace palvo::dispatch::fetch

namespace palvo::dispatch {

namespace {

// The opened stores read without waiting; a busy or failing store gives no rows.
class StoreRowSource final : public fetch::UserRowSource {
 public:
  explicit StoreRowSource(std::shared_ptr<const userdata::stores::UserDataStores> stores)
      : stores_(std::move(stores)) {}

  std::vector<lexicon::CustomEntry> custom_entries(const fetch::CustomSearchKey& key,
                                                   const engine::AppConfig& config) override {
    std::vector<lexicon::CustomEntry> entries;
    if (config.custom_dictionary_disabled() || !stores_->custom_dictionary) return entries;
    for (auto& [roman, hanzi] :
         userdata::custom_dictionary::readings_with_key_prefix(*stores_->custom_dictionary, key, fetch::kCustomLimit)) {
      entries.push_back({hanzi.empty() ? std::nullopt : std::optional<std::string>(std::move(hanzi)), std::move(roman)});
    }
    return entries;
  }

  std::vector<lexicon::LearnedEntry> learned_entries(const fetch::CustomSearchKey& key) override {
    std::vector<lexicon::LearnedEntry> entries;
    if (!stores_->learned_phrases) return entries;
    auto store = userdata::learned_phrases::LearnedPhraseStore::of(*stores_);
    for (auto& row : store.rows_for_typed_key(key)) {
      entries.push_back({std::move(row.hanzi), unicode::to_lower(row.roman)});
      if (entries.size() == fetch::kLearnedLimit) break;
    }
    return entries;
  }

  std::vector<std::pair<std::string, std::string>> continuations(const fetch::PreviousWord& word,
                                                                 std::uint64_t limit) override {
    std::vector<std::pair<std::string, std::string>> pairs;
    user_data::UserAssociationRows rows(stores_);
    for (auto& row : rows.rows_following(word.text, word.reading, limit)) {
      pairs.emplace_back(std::move(row.next_word), std::move(row.next_tl));
    }
    return pairs;
  }

  ranking::score::FrequencyMap rows_for_words(const std::vector<std::string>& words) override {
    ranking::score::FrequencyMap map;
    if (words.empty()) return map;
    for (const auto& row : userdata::stored_rows::frequencies_for_words(*stores_, words)) {
      map.by_display[row.word][row.tl] =
          ranking::score::FrequencyData{row.count, row.last_used_ms, row.abbrev_count, row.abbrev_last_used_ms};
    }
    return map;
  }

 private:
  std::shared_ptr<const userdata::stores::UserDataStores> stores_;
};

}  // namespace

RoadResult fetch_at_position(const RequestContext& context, const engine::ComposingRequest& request,
                             engine::ComposingResponse& answer) {
  try {
    const auto& message = request.fetch_at_pos();
    const auto opened = userdata::handle::UserDataHandle::process().instance();
    std::optional<StoreRowSource> source;
    if (opened && opened->stores) source.emplace(opened->stores);

    fetch::FetchServices services;
    services.remembered_word = [](std::int64_t now_ms) -> std::optional<fetch::PreviousWord> {
      auto word = nextword::EngineHandle::instance().previous_word_at(now_ms);
      if (!word) return std::nullopt;
      return fetch::PreviousWord{std::move(word->text), std::move(word->roman)};
    };
    services.dictionary = []() -> std::shared_ptr<const void> { return lexicon::handle::state().snapshot(); };
    services.bundled_continuations = [](const fetch::PreviousWord& word, std::uint64_t limit) {
      std::vector<std::pair<std::string, std::string>> pairs;
      for (auto& hit : context::bundled_continuations(word.text, word.reading, limit, 0xFFFFFFFF)) {
        pairs.emplace_back(std::move(hit.hanji), std::move(hit.tl));
      }
      return pairs;
    };
    auto listed = fetch::fetch_at_pos(composing::EngineHandle::instance(), source ? &*source : nullptr, services,
                                      message.now_ms(), message.literal_roman_candidate_disabled(), context.config,
                                      context.generation, /*cells_unbuilt=*/true);
    // The cells are written into the answer itself, on its arena: moved from another arena they would be copied.
    composing::listing::build_cells_into(listed, context.config, answer);
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(DispatchError::internal(e.what()));
  } catch (...) {
    return std::unexpected(DispatchError::internal("fetch at position failed"));
  }
}

}  // namespace palvo::dispatch
