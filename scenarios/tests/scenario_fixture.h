// One process-wide set-up for every scenario: a small dictionary written by our own writers and installed through
// the byte entry, and user data opened in a fresh folder. Both are singletons of the process, so this runs once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "envelope.pb.h"

namespace palvo::scenarios {

// One encoded request through `process_request_bytes`, the answer decoded (a failed decode fails the test).
engine::Response send(const engine::Request& request);

// Waits until every write queued so far on the four user-data stores has run.
void flush_user_data();

// The folder user data was opened in.
const std::string& user_data_directory();

// A generation no other scenario has used: each scenario composes in a session of its own.
std::uint64_t fresh_generation();

// The typing session of one scenario: every composing request carries the generation, the configuration and the
// next-word context (generation + now), as the shell sends them.
struct Session {
  std::uint64_t generation = fresh_generation();
  std::int64_t now_ms = 1'700'000'000'000;
  engine::AppConfig config;

  engine::Response composing(const engine::ComposingRequest& composing);
  engine::ComposingResponse type(std::string_view letters);  // one Append per byte; the last answer
  engine::ComposingResponse backspace();
  engine::ComposingResponse fetch();
  // Echoes a listed cell as the pick, the way the shell does.
  engine::ComposingResponse pick(const engine::CandidateMessage& cell);
  engine::ComposingResponse commit_as_shown();
  engine::ComposingResponse commit_raw();
  engine::ComposingResponse confirm_then_insert(std::string text);
};

// The Han texts of a listing, in order.
std::vector<std::string> hanji_of(const engine::ComposingResponse& listing);

// Dictionary fixture, per reading:
//   tâi: 臺 (cost 300), 台 (cost 400), 抬 (cost 500)   tâi-uân: 臺灣 (cost 200)
//   uân: 灣 (cost 300), 完 (cost 350)                 lâng: 人 (cost 100)
// No association continuations: any prediction comes from what the user taught.

}  // namespace palvo::scenarios
