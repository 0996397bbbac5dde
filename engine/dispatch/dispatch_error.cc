/*
 * Two switches turn failure kinds into wire codes and wire codes into log names, with the internal
 * failure as the fallback of both.
 */
#include "engine/dispatch/dispatch_error.h"

namespace palvo::dispatch {

engine::ErrorCode error_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Parse: return engine::FAIL_PARSE;
    case ErrorKind::Io: return engine::FAIL_IO;
    case ErrorKind::Invariant: return engine::FAIL_INVARIANT;
    case ErrorKind::Internal: return engine::FAIL_INTERNAL;
  }
  return engine::FAIL_INTERNAL;
}

std::string_view error_code_log_name(int code) {
  switch (code) {
    case engine::OK: return "Ok";
    case engine::FAIL_PARSE: return "FailParse";
    case engine::FAIL_IO: return "FailIo";
    case engine::FAIL_INVARIANT: return "FailInvariant";
    // FAIL_INTERNAL has no case of its own and lands here with the unknown numbers.
    default: return "FailInternal";
  }
}

}  // namespace palvo::dispatch
