// The learning-records page's view of what the core learned: word frequencies and learned phrases as one kind
// of record, listed a page at a time, re-counted, deleted, or turned into a custom-dictionary entry. A record
// sent back names its row by id, text and reading together; a row that changed since it was listed is left
// alone.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/userdata/database.h"
#include "engine/userdata/requests.h"
#include "engine/userdata/stores.h"
#include "user_data.pb.h"

namespace palvo::userdata::learning_records {

using database::UserDataDatabaseError;

inline constexpr std::string_view kUnknownKind = "unknown learning record kind";
inline constexpr std::string_view kUnknownOrder = "unknown learning record order";
inline constexpr std::string_view kListedByPage = "learning records are listed by page";
inline constexpr std::string_view kNoRecordNamed = "no learning record named";
inline constexpr std::string_view kOnlyLearnedPhraseWithHanji = "only a learned phrase with Hanji is added";

// The table behind one record kind. Names are fixed names of ours, never input.
struct Table {
  std::string_view name;
  std::string_view text_column;
  std::string_view tl_column;
  std::string_view count_column;
  std::string_view time_column;
  std::string_view bounded_column;  // empty: none
  std::expected<void, SqliteError> (*after_delete)(Connection&, std::int64_t) = nullptr;
};

extern const Table FREQUENCY_TABLE;
extern const Table LEARNED_PHRASE_TABLE;

// The condition naming a record's row ("id = ? AND {text} = ? AND {tl} = ?") and its three values.
struct Guard {
  std::string condition;
  std::int64_t id = 0;
  std::string text;
  std::string tl;
};
Guard guard(const Table& table, const engine::LearningRecord& record);

// Columns id, text, tl, count, last use (ms) of a returned row.
std::expected<engine::LearningRecord, SqliteError> decode(engine::LearningRecordKind kind, const Statement& row);

// The operations, for a kind and order already tested.
std::expected<engine::LearningRecords, UserDataDatabaseError> list(const stores::UserDataStores& stores,
                                                                   engine::LearningRecordKind kind,
                                                                   std::string_view filter, std::uint32_t limit,
                                                                   std::uint32_t offset,
                                                                   engine::LearningRecordOrder order);
// The saved record, or nothing when the record no longer matches a row.
std::expected<std::optional<engine::LearningRecord>, UserDataDatabaseError> set_count(
    const stores::UserDataStores& stores, const engine::LearningRecord& record, std::int64_t count);
// `delete` of the page's vocabulary: whether a row matched and was deleted (a phrase takes its keys along).
std::expected<bool, UserDataDatabaseError> remove(const stores::UserDataStores& stores, engine::LearningRecordKind kind,
                                                  const engine::LearningRecord& record);

// The four page methods with their refusals, each answering its own response member.
using Served = std::expected<engine::UserDataResponse, requests::PageFailure>;
Served serve_list(const stores::UserDataStores& stores, const engine::ListLearningRecords& request);
Served serve_set_count(const stores::UserDataStores& stores, const engine::SetLearningRecordCount& request);
Served serve_delete(const stores::UserDataStores& stores, const engine::DeleteLearningRecord& request);
Served serve_add_to_custom_dictionary(const stores::UserDataStores& stores,
                                      const engine::AddLearningRecordToCustomDictionary& request);

}  // namespace palvo::userdata::learning_records
