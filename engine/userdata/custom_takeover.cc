/*
 * Adopts a dictionary file in two passes, first the search keys and then the stored texts. Each
 * pass reads in one database job, derives keys outside it, and writes in later jobs inside
 * immediate transactions. Other writes can land between those jobs, so both passes compare the
 * texts they read with the stored ones before changing an entry, and leave an entry that differs.
 * The key pass ends by stamping the version and the mark, which let a later start skip it; the
 * text pass has no such stamp and looks through the table on each run.
 */
#include "engine/userdata/custom_takeover.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/common/log.h"

namespace palvo::userdata {

namespace custom_dictionary {

// Called twice by the key pass: once to collect the work, and again inside the write transaction
// to see what has changed since.
std::expected<EntryRomans, SqliteError> entry_romans(Connection& connection) {
  auto statement = connection.prepare("SELECT id, roman FROM custom_dictionary;");
  if (!statement) return std::unexpected(std::move(statement.error()));
  EntryRomans read;
  while (true) {
    auto more = statement->step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    // SQLite types each value rather than each column in ordinary tables, so the check is made per
    // row. It comes before the text is read, because reading a number or NULL as text would hide
    // what was stored.
    if (sqlite3_column_type(statement->raw(), 0) != SQLITE_TEXT ||
        sqlite3_column_type(statement->raw(), 1) != SQLITE_TEXT) {
      ++read.unreadable;
      continue;
    }
    read.pairs.push_back(EntryRoman{statement->column_text(0), statement->column_text(1)});
  }
  return read;
}

}  // namespace custom_dictionary

namespace {

using custom_dictionary::EntryRoman;
using custom_dictionary::kCategory;

template <class T>
using Result = CustomDictionaryStore::Result<T>;

using KeysByRoman = std::unordered_map<std::string, std::vector<CustomSearchKey>>;

// The old texts travel with the new ones because the later UPDATE uses them to recognise an
// unedited row.
struct Candidate {
  std::string id;
  std::string roman;
  std::string hanzi;
  std::string new_roman;
  std::string new_hanzi;
};

// The keys belong to new_roman, not to the romanisation still in the table.
struct NormalizeItem {
  Candidate candidate;
  std::vector<CustomSearchKey> keys;
};

void log_unreadable(std::uint64_t unreadable) {
  if (unreadable > 0) log::warn(kCategory, "custom_dictionary.unreadable_rows_skipped count={}", unreadable);
}

}  // namespace

void CustomDictionaryStore::finish_takeover() const {
  // Long lock waits cover both passes and are switched off at the end. A failed first pass does
  // not return early: the second still runs, and the setting is still put back.
  database_->wait_long_for_locks(true);
  if (auto done = rederive_search_keys_if_needed(); !done) {
    log::error(kCategory, "custom_dictionary.rederive_failed error={}", done.error().text);
  }
  if (auto done = normalize_stored_rows_if_needed(); !done) {
    log::error(kCategory, "custom_dictionary.normalize_failed error={}", done.error().text);
  }
  database_->wait_long_for_locks(false);
}

Result<void> CustomDictionaryStore::rederive_search_keys_if_needed() const {
  // Nothing: the file is adopted and current.
  auto due = database_->perform([](Connection& c) -> Result<std::optional<custom_dictionary::EntryRomans>> {
    auto version = database::user_version(c);
    if (!version) return std::unexpected(std::move(version.error()));
    // A file at version 3 is read whatever its mark says. At version 10 the mark decides: marked
    // gives nothing to do, unmarked gives the full list.
    if (*version > custom_dictionary::kRederiveAtOrBelow) {
      auto marked = database::is_taken_over(c);
      if (!marked) return std::unexpected(std::move(marked.error()));
      if (*marked) return std::nullopt;
    }
    auto read = custom_dictionary::entry_romans(c);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(*read);
  });
  if (!due) return std::unexpected(std::move(due.error()));
  if (!*due) return {};
  log_unreadable((*due)->unreadable);

  std::vector<EntryRoman> pairs = std::move((*due)->pairs);
  KeysByRoman keys;
  std::uint64_t unsearchable = 0;
  for (const EntryRoman& pair : pairs) {
    // Entries sharing a romanisation share one derivation. Failures are not remembered, so
    // unsearchable counts entries, not distinct romanisations.
    if (keys.contains(pair.roman)) continue;
    if (auto derived = keys_for(pair.roman)) {
      keys.emplace(pair.roman, std::move(*derived));
    } else {
      ++unsearchable;
    }
  }
  // Entries whose romanisation gives no key keep the keys they had; the rest of the file is adopted all the same.
  if (unsearchable > 0) log::warn(kCategory, "custom_dictionary.rederive_skipped count={}", unsearchable);

  return database_->perform([pairs = std::move(pairs), keys = std::move(keys)](Connection& connection) -> Result<void> {
    // Keys, version and mark go into one transaction. Were the stamp committed apart, a stop in
    // between could leave a file marked as adopted with old keys, and the next start would skip
    // it.
    return immediate_transaction(connection, [&](Connection& c) -> Result<void> {
      auto current = custom_dictionary::entry_romans(c);
      if (!current) return std::unexpected(std::move(current.error()));
      std::unordered_map<std::string, std::string> roman_by_id;
      for (EntryRoman& pair : current->pairs) roman_by_id.emplace(std::move(pair.id), std::move(pair.roman));
      for (const EntryRoman& pair : pairs) {
        const auto stored = roman_by_id.find(pair.id);
        // Keys derived from the earlier text must not replace those of an edited entry, nor be
        // written for a deleted one. Entries added since the first read are not in pairs and are
        // not touched.
        if (stored == roman_by_id.end() || stored->second != pair.roman) continue;  // changed meanwhile
        const auto derived = keys.find(pair.roman);
        if (derived == keys.end()) continue;
        if (auto done = custom_dictionary::replace_search_keys(c, pair.id, derived->second); !done) {
          return std::unexpected(std::move(done.error()));
        }
      }
      auto version = database::user_version(c);
      if (!version) return std::unexpected(std::move(version.error()));
      // The version is only ever raised: 3 becomes 4, while 10 stays 10.
      const std::int64_t stamped = *version > custom_dictionary::kAdoptedVersion ? *version
                                                                                  : custom_dictionary::kAdoptedVersion;
      if (auto done = database::set_user_version(c, stamped); !done) return std::unexpected(std::move(done.error()));
      if (auto done = database::mark_taken_over(c); !done) return std::unexpected(std::move(done.error()));
      return {};
    });
  });
}

// Rewrites only the rows whose texts differ from what stored_columns gives for them. When none
// differ it returns after the read, without opening a write transaction.
Result<void> CustomDictionaryStore::normalize_stored_rows_if_needed() const {
  auto read = database_->perform([](Connection& c) -> Result<std::pair<std::vector<Candidate>, std::uint64_t>> {
    auto statement = c.prepare("SELECT id, roman, hanzi FROM custom_dictionary;");
    if (!statement) return std::unexpected(std::move(statement.error()));
    std::vector<Candidate> candidates;
    std::uint64_t unreadable = 0;
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      bool text = true;
      for (int i = 0; i < 3; ++i) text = text && sqlite3_column_type(statement->raw(), i) == SQLITE_TEXT;
      if (!text) {
        ++unreadable;
        continue;
      }
      Candidate candidate{statement->column_text(0), statement->column_text(1), statement->column_text(2), {}, {}};
      std::tie(candidate.new_roman, candidate.new_hanzi) =
          custom_dictionary::stored_columns(candidate.roman, candidate.hanzi);
      if (candidate.new_roman == candidate.roman && candidate.new_hanzi == candidate.hanzi) continue;
      candidates.push_back(std::move(candidate));
    }
    return std::pair{std::move(candidates), unreadable};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  auto& [candidates, unreadable] = *read;
  log_unreadable(unreadable);
  if (candidates.empty()) return {};

  std::vector<NormalizeItem> items;
  std::uint64_t unsearchable = 0;
  for (Candidate& candidate : candidates) {
    // Derived from the new romanisation, since text and keys are replaced together below.
    auto keys = keys_for(candidate.new_roman);
    if (!keys) {
      // Left as it is (and tried again at the next start) rather than holding back every other row.
      ++unsearchable;
      log::debug(kCategory, "custom_dictionary.normalize_row_skipped roman={}", candidate.new_roman);
      continue;
    }
    items.push_back(NormalizeItem{std::move(candidate), std::move(*keys)});
  }
  if (unsearchable > 0) log::warn(kCategory, "custom_dictionary.normalize_skipped count={}", unsearchable);

  std::uint64_t changed = 0;
  // With 1200 items the batches are 0 to 500, 500 to 1000 and 1000 to 1200. Each has its own
  // transaction, so an error in a later batch leaves earlier ones committed, and the next run
  // finds just the rows still not in stored form.
  for (std::size_t begin = 0; begin < items.size(); begin += custom_dictionary::kNormalizeBatchRows) {
    const std::size_t end = std::min(items.size(), begin + custom_dictionary::kNormalizeBatchRows);
    // The items are moved out, so this range of the list must not be read again afterwards.
    std::vector<NormalizeItem> batch(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(begin)),
                                     std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
    auto done = database_->perform([batch = std::move(batch)](Connection& connection) -> Result<std::uint64_t> {
      return immediate_transaction(connection, [&](Connection& c) -> Result<std::uint64_t> {
        std::uint64_t count = 0;
        for (const NormalizeItem& item : batch) {
          const Candidate& row = item.candidate;
          auto statement =
              c.prepare("UPDATE custom_dictionary SET roman = ?, hanzi = ? WHERE id = ? AND roman = ? AND hanzi = ?;");
          if (!statement) return std::unexpected(std::move(statement.error()));
          if (auto bound = statement->bind_all(row.new_roman, row.new_hanzi, row.id, row.roman, row.hanzi); !bound) {
            return std::unexpected(std::move(bound.error()));
          }
          if (auto ran = statement->run(); !ran) return std::unexpected(std::move(ran.error()));
          // Taken before the keys are replaced, because SQLite reports the changes of the latest
          // write statement and the key writes would overwrite the number.
          const std::int64_t updated = c.changes();
          if (updated <= 0) continue;  // edited since the read: left for the next start
          // In the same transaction as the text, so an entry is not left with a new romanisation
          // and the keys of the old one.
          if (auto keys = custom_dictionary::replace_search_keys(c, row.id, item.keys); !keys) {
            return std::unexpected(std::move(keys.error()));
          }
          count += static_cast<std::uint64_t>(updated);
        }
        return count;
      });
    });
    if (!done) return std::unexpected(std::move(done.error()));
    // Added only once the batch's job has succeeded, so the logged total leaves out a failed
    // batch.
    changed += *done;
  }
  log::info(kCategory, "custom_dictionary.normalized_rows count={}", changed);
  return {};
}

}  // namespace palvo::userdata
