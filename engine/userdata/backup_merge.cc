/*
 * Moves user data between the four stores and the backup format. Export drains each learning
 * store's write queue, reads its rows with some patience and hands one Backup to write_backup; a
 * store that cannot be read ends the export without a partial file. Import parses and checks the
 * version before touching a store, then converts and merges the custom dictionary, frequencies,
 * associations and learned phrases in that order. An error returns at once, and no step here takes
 * back merges already made. Custom entries take an extra path that leaves out romanisations for
 * which no search keys can be derived.
 */
#include "engine/userdata/backup_merge.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/common/log.h"
#include "engine/phonetics/display.h"
#include "engine/userdata/association_store.h"
#include "engine/userdata/frequency_store.h"
#include "engine/userdata/learned_phrases.h"
#include "engine/userdata/learning_capacity.h"

namespace palvo::userdata::backup {

namespace {

constexpr std::string_view kCategory = "userdata::backup";

// Asks the store's reader until it answers: a look-up of the typing path holds it only for a moment, and an
// export that failed because the user was typing would be a failure the user cannot understand. A store that is
// not open answers at once.
template <class Read>
auto read_patiently(const database::UserDataDatabase& database, Read&& read, std::chrono::milliseconds patience)
    -> decltype(read()) {
  // Uses the steady clock, so a change of the system time neither shortens nor stretches the wait.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::chrono::milliseconds pause{1};
  for (;;) {
    // Asked again in every round, so a store that stops being ready during the wait ends it early.
    if (!database.ready()) return std::nullopt;
    // Tests whether the reader answered, not whether there are rows. It comes before the deadline
    // check, so even a patience of zero gets one attempt.
    if (auto rows = read()) return rows;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
    // The pauses go 1, 2, 4 and so on up to 64, then stay at 100 ms. The deadline is checked
    // before sleeping, so the total wait can exceed the patience by about one pause.
    pause = std::min(pause * 2, std::chrono::milliseconds{100});
  }
}

}  // namespace

// Imports what can be searched and counts the rest as skipped, so that one unusable romanisation
// does not fail the whole import. Rows are filtered first, then the store is tried until it stops
// refusing them.
std::expected<ImportCounts, CustomDictionaryError> import_custom_rows(const CustomDictionaryStore& store,
                                                                      const SearchKeyDeriver& derive_search_keys,
                                                                      std::vector<CustomDictionaryRow> rows) {
  std::uint64_t unkeyed = 0;
  // Remembers the answer for each romanisation, so rows that share one cause a single derivation.
  std::unordered_map<std::string, bool> keyable;
  std::vector<CustomDictionaryRow> kept;
  kept.reserve(rows.size());
  for (CustomDictionaryRow& row : rows) {
    if (custom_dictionary::too_long(row.roman, row.hanzi)) {
      ++unkeyed;  // refused as the store refuses it, before any work on its texts
      continue;
    }
    // The stored form is used as the key because it is what the store works with, and the retry
    // below compares the same form. It is a copy, so moving the row later does not affect it.
    const std::string roman = custom_dictionary::stored_row(row).roman;
    // Starts as false, so without a deriver no row counts as keyable and all of them are skipped.
    auto [known, fresh] = keyable.try_emplace(roman, false);
    if (fresh && derive_search_keys) {
      const auto keys = derive_search_keys(roman);
      // No answer and an empty list of keys mean the same here: the entry could never be found by
      // typing.
      known->second = keys && !keys->empty();
    }
    if (known->second) {
      kept.push_back(std::move(row));
    } else {
      ++unkeyed;
    }
  }
  // The store derives again; should it still refuse a romanisation, that one is left out too and the rest retried.
  for (;;) {
    // kept is passed without being moved, because a refusal needs the rows again for the next
    // attempt.
    auto counts = store.import_until_full(kept);
    if (counts) {
      counts->skipped += unkeyed;
      return counts;
    }
    // Only an unsearchable romanisation can be cured by dropping rows; other errors go to the
    // caller.
    if (counts.error().kind != CustomDictionaryError::Kind::Unsearchable) return std::unexpected(counts.error());
    const std::string refused = counts.error().roman;
    const std::size_t before = kept.size();
    // Removes every row with the refused romanisation at once. If 3 of 10 rows share it, 7 are
    // tried again and unkeyed grows by 3.
    std::erase_if(kept, [&](const CustomDictionaryRow& row) {
      return custom_dictionary::stored_row(row).roman == refused;
    });
    // Guards against an endless loop: if no row matches the refused text, the next attempt would
    // be the same. Otherwise kept shrinks each round, so the loop ends.
    if (kept.size() == before) return std::unexpected(counts.error());
    unkeyed += before - kept.size();
  }
}

// Builds the whole backup in memory and returns its text; writing it to a file is left to the
// caller.
std::expected<std::string, BackupError> export_backup(const stores::UserDataStores& stores,
                                                      std::string_view platform, std::string_view app_version,
                                                      std::uint64_t now_seconds, const ExportOptions& options) {
  Backup backup;
  backup.app_version = std::string(app_version);
  backup.platform = std::string(platform);
  backup.exported_at = export_time_text(now_seconds);
  backup.version = kBackupVersion;

  const CustomDictionaryStore custom = custom_dictionary::store_of(stores);
  auto custom_rows = custom.all_rows();
  if (!custom_rows) return std::unexpected(BackupError::store(custom_rows.error().text));
  for (CustomDictionaryRow& row : *custom_rows) {
    // origin is passed as unset, so the writer leaves the key out.
    backup.custom_dictionary.push_back(CustomEntry{std::move(row.created_at), std::move(row.hanzi), std::nullopt,
                                                   std::move(row.roman), std::move(row.updated_at)});
  }

  // Has to come before the read, or counts still waiting in the queue would be missing from the
  // backup. The same holds for the two stores below.
  stores.frequency->wait_for_queued_writes();
  auto frequency = frequency::UserFrequencyStore::of(stores);
  auto frequency_rows = read_patiently(*stores.frequency, [&] { return frequency.all_rows(); },
                                       options.reader_patience);
  if (!frequency_rows) return std::unexpected(BackupError::store("frequency store not readable"));
  for (frequency::FrequencyRow& row : *frequency_rows) {
    // Fields are given by position and must follow the order of the struct. An abbreviation time
    // below one second becomes "", which the writer then omits.
    backup.user_frequency.push_back(FrequencyEntry{row.abbrev_count, backup_timestamp(row.abbrev_last_used_ms),
                                                   row.count, backup_timestamp(row.last_used_ms),
                                                   std::move(row.tl), std::move(row.word)});
  }

  stores.association->wait_for_queued_writes();
  auto association = association::UserAssociationStore::of(stores);
  auto association_rows = read_patiently(*stores.association, [&] { return association.all_rows(); },
                                         options.reader_patience);
  if (!association_rows) return std::unexpected(BackupError::store("association store not readable"));
  for (association::AssociationRow& row : *association_rows) {
    // AssociationEntry lists the next word before the previous one, the reverse of the order used
    // to build the pair on import. These are all texts, so a swap would still compile.
    backup.user_association.push_back(AssociationEntry{row.count, backup_timestamp(row.last_used_ms),
                                                       std::move(row.pair.next_tl), std::move(row.pair.next_word),
                                                       std::move(row.pair.prev_tl), std::move(row.pair.prev_word)});
  }

  stores.learned_phrases->wait_for_queued_writes();
  auto learned = learned_phrases::LearnedPhraseStore::of(stores);
  auto learned_rows = read_patiently(*stores.learned_phrases, [&] { return learned.backup_rows(); },
                                     options.reader_patience);
  if (!learned_rows) return std::unexpected(BackupError::store("learned phrase store not readable"));
  for (learned_phrases::LearnedPhraseBackupRow& row : *learned_rows) {
    // Only the time of the last update is exported for a learned phrase, to whole seconds.
    backup.learned_phrases.push_back(LearnedPhraseEntry{std::move(row.phrase.hanzi), row.phrase.learn_count,
                                                        std::move(row.phrase.roman),
                                                        backup_timestamp(row.updated_ms)});
  }

  return write_backup(backup);
}

// Merges a backup into the stores and returns how many entries each one took. The bytes are parsed
// in full first, so a damaged file changes nothing.
std::expected<BackupImportCounts, BackupError> import_backup(const stores::UserDataStores& stores,
                                                             std::string_view bytes,
                                                             const SearchKeyDeriver& derive_search_keys,
                                                             std::chrono::system_clock::time_point now) {
  auto read = read_backup(bytes);
  if (!read) return std::unexpected(std::move(read.error()));
  Backup& backup = *read;
  // A file without a version reads as 0 and is refused here. There is no upper limit, so a file
  // with version 7 is imported as far as its members are known.
  if (backup.version <= 0) return std::unexpected(BackupError::unsupported_version(backup.version));
  // True for versions 1 and 2; it only affects the association readings below.
  const bool legacy = backup.version < kFirstCurrentVersion;

  BackupImportCounts counts;
  std::uint64_t passed_over = 0;

  // Entries with an empty Han text are restored too: the export wrote them from stored entries.
  std::vector<CustomDictionaryRow> custom_rows;
  for (CustomEntry& entry : backup.custom_dictionary) {
    // An entry without an origin passes, because an empty optional never equals 1.
    if (entry.origin == 1 || entry.roman.empty()) {
      ++passed_over;
      continue;
    }
    // create() stamps the row with now, then both times are replaced by those of the file, so an
    // entry keeps its age. The texts are not moved, but the times are.
    CustomDictionaryRow row = CustomDictionaryRow::create(entry.roman, entry.hanzi, now);
    row.created_at = std::move(entry.created_at);
    row.updated_at = std::move(entry.updated_at);
    custom_rows.push_back(std::move(row));
  }
  const CustomDictionaryStore custom(stores.custom_dictionary, derive_search_keys);
  auto custom_counts = import_custom_rows(custom, derive_search_keys, std::move(custom_rows));
  if (!custom_counts) return std::unexpected(BackupError::store(custom_counts.error().text));
  counts.custom_dictionary = custom_counts->imported;
  // Adds the rows left out by the filter or by the store to the entries passed over above.
  passed_over += custom_counts->skipped;

  // Counts are brought into the stores' range here, before any store arithmetic sees them.
  const auto learned_count = [](std::int64_t count) { return capacity::clamp_count(count, 1); };

  std::vector<frequency::FrequencyImportRow> frequency_rows;
  frequency_rows.reserve(backup.user_frequency.size());
  for (FrequencyEntry& entry : backup.user_frequency) {
    // Clamped first because it is also the upper bound for the abbreviation count. With a count of
    // 5, an abbreviation count of 9 becomes 5 and one of -2 becomes 0.
    const std::int64_t count = learned_count(entry.count);
    frequency_rows.push_back(frequency::FrequencyImportRow{
        std::move(entry.word), entry.tl.value_or(""), count, std::move(entry.last_used),
        std::clamp<std::int64_t>(entry.abbrev_count, 0, count), std::move(entry.abbrev_last_used)});
  }
  // Taken before the rows are moved into the store, since the vector's size cannot be relied on
  // afterwards.
  const std::size_t frequency_given = frequency_rows.size();
  auto frequency_written = frequency::UserFrequencyStore::of(stores).import_merge(std::move(frequency_rows));
  if (!frequency_written) return std::unexpected(store_error(frequency_written.error()));
  counts.frequency = *frequency_written;
  // The minimum keeps the unsigned subtraction from wrapping if the store reports more rows than
  // it was given. With 10 given and 8 written, 2 are added.
  passed_over += frequency_given - std::min<std::uint64_t>(frequency_given, *frequency_written);

  std::vector<association::AssociationImportRow> association_rows;
  association_rows.reserve(backup.user_association.size());
  for (AssociationEntry& entry : backup.user_association) {
    // A null reading and an empty one become the same key part from here on.
    std::string prev_tl = entry.prev_tl.value_or("");
    std::string next_tl = std::move(entry.next_tl);
    // Both readings of the pair are rewritten alike; changing just one would leave a pair that
    // mixes the old and new spelling.
    if (legacy) {
      prev_tl = phonetics::display_rewrite::rewrite_display(prev_tl, false, false, false);
      next_tl = phonetics::display_rewrite::rewrite_display(next_tl, false, false, false);
    }
    // The pair takes the previous word and its reading first, then the next word and its reading.
    association_rows.push_back(association::AssociationImportRow{
        association::AssociationPair{std::move(entry.prev_word), std::move(prev_tl), std::move(entry.next_word),
                                     std::move(next_tl)},
        learned_count(entry.count), std::move(entry.last_used)});
  }
  const std::size_t association_given = association_rows.size();
  auto association_written =
      association::UserAssociationStore::of(stores).import_merge(std::move(association_rows));
  if (!association_written) return std::unexpected(store_error(association_written.error()));
  counts.association = *association_written;
  // Counted in the same way as for frequencies, with the number given saved before the move.
  passed_over += association_given - std::min<std::uint64_t>(association_given, *association_written);

  std::vector<learned_phrases::LearnedPhraseImportRow> learned_rows;
  learned_rows.reserve(backup.learned_phrases.size());
  for (LearnedPhraseEntry& entry : backup.learned_phrases) {
    // The count goes through the same limit as the other two learning stores, while the time stays
    // as the file's text.
    learned_rows.push_back(learned_phrases::LearnedPhraseImportRow{
        std::move(entry.hanzi), std::move(entry.roman), learned_count(entry.learn_count), std::move(entry.updated_at)});
  }
  const std::size_t learned_given = learned_rows.size();
  auto learned_written = learned_phrases::LearnedPhraseStore::of(stores).import_merge(std::move(learned_rows));
  if (!learned_written) return std::unexpected(store_error(learned_written.error()));
  counts.learned_phrases = *learned_written;
  passed_over += learned_given - std::min<std::uint64_t>(learned_given, *learned_written);

  // The total passed over goes only to the log; the returned counts are filled with the imported
  // numbers alone.
  log::info(kCategory, "backup.imported custom_dictionary={} frequency={} association={} learned_phrases={} "
            "passed_over={}",
            counts.custom_dictionary, counts.frequency, counts.association, counts.learned_phrases, passed_over);
  return counts;
}

}  // namespace palvo::userdata::backup
