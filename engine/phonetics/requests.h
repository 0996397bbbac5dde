// Handlers of the engine's letter-case and phonetics payloads: one message in, its response payload or a typed
// error out. The dispatcher logs the error's text at warning level and maps the kind to an ErrorCode.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "case.pb.h"
#include "envelope.pb.h"
#include "phonetics.pb.h"

namespace palvo::phonetics {

enum class RequestErrorKind {
  MissingMethod,  // answered FAIL_INVARIANT
};

struct RequestError {
  RequestErrorKind kind;
  std::string text;  // quoted in the dispatcher's log line
};

namespace api {
// A phonetics request without a method: "unsupported op (e.g. PhoneticsRequest.method is None — likely proto
// schema mismatch)". The dispatcher answers FAIL_INVARIANT.
using PhoneticsError = RequestError;

// The text that replaces a double space, or "" when none applies: ". " or, full width, "。". A plain space typed
// 0 to 299 ms earlier after a letter, mark or number counts.
std::string double_space_period(std::string_view text_before_caret, std::int64_t millis_since_plain_space,
                                bool full_width);
}  // namespace api

// Every method gets its result member, also for empty texts. The configuration snapshot is not consulted.
std::expected<engine::PhoneticsResponse, api::PhoneticsError> handle_phonetics(
    const engine::PhoneticsRequest& request);

// `config` is the request's snapshot, or an all-default AppConfig when it had none (TL tables, no marker step).
std::expected<engine::CaseResponse, RequestError> handle_case_transform(const engine::CaseRequest& request,
                                                                         const engine::AppConfig& config);

}  // namespace palvo::phonetics
