// One keystroke's reads share one look at whether a file changed. Every typing look-up asks its reader SQLite's
// `data_version` before trusting what the reader keeps, and a key makes several look-ups per store: inside a
// round, each reader asks once. A round begins with each typing request, so a commit made before the request is
// seen by all of its reads; outside a round every read asks.
#pragma once

#include <cstdint>
#include <expected>

#include "engine/userdata/sqlite.h"

namespace palvo::userdata::read_round {

// Opens a round on this thread for its lifetime (a round inside another replaces it until it ends).
class ReadRound {
 public:
  ReadRound();
  ~ReadRound();
  ReadRound(const ReadRound&) = delete;
  ReadRound& operator=(const ReadRound&) = delete;

 private:
  std::uint64_t outer_;
};

// The round open on this thread; 0 when none.
std::uint64_t current();

// What a reader last learnt of its file's data version, and in which round.
struct VersionCheck {
  std::int64_t data_version = -1;
  std::uint64_t round = 0;
};

// The reader's data version: asked of SQLite unless already asked in the open round.
std::expected<std::int64_t, SqliteError> data_version(Connection& reader, VersionCheck& check);

// A number no view held by a reader of this process had before: a view takes a new one whenever it is read or
// brought up to date, so what a caller keeps of its answers stays true while the number is the same.
std::uint64_t next_view_serial();

}  // namespace palvo::userdata::read_round
