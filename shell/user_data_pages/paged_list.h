// The state the user-data pages share: one page of a filtered list with the load generation that keeps late
// answers out, the outcome to tell the user, and whether a long operation runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/app/user_data_client.h"
#include "shell/strings/string_resolver.h"

namespace palvo::shell::user_data_pages {

using strings::StringKey;

inline constexpr std::int64_t kPageSize = 10;

// The identity of a row in tables and selections.
inline const std::string& rowID(const CustomDictionaryRow& row) { return row.id; }
inline std::int64_t rowID(const engine::LearningRecord& record) { return record.id(); }

template <class Row>
struct UserDataPagedList {
  using ID = std::decay_t<decltype(rowID(std::declval<const Row&>()))>;

  // The ticket of one load.
  struct Load {
    std::int64_t generation = 0;
    std::int64_t offset = 0;
  };

  std::vector<Row> rows;
  std::int64_t totalCount = 0;
  std::int64_t matchCount = 0;
  std::int64_t page = 0;
  std::optional<ID> selectedID;
  std::int64_t loadGeneration = 0;

  Load beginLoad() {
    ++loadGeneration;
    return {loadGeneration, page * kPageSize};
  }

  // Applies the answer of `load` unless a newer load or a query change has begun since; answers whether it did.
  bool land(const UserDataListing<Row>& listing, const Load& load) {
    if (load.generation != loadGeneration) return false;
    page = listing.offset / kPageSize;
    matchCount = listing.matchingTotal;
    rows = listing.rows;
    totalCount = listing.total;
    if (!selectedRow()) selectedID.reset();
    return true;
  }

  // Moves one page (+1 or -1) when the target lies among the pages; answers whether it moved.
  bool movePage(std::int64_t step) {
    const std::int64_t target = page + step;
    if (target < 0 || target >= pageCount()) return false;
    page = target;
    return true;
  }

  std::int64_t pageCount() const { return matchCount <= 0 ? 1 : (matchCount + kPageSize - 1) / kPageSize; }

  std::string countLabel() const {
    if (matchCount < totalCount) return std::to_string(matchCount) + " / " + std::to_string(totalCount);
    return std::to_string(totalCount);
  }

  const Row* selectedRow() const {
    if (!selectedID) return nullptr;
    for (const auto& row : rows)
      if (rowID(row) == *selectedID) return &row;
    return nullptr;
  }

  const Row* row(const std::optional<ID>& id) const {
    if (!id) return nullptr;
    for (const auto& candidate : rows)
      if (rowID(candidate) == *id) return &candidate;
    return nullptr;
  }
};

// One outcome to tell the user, shown as an alert with one OK button.
struct UserDataPageMessage {
  struct Failure {
    StringKey title;
    std::string diagnostic;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  struct Done {
    StringKey title;
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct NotUTF8 {
    friend bool operator==(const NotUTF8&, const NotUTF8&) = default;
  };
  struct Imported {
    std::int64_t imported = 0;
    std::int64_t skipped = 0;
    friend bool operator==(const Imported&, const Imported&) = default;
  };
  struct BackupImported {
    BackupImportResult result;
    friend bool operator==(const BackupImported&, const BackupImported&) = default;
  };

  std::variant<Failure, Done, NotUTF8, Imported, BackupImported> value;

  static UserDataPageMessage failure(StringKey title, const UserDataClientError& error) {
    return {Failure{title, error.text()}};
  }
  static UserDataPageMessage failure(StringKey title, std::string diagnostic) {
    return {Failure{title, std::move(diagnostic)}};
  }
  static UserDataPageMessage done(StringKey title) { return {Done{title}}; }
  static UserDataPageMessage imported(std::int64_t imported, std::int64_t skipped) {
    return {Imported{imported, skipped}};
  }
  static UserDataPageMessage backupImported(BackupImportResult result) { return {BackupImported{result}}; }

  std::string title(const strings::StringResolver& resolver) const;
  std::optional<std::string> detail(const strings::StringResolver& resolver) const;

  friend bool operator==(const UserDataPageMessage&, const UserDataPageMessage&) = default;
};

// Whether a long operation runs on a page, and the label its slow-work indicator shows.
struct UserDataPageActivity {
  std::optional<StringKey> working;  // none: idle

  static UserDataPageActivity idle() { return {}; }
  static UserDataPageActivity workingOn(StringKey label) { return {label}; }
  bool isIdle() const { return !working; }
  friend bool operator==(const UserDataPageActivity&, const UserDataPageActivity&) = default;
};

}  // namespace palvo::shell::user_data_pages
