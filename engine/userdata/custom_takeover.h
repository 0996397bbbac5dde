// The custom dictionary's adoption at the end of opening. `CustomDictionaryStore::finish_takeover` (defined in
// custom_takeover.cc) re-derives every entry's search keys for a file this build has not adopted yet (version 3
// or less, or without the PALV mark), stamps it, and rewrites rows that are not in stored form.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "engine/userdata/custom_dictionary.h"

namespace palvo::userdata::custom_dictionary {

// Highest stored version at which re-derivation runs whatever the mark says; the lowest version it writes.
inline constexpr std::int64_t kRederiveAtOrBelow = 3;
inline constexpr std::int64_t kAdoptedVersion = 4;
inline constexpr std::size_t kNormalizeBatchRows = 500;

struct EntryRoman {
  std::string id;
  std::string roman;
};

struct EntryRomans {
  std::vector<EntryRoman> pairs;
  std::uint64_t unreadable = 0;  // rows whose id or roman is not text, left out
};

// Every (id, roman), in table order; rows that are not text are counted and left out rather than failing the
// read, so one damaged entry never blocks the adoption of the others.
std::expected<EntryRomans, SqliteError> entry_romans(Connection& connection);

}  // namespace palvo::userdata::custom_dictionary
