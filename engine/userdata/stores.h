// The four user-data stores as the handle lends them out, and what each store plugs into opening and reset.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/userdata/database.h"
#include "engine/userdata/learning_capacity.h"

namespace palvo::userdata::stores {

using database::StoreSchema;
using database::UserDataDatabase;
using database::UserDataDatabaseError;

// Database names (thread names, log lines, error texts) and the names a reset reports failures under.
inline constexpr std::string_view kFrequencyStore = "UserFrequencyStore";
inline constexpr std::string_view kAssociationStore = "UserAssociationStore";
inline constexpr std::string_view kCustomDictionaryStore = "CustomDictionaryStore";
inline constexpr std::string_view kLearnedPhraseStore = "LearnedPhraseStore";
inline constexpr std::string_view kFrequencyResetName = "user_frequency";
inline constexpr std::string_view kAssociationResetName = "user_association";
inline constexpr std::string_view kCustomDictionaryResetName = "custom_dictionary";
inline constexpr std::string_view kLearnedPhrasesResetName = "learned_phrases";

// The four stores, each shared by every thread that uses it; in the order frequency, association, custom
// dictionary, learned phrases.
struct UserDataStores {
  std::shared_ptr<UserDataDatabase> frequency;
  std::shared_ptr<UserDataDatabase> association;
  std::shared_ptr<UserDataDatabase> custom_dictionary;
  std::shared_ptr<UserDataDatabase> learned_phrases;
  // The learning-write counters of the frequency and association tables, alive as long as the stores.
  std::shared_ptr<capacity::LearningCapacity> frequency_capacity = capacity::frequency_capacity();
  std::shared_ptr<capacity::LearningCapacity> association_capacity = capacity::association_capacity();

  // One committed word: a frequency pick, then a touch of its learned phrase (usage_recording.cc).
  void record_usage(std::string_view display_text, std::string_view canonical_tl,
                    std::optional<std::string_view> hanji, bool by_abbreviation) const;
};

// Empties a store's tables on its writable connection (the body of its reset job).
using DeleteAll = std::function<std::expected<void, UserDataDatabaseError>(Connection&)>;

// What one store plugs into the database layer.
struct StoreSetup {
  StoreSchema schema;
  DeleteAll delete_all;
  // Reads what the store's look-ups hold in memory into its reader (none for a store that holds nothing), so
  // the first key after opening finds it ready instead of reading the file whole.
  std::function<void(UserDataDatabase&)> load_views;
};

// Everything store-specific the handle and the request handling need; each store's module supplies its part,
// so opening, reset and usage recording stay the same as the stores grow.
struct StoreSetups {
  StoreSetup frequency;
  StoreSetup association;
  StoreSetup custom_dictionary;
  StoreSetup learned_phrases;
  // The custom-dictionary adoption, run once by finish_open when that store is ready.
  std::function<void(const UserDataStores&)> finish_takeover;
  // Queues one plain pick of (display text, canonical TL) on the frequency store; never waits.
  std::function<void(const UserDataStores&, std::string_view display_text, std::string_view canonical_tl)>
      write_pick;
};

// The production setups: schema versions and adoption marks of the four files, and resets that empty the
// stores' tables where they exist.
StoreSetups default_store_setups();

// A reset body: in one write transaction "DELETE FROM" each of `tables` that exists, in order; then "VACUUM;",
// whose failure is ignored (the emptied tables stay committed).
std::expected<void, UserDataDatabaseError> empty_tables(Connection& connection,
                                                        std::initializer_list<std::string_view> tables);

}  // namespace palvo::userdata::stores
