// A log of changed keys that SQLite keeps itself: triggers on a store's tables write the key of every row
// inserted, updated or deleted (an integer id, never the row's text, so what the user deletes is not kept here)
// into "change_log", in the same transaction as the change, whoever writes (this process, another one, an older
// build). A reader that holds a table in memory reads only the keys logged since it last looked and reads those
// rows again, instead of the whole table after every commit.
//
// Where the log cannot tell what changed, the reader is told to read whole: a different file id (the file was
// re-created, reset or its triggers were missing for a while), entries trimmed past the reader's place, the last
// entry the reader saw gone or different (an older copy put in place), a schema change, or more entries than a
// patch is worth. The log is not part of the user's data: exports and imports never carry it, and the file's
// schema version stays as it was, so builds without the log open and write the file as before (and log).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/read_round.h"
#include "engine/userdata/sqlite.h"

namespace palvo::userdata::change_log {

// One trigger of a store: its name and its whole CREATE TRIGGER statement (without IF NOT EXISTS).
struct TriggerSql {
  std::string_view name;
  std::string_view create;
};

// Creates the log, its file row and the triggers where missing (writer, open job). When any trigger had to be
// made, changes may have gone unlogged: the log starts again under a new file id.
std::expected<void, SqliteError> ensure(Connection& writer, std::span<const TriggerSql> triggers);

// Empties the log under a new file id (inside the writer's transaction that emptied the tables): every reader
// reads whole.
std::expected<void, SqliteError> restart(Connection& writer);

// Drops entries older than the last `keep` (writer). Readers further behind than that read whole.
std::expected<void, SqliteError> trim(Connection& writer, std::int64_t keep);

// A write of at least this many rows (an import) goes unlogged: see `suspend`.
inline constexpr std::size_t kRowsWrittenUnlogged = 256;

// For a write of many rows, inside the writer's transaction: the triggers go until `resume` makes them again and
// restarts the log under a new id in the same transaction, so the rows are not logged one by one and every reader
// reads whole, as it would after so many entries anyway. No other connection sees the file without them.
std::expected<void, SqliteError> suspend(Connection& writer, std::span<const TriggerSql> triggers);
std::expected<void, SqliteError> resume(Connection& writer, std::span<const TriggerSql> triggers);

// Counts a writer's jobs and trims the log to its last 1024 entries every 256th (writer, after its write). A
// failed trim is tried again at the next.
void trim_now_and_then(Connection& writer);

// Where a reader stands in the log.
struct Position {
  std::string file_id;
  std::int64_t schema_version = 0;
  std::int64_t seq = 0;   // the last entry seen, or the trimmed mark when the log was empty
  std::int64_t tag = 0;   // that entry's random tag
  bool anchored = false;  // an entry was seen (seq names it)
};

// The log's end, read inside the caller's read transaction; nothing when the file keeps no log or a trigger of
// the store is missing or not as given.
std::expected<std::optional<Position>, SqliteError> head(Connection& reader, std::span<const TriggerSql> triggers);

// The keys logged after `from` (row ids), oldest first, and the position after them.
struct Changes {
  std::vector<std::int64_t> integers;  // keys stored as integers; no trigger of ours logs another type
  Position at;
};

// Read inside the caller's read transaction. Nothing when the log cannot tell what changed since `from` or more
// than `limit` entries were logged: the caller reads whole.
std::expected<std::optional<Changes>, SqliteError> since(Connection& reader, const Position& from, std::size_t limit);

// "BEGIN;" on a reader, "COMMIT;" (or a rollback when that fails) on destruction: the log and the rows read
// again come from one snapshot of the file.
class ReadSnapshot {
 public:
  static std::expected<ReadSnapshot, SqliteError> begin(Connection& reader);
  ReadSnapshot(ReadSnapshot&& other) noexcept : reader_(std::exchange(other.reader_, nullptr)) {}
  ReadSnapshot& operator=(ReadSnapshot&&) = delete;
  ReadSnapshot(const ReadSnapshot&) = delete;
  ~ReadSnapshot();

 private:
  explicit ReadSnapshot(Connection& reader) : reader_(&reader) {}
  Connection* reader_;
};

// A table held in memory by a reader, with the data version and the place in the log it was brought up to.
template <class View>
struct HeldView {
  std::int64_t data_version = -1;
  read_round::VersionCheck version_check;
  std::optional<View> view;
  std::optional<Position> position;  // none when the file keeps no change log
  std::uint64_t whole_reads = 0;
  std::uint64_t serial = 0;  // `read_round::next_view_serial` when the view was last read or patched
};

// The reader's view brought up to the file: as held while the data version stays; else, from one snapshot, the
// keys logged since patched in (`patch(view, ids)` answers false where it cannot patch) or, where the log cannot
// tell or `keep` is false, the whole table read again by `load()`.
template <class View, class Patch, class Load>
std::expected<const View*, SqliteError> follow(Connection& reader, HeldView<View>& held, bool keep,
                                               std::span<const TriggerSql> triggers, std::size_t limit, Patch&& patch,
                                               Load&& load) {
  auto version = read_round::data_version(reader, held.version_check);
  if (!version) return std::unexpected(std::move(version.error()));
  keep = keep && held.view;
  if (keep && *version == held.data_version) return &*held.view;
  auto snapshot = ReadSnapshot::begin(reader);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  if (keep && held.position) {
    auto changes = since(reader, *held.position, limit);
    if (!changes) return std::unexpected(std::move(changes.error()));
    if (*changes) {
      std::expected<bool, SqliteError> patched = patch(*held.view, std::span<const std::int64_t>((*changes)->integers));
      if (!patched) {
        held.view.reset();
        return std::unexpected(std::move(patched.error()));
      }
      if (*patched) {
        held.position = std::move((*changes)->at);
        held.data_version = *version;
        held.serial = read_round::next_view_serial();
        return &*held.view;
      }
    }
  }
  held.view.reset();
  auto position = head(reader, triggers);
  if (!position) return std::unexpected(std::move(position.error()));
  std::expected<View, SqliteError> loaded = load();
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  held.view = std::move(*loaded);
  held.position = std::move(*position);
  held.data_version = *version;
  held.serial = read_round::next_view_serial();
  ++held.whole_reads;
  return &*held.view;
}

}  // namespace palvo::userdata::change_log
