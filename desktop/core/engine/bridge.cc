/*
 * Turns an engine operation into a numbered, encoded request, hands it to a transport and gives
 * back the part of the answer the caller asked for. `exchange` stamps and sends, `checked` decodes
 * and tests the envelope, and `roundtrip` joins the two; the typed methods above them test for
 * their own payload member. `composing_answer` calls `exchange` itself, so that it can try the
 * direct reader on the raw bytes before it falls back on `checked`. A bridge holds just its
 * transport pointer; the request counter, the timing target and the reader switch are shared by
 * the whole process.
 */
#include "desktop/core/engine/bridge.h"

#include <atomic>
#include <cctype>
#include <chrono>

#include "desktop/core/engine/answer_reader.h"
#include "desktop/core/engine_settings.h"
#include "engine/common/log.h"
#include "engine/common/strict_decode.h"
#include "engine/dispatch/process_request.h"

namespace palvo_desktop_core::engine::bridge {
namespace {

constexpr std::string_view kTarget = "palvo_desktop_core::engine::bridge";

// Starts at 0; each exchange takes the fetched value plus one, wrapping modulo 2^32.
std::atomic<std::uint32_t> LAST_REQUEST_ID{0};

// Borrowed from the caller of `time_dispatcher_exchanges`. Storing null does not wait for
// exchanges that have already loaded the pointer, so the total must outlive those too.
std::atomic<std::atomic<std::int64_t>*> EXCHANGE_TIME{nullptr};

std::atomic<bool> READ_GENERICALLY{false};

class DispatcherTransport final : public EngineTransport {
 public:
  std::vector<std::uint8_t> exchange(std::span<const std::uint8_t> request) override {
    // Loaded once into a local: if timing is switched off while the engine works, the pointer
    // tested here is still the one added to below.
    std::atomic<std::int64_t>* total = EXCHANGE_TIME.load(std::memory_order_relaxed);
    if (total == nullptr) return palvo::dispatch::process_request(request);
    // A steady clock, because a change of the system time during the exchange would distort the
    // difference.
    const auto start = std::chrono::steady_clock::now();
    auto answer = palvo::dispatch::process_request(request);
    const auto spent = std::chrono::steady_clock::now() - start;
    // Relaxed order is enough for a running sum, as no other data is published through it.
    total->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(), std::memory_order_relaxed);
    return answer;
  }
};

// "Ok", "FailParse", "FailInternal", "FailIo", "FailInvariant"; a number outside the list reads as FailInternal.
std::string_view error_code_log_name(int code) {
  switch (code) {
    case wire::OK: return "Ok";
    case wire::FAIL_PARSE: return "FailParse";
    case wire::FAIL_IO: return "FailIo";
    case wire::FAIL_INVARIANT: return "FailInvariant";
    default: return "FailInternal";
  }
}

// "case_transform" -> "CaseTransform".
std::string member_log_name(std::string_view field_name) {
  std::string name;
  bool upper = true;
  for (char c : field_name) {
    // The underscore itself is dropped and only raises the letter after it, so "user_data" gives
    // "UserData".
    if (c == '_') {
      upper = true;
      continue;
    }
    // `toupper` is undefined for negative values other than EOF, and a plain `char` may be
    // negative, hence the cast first.
    name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    upper = false;
  }
  return name;
}

// Both members go out empty. Calling the `mutable_` accessor is what marks the member as present,
// so these calls are the whole content of the request although their results are not used.
wire::ComposingRequest named_commit(bool as_shown) {
  wire::ComposingRequest method;
  if (as_shown) {
    method.mutable_commit_as_shown();
  } else {
    method.mutable_commit_raw();
  }
  return method;
}

}  // namespace

// Reaches every bridge that goes through `dispatcher_transport`; exchanges over another transport
// are not counted.
void time_dispatcher_exchanges(std::atomic<std::int64_t>* total) {
  EXCHANGE_TIME.store(total, std::memory_order_relaxed);
}

// Built on the first call and kept until the program ends, so bridges can hold its address without
// owning it. The transport has no state of its own, which lets them all share one.
EngineTransport& dispatcher_transport() {
  static DispatcherTransport transport;
  return transport;
}

CommitContinuousArgs CommitContinuousArgs::of(const ContinuousCandidate& candidate, wire::CommitScript script) {
  return CommitContinuousArgs{candidate.hanji,           candidate.roman,          candidate.display_text,
                              candidate.canonical_tl,    candidate.consumed_span_end, candidate.syllable_count,
                              script};
}

// Copies every text, so the message stays valid after the borrowed candidate is gone. Two names
// change on the way: `display_text` travels as the canonical text and `canonical_tl` as the
// association text. They are easy to swap by mistake, as both are plain strings.
wire::CommitContinuous CommitContinuousArgs::to_wire() const {
  wire::CommitContinuous commit;
  commit.set_consumed_bytes(consumed_span_end);
  commit.set_syllable_count(syllable_count);
  commit.set_canonical_text(std::string(display_text));
  commit.set_association_tl(std::string(canonical_tl));
  // An absent hanji leaves the field unset instead of sending an empty text.
  if (hanji) commit.set_hanji(*hanji);
  commit.set_script(script);
  commit.set_roman(std::string(roman));
  return commit;
}

// The message goes in as an argument, not as part of the format string, so braces in it (as in
// `payload_debug_form`) are printed as they are.
void log_failure(std::string_view operation, std::string_view message) {
  palvo::log::error(kTarget, "[{}] {}", operation, message);
}

// Works by reflection, so a new payload member needs no change here. An answer holding a boolean
// phonetics result reads "Phonetics(PhoneticsResponse { bool_result })", and one with no payload
// reads "None".
std::string payload_debug_form(const wire::Response& response) {
  const auto* oneof = wire::Response::descriptor()->FindOneofByName("payload");
  const auto* reflection = response.GetReflection();
  const auto* field = reflection->GetOneofFieldDescriptor(response, oneof);
  if (field == nullptr) return "None";
  const auto& message = reflection->GetMessage(response, field);
  std::vector<const google::protobuf::FieldDescriptor*> set_fields;
  message.GetReflection()->ListFields(message, &set_fields);
  std::string form = member_log_name(field->name()) + "(" + message.GetDescriptor()->name() + " {";
  for (const auto* set : set_fields) form += " " + set->name();
  form += " })";
  return form;
}

EngineBridge::EngineBridge() : transport_(&dispatcher_transport()) {}

std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> EngineBridge::exchange(
    wire::Request& request, std::string_view operation, std::uint64_t generation,
    std::optional<wire::AppConfig> config) const {
  // The atomic add gives concurrent callers different ids. After a reset the first id is 1; with
  // the counter at 4294967295 this request gets 0 and the next one 1. The number is used up even
  // when encoding fails below.
  const std::uint32_t id = LAST_REQUEST_ID.fetch_add(1) + 1;
  if (palvo::log::enabled(palvo::log::Level::Debug)) {
    palvo::log::debug(kTarget, "[engine->] op={} id={} generation={}", operation, id, generation);
  }
  request.set_id(id);
  if (config) {
    *request.mutable_config_snapshot() = std::move(*config);
  } else {
    // Without this, a snapshot already present in the caller's request would be sent along.
    request.clear_config_snapshot();
  }
  request.set_generation(generation);

  // The size is taken after the last field is set, because the buffer is cut to exactly this
  // length. Any further stamp belongs above this line.
  std::vector<std::uint8_t> bytes(request.ByteSizeLong());
  if (!request.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()))) {
    log_failure(operation, "request encode failed");
    return std::nullopt;
  }
  return std::pair{id, transport_->exchange(bytes)};
}

// The order of the tests decides what gets logged. The id comes before the error code, since the
// error of another request's answer says nothing about this one. The error code comes before the
// payload, so that a failed operation without a payload is reported by its error and not as an
// empty answer.
std::optional<wire::Response> EngineBridge::checked(std::span<const std::uint8_t> answer, std::uint32_t id,
                                                    std::string_view operation) {
  wire::Response response;
  if (auto decoded = palvo::common::strict_decode(answer, response); !decoded) {
    log_failure(operation, "response decode failed: " + decoded.error().description());
    return std::nullopt;
  }
  if (response.id() != id) {
    log_failure(operation, fmt::format("response id {} does not match request {}", response.id(), id));
    return std::nullopt;
  }
  if (static_cast<int>(response.error()) != wire::OK) {
    log_failure(operation, fmt::format("engine returned {}", error_code_log_name(response.error())));
    return std::nullopt;
  }
  if (response.payload_case() == wire::Response::PAYLOAD_NOT_SET) {
    log_failure(operation, "response carried no payload");
    return std::nullopt;
  }
  return response;
}

// Takes the request by value because `exchange` writes the id, snapshot and generation into it.
// The configuration is copied here, while `composing_answer` takes its own and moves it.
std::optional<wire::Response> EngineBridge::roundtrip(wire::Request request, std::string_view operation,
                                                      std::uint64_t generation,
                                                      const std::optional<wire::AppConfig>& config) const {
  auto exchanged = exchange(request, operation, generation, config);
  if (!exchanged) return std::nullopt;
  return checked(exchanged->second, exchanged->first, operation);
}

// The generation is written into the context here and a second time into the envelope by
// `exchange`. Both callers pass the same number to both, and the two should stay equal.
wire::Request EngineBridge::composing_request(wire::ComposingRequest method, std::uint64_t generation,
                                              std::int64_t now_ms) {
  auto* context = method.mutable_next_word_context();
  context->set_generation(generation);
  context->set_now_ms(now_ms);
  wire::Request request;
  *request.mutable_composing() = std::move(method);
  return request;
}

std::optional<wire::ComposingResponse> EngineBridge::composing_response(
    wire::ComposingRequest method, std::string_view operation, std::uint64_t generation, std::int64_t now_ms,
    const std::optional<wire::AppConfig>& config) const {
  auto response = roundtrip(composing_request(std::move(method), generation, now_ms), operation, generation, config);
  if (!response) return std::nullopt;
  // `checked` only proves that some payload is set, so an answer with another member gets this far
  // and is turned away here.
  if (!response->has_composing()) {
    log_failure(operation, "expected a composing payload, got " + payload_debug_form(*response));
    return std::nullopt;
  }
  // Moved out of the local response, which is about to be destroyed, to spare a copy of the whole
  // answer.
  return std::move(*response->mutable_composing());
}

std::optional<ContinuousFetchResult> EngineBridge::composing_answer(
    wire::ComposingRequest method, std::string_view operation, std::uint64_t generation, std::int64_t now_ms,
    std::optional<wire::AppConfig> config, std::vector<ContinuousCandidate> storage) const {
  wire::Request request = composing_request(std::move(method), generation, now_ms);
  auto exchanged = exchange(request, operation, generation, std::move(config));
  if (!exchanged) return std::nullopt;
  // These names refer into `exchanged`, which keeps the bytes alive for both readers.
  const auto& [id, answer] = *exchanged;
  if (!READ_GENERICALLY.load(std::memory_order_relaxed)) {
    // `storage` is given away with this attempt, so the road below builds its list without it. A
    // refusal is no failure yet: the same bytes are decoded again below, where any failure is
    // logged, and the engine is not asked twice.
    if (auto read = answer_reader::read_composing_answer(answer, id, std::move(storage))) return read;
  }
  auto response = checked(answer, id, operation);
  if (!response) return std::nullopt;
  if (!response->has_composing()) {
    log_failure(operation, "expected a composing payload, got " + payload_debug_form(*response));
    return std::nullopt;
  }
  return ContinuousFetchResult::decode(response->composing());
}

// Nothing comes back only when the exchange fails. An answer without a commit resolution still
// gives a result with its transition, and then `finalized()` and `nailed()` are both false, so
// callers must tell the two cases apart.
std::optional<CommitResult> EngineBridge::commit_result(wire::ComposingRequest method, std::string_view operation,
                                                        std::uint64_t generation, std::int64_t now_ms,
                                                        const EngineSettings& settings) const {
  auto response = composing_response(std::move(method), operation, generation, now_ms, app_config(settings));
  if (!response) return std::nullopt;
  CommitResult result;
  result.transition = ComposingTransition::decode(*response);
  if (response->has_commit()) {
    const auto& commit = response->commit();
    result.document_text = commit.document_text();
    result.outcome = commit.outcome();
    result.wrote_romanization = commit.wrote_romanization();
    result.earns_auto_space = commit.earns_auto_space();
    result.leaves_trailing_auto_space = commit.leaves_trailing_auto_space();
    result.taught_next_word = commit.taught_next_word();
  }
  return result;
}

std::optional<CommitResult> EngineBridge::commit_raw(const EngineSettings& settings, std::uint64_t generation,
                                                     std::int64_t now_ms) const {
  return commit_result(named_commit(false), "composingCommitRaw", generation, now_ms, settings);
}

std::optional<CommitResult> EngineBridge::commit_as_shown(const EngineSettings& settings, std::uint64_t generation,
                                                          std::int64_t now_ms) const {
  return commit_result(named_commit(true), "composingCommitAsShown", generation, now_ms, settings);
}

std::optional<wire::PhoneticsResponse> EngineBridge::phonetics_response(wire::PhoneticsRequest method,
                                                                        std::string_view operation) const {
  wire::Request request;
  *request.mutable_phonetics() = std::move(method);
  auto response = roundtrip(std::move(request), operation, 0, std::nullopt);
  if (!response) return std::nullopt;
  if (!response->has_phonetics()) {
    log_failure(operation, "expected a phonetics payload, got " + payload_debug_form(*response));
    return std::nullopt;
  }
  return std::move(*response->mutable_phonetics());
}

// A false from the engine and a failed call look the same to the caller; just the log line tells
// them apart.
bool EngineBridge::bool_result(wire::PhoneticsRequest method, std::string_view operation) const {
  auto response = phonetics_response(std::move(method), operation);
  if (!response) return false;
  // Presence is tested apart from the value, so a real false passes without being logged as a
  // missing result.
  if (!response->has_bool_result()) {
    log_failure(operation, "response carried no bool result");
    return false;
  }
  return response->bool_result().value();
}

std::optional<wire::LexiconResponse> EngineBridge::lexicon_response(wire::LexiconRequest method,
                                                                    std::string_view operation) const {
  wire::Request request;
  *request.mutable_lexicon() = std::move(method);
  auto response = roundtrip(std::move(request), operation, 0, std::nullopt);
  if (!response) return std::nullopt;
  if (!response->has_lexicon()) {
    log_failure(operation, "expected a lexicon payload, got " + payload_debug_form(*response));
    return std::nullopt;
  }
  return std::move(*response->mutable_lexicon());
}

std::optional<wire::UserDataResponse> EngineBridge::user_data_response(wire::UserDataRequest method,
                                                                       std::string_view operation) const {
  wire::Request request;
  *request.mutable_user_data() = std::move(method);
  auto response = roundtrip(std::move(request), operation, 0, std::nullopt);
  if (!response) return std::nullopt;
  if (!response->has_user_data()) {
    log_failure(operation, "response carried no user-data payload");
    return std::nullopt;
  }
  return std::move(*response->mutable_user_data());
}

// The caller gets no sign of failure, which shows up in the log alone, so nothing that follows may
// depend on the engine having accepted the method.
void EngineBridge::decide(wire::NextWordRequest method, std::string_view operation, const EngineSettings& settings,
                          std::uint64_t generation) const {
  wire::Request request;
  *request.mutable_nextword() = std::move(method);
  auto response = roundtrip(std::move(request), operation, generation, app_config(settings));
  if (!response) return;
  if (!response->has_nextword()) {
    log_failure(operation, "expected a nextword payload, got " + payload_debug_form(*response));
    return;
  }
  if (!response->nextword().has_decide()) log_failure(operation, "expected a decide result");
}

namespace internal {
void reset_request_ids_for_test() { LAST_REQUEST_ID.store(0); }
// The switch holds for every bridge in the process until it is put back, so a test that sets it
// must also clear it.
void read_answers_generically_for_test(bool generic) { READ_GENERICALLY.store(generic); }
}  // namespace internal

}  // namespace palvo_desktop_core::engine::bridge
