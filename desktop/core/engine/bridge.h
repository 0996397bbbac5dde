// The desktop core's one road to the engines: every engine operation becomes one numbered `Request`, stamped
// with a configuration snapshot and a generation where the call needs them, encoded, handed in process to the
// engine dispatcher and its encoded `Response` checked (id, error code, payload member). A failed call is one
// error-level line "[operation] message" and no answer; nothing retries, each caller decides what no answer means.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/core/engine/transition.h"
#include "desktop/core/engine_settings.h"
#include "envelope.pb.h"

namespace palvo_desktop_core::engine::bridge {

namespace wire = palvo::engine;

// Where encoded requests go. Production always uses `dispatcher_transport`; tests hand a scripted engine to the
// bridge they build.
class EngineTransport {
 public:
  virtual ~EngineTransport() = default;
  virtual std::vector<std::uint8_t> exchange(std::span<const std::uint8_t> request) = 0;
};

// `dispatch::process_request`, on the calling thread.
EngineTransport& dispatcher_transport();

// For benchmarks: while `total` is set, each exchange through `dispatcher_transport` adds its wall time in
// nanoseconds to it, so a key's time less the engine's is the desktop layer's own. Null stops it.
void time_dispatcher_exchanges(std::atomic<std::int64_t>* total);

// The engine's configuration snapshot for these settings (built beside the engine settings).
using palvo_desktop_core::app_config;

// A commit answer: its transition and its commit resolution (all false, outcome 0, without one).
struct CommitResult {
  ComposingTransition transition;
  std::string document_text;
  wire::CommitOutcome outcome = wire::COMMIT_OUTCOME_UNSPECIFIED;
  bool wrote_romanization = false;
  bool earns_auto_space = false;
  bool leaves_trailing_auto_space = false;
  bool taught_next_word = false;

  bool finalized() const { return outcome == wire::COMMIT_OUTCOME_FINALIZED; }
  bool nailed() const { return outcome == wire::COMMIT_OUTCOME_NAILED; }
};

// The candidate being committed, borrowed from the candidate source for the length of one call.
struct CommitContinuousArgs {
  const std::optional<std::string>& hanji;
  std::string_view roman;
  std::string_view display_text;
  std::string_view canonical_tl;
  std::uint32_t consumed_span_end = 0;
  std::uint32_t syllable_count = 0;
  wire::CommitScript script = wire::COMMIT_SCRIPT_LEAD;

  static CommitContinuousArgs of(const ContinuousCandidate& candidate, wire::CommitScript script);
  wire::CommitContinuous to_wire() const;
};

class EngineBridge {
 public:
  // Over the engine dispatcher.
  EngineBridge();
  explicit EngineBridge(EngineTransport& transport) : transport_(&transport) {}

  // The one exchange. `request` carries only its payload member; the id, the snapshot (when given) and the
  // generation (when not 0) are set here. Answers the response whose payload member is set, or nothing.
  std::optional<wire::Response> roundtrip(wire::Request request, std::string_view operation,
                                          std::uint64_t generation,
                                          const std::optional<wire::AppConfig>& config) const;

  // Every request built here carries `next_word_context` with the generation and `now_ms`.
  std::optional<wire::ComposingResponse> composing_response(wire::ComposingRequest method,
                                                            std::string_view operation, std::uint64_t generation,
                                                            std::int64_t now_ms,
                                                            const std::optional<wire::AppConfig>& config) const;
  // The same exchange as `composing_response`, the answer read straight into the desktop's records (its
  // transition and, when it carries them, its candidates, read into `storage`); failures are logged as
  // `composing_response` logs them.
  std::optional<ContinuousFetchResult> composing_answer(wire::ComposingRequest method, std::string_view operation,
                                                        std::uint64_t generation, std::int64_t now_ms,
                                                        std::optional<wire::AppConfig> config,
                                                        std::vector<ContinuousCandidate> storage = {}) const;
  std::optional<CommitResult> commit_result(wire::ComposingRequest method, std::string_view operation,
                                            std::uint64_t generation, std::int64_t now_ms,
                                            const EngineSettings& settings) const;
  std::optional<CommitResult> commit_raw(const EngineSettings& settings, std::uint64_t generation,
                                         std::int64_t now_ms) const;
  std::optional<CommitResult> commit_as_shown(const EngineSettings& settings, std::uint64_t generation,
                                              std::int64_t now_ms) const;

  // Without snapshot or generation.
  std::optional<wire::PhoneticsResponse> phonetics_response(wire::PhoneticsRequest method,
                                                            std::string_view operation) const;
  // False for every failure and for any result other than a boolean.
  bool bool_result(wire::PhoneticsRequest method, std::string_view operation) const;
  std::optional<wire::LexiconResponse> lexicon_response(wire::LexiconRequest method,
                                                        std::string_view operation) const;
  std::optional<wire::UserDataResponse> user_data_response(wire::UserDataRequest method,
                                                           std::string_view operation) const;

  // Sends a next-word method under the settings and generation; a good answer is checked, then dropped.
  void decide(wire::NextWordRequest method, std::string_view operation, const EngineSettings& settings,
              std::uint64_t generation) const;

 private:
  // Numbers, stamps, encodes and sends one request; the answer's bytes and the id it must carry.
  std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> exchange(
      wire::Request& request, std::string_view operation, std::uint64_t generation,
      std::optional<wire::AppConfig> config) const;
  // The checks of an answer to request `id`, on the decoded message.
  static std::optional<wire::Response> checked(std::span<const std::uint8_t> answer, std::uint32_t id,
                                               std::string_view operation);
  static wire::Request composing_request(wire::ComposingRequest method, std::uint64_t generation,
                                         std::int64_t now_ms);

  EngineTransport* transport_;
};

// "[operation] message" at error level, under the bridge's target.
void log_failure(std::string_view operation, std::string_view message);

// "Composing(ComposingResponse { preedit effect })": the member and the names of the fields it holds. Values
// are left out: they may hold typed text, which never goes into a log line above debug level.
std::string payload_debug_form(const wire::Response& response);

namespace internal {
// The process-wide counter of the last request id. Tests put it back to 0 to see the first ids again.
void reset_request_ids_for_test();
// While set, `composing_answer` reads every answer the generic way (strict decode, then the message), so a test
// can hold the two readings' results side by side.
void read_answers_generically_for_test(bool generic);
}  // namespace internal

}  // namespace palvo_desktop_core::engine::bridge

namespace palvo_desktop_core {
using engine::bridge::CommitResult;
using engine::bridge::EngineBridge;
}  // namespace palvo_desktop_core
