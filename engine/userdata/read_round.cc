/*
 * Numbers rounds and views from process-wide counters, keeps the open round per thread, and lets a
 * reader reuse its data version within one round.
 */
#include "engine/userdata/read_round.h"

#include <atomic>

namespace palvo::userdata::read_round {

namespace {

std::atomic<std::uint64_t> next_round{1};
std::atomic<std::uint64_t> next_serial{1};
thread_local std::uint64_t open_round = 0;

}  // namespace

ReadRound::ReadRound() : outer_(open_round) { open_round = next_round.fetch_add(1, std::memory_order_relaxed); }

ReadRound::~ReadRound() { open_round = outer_; }

std::uint64_t current() { return open_round; }

std::expected<std::int64_t, SqliteError> data_version(Connection& reader, VersionCheck& check) {
  const std::uint64_t round = current();
  // With round 7 open, the first call stores 7 and later ones skip the query; round 8 asks again.
  // Outside a round, 0 never matches.
  if (round != 0 && check.round == round) return check.data_version;
  auto version = reader.query_int64("PRAGMA data_version;");
  if (!version) return std::unexpected(std::move(version.error()));
  check.data_version = *version;
  check.round = round;
  return *version;
}

std::uint64_t next_view_serial() { return next_serial.fetch_add(1, std::memory_order_relaxed); }

}  // namespace palvo::userdata::read_round
