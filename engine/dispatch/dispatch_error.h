// The failure an engine road hands back to the dispatcher, and the one mapping from its kind to an ErrorCode.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "envelope.pb.h"

namespace palvo::dispatch {

enum class ErrorKind { Parse, Io, Invariant, Internal };

struct DispatchError {
  ErrorKind kind = ErrorKind::Invariant;
  std::string text;  // the engine's display text, quoted in the dispatcher's log line
  // The payload came without its method; the lexicon and case roads have their own log line for it.
  bool missing_method = false;

  static DispatchError parse(std::string text) { return {ErrorKind::Parse, std::move(text)}; }
  static DispatchError io(std::string text) { return {ErrorKind::Io, std::move(text)}; }
  static DispatchError invariant(std::string text) { return {ErrorKind::Invariant, std::move(text)}; }
  static DispatchError internal(std::string text) { return {ErrorKind::Internal, std::move(text)}; }
  static DispatchError no_method(std::string text) { return {ErrorKind::Invariant, std::move(text), true}; }
};

using RoadResult = std::expected<void, DispatchError>;

// Parse -> FAIL_PARSE, Io -> FAIL_IO, Invariant -> FAIL_INVARIANT, Internal -> FAIL_INTERNAL.
engine::ErrorCode error_code(ErrorKind kind);

// "Ok", "FailParse", "FailInternal", "FailIo", "FailInvariant"; a number outside the list reads as FailInternal.
std::string_view error_code_log_name(int code);

}  // namespace palvo::dispatch
