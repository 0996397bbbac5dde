// The engine side of the C entry points. Nothing thrown inside may cross them.
#include <cstdlib>
#include <memory>
#include <span>

#include "engine/common/log.h"
#include "engine/dispatch/process_request.h"
#include "engine/ffi/byte_vector.h"
#include "engine/ffi/palvo_core.h"

namespace {

// Owns the shell's sink: `free` runs when the core lets go of it.
class ShellSink final : public palvo::log::Sink {
 public:
  explicit ShellSink(CoreLogSink sink) : sink_(sink) {}
  ~ShellSink() override {
    if (sink_.free != nullptr) sink_.free(sink_.context);
  }
  ShellSink(const ShellSink&) = delete;
  ShellSink& operator=(const ShellSink&) = delete;

  void log(palvo::log::Level level, const std::string& category, const std::string& message) override {
    if (sink_.log != nullptr) {
      sink_.log(sink_.context, static_cast<std::uint8_t>(level), category.c_str(), message.c_str());
    }
  }

 private:
  CoreLogSink sink_;
};

// Id 0, `code`, no payload. Only memory exhaustion can fail here; the empty answer then reads as undecodable.
PalvoByteVector error_answer(palvo::engine::ErrorCode code) noexcept {
  try {
    return palvo::ffi::to_byte_vector(palvo::dispatch::encode_error(code));
  } catch (...) {
    return PalvoByteVector{0, nullptr, 0};
  }
}

}  // namespace

extern "C" {

PALVO_EXPORT PalvoByteVector process_request_bytes(const uint8_t* ptr, size_t len) {
  if (len > palvo::ffi::kMaxRequestBytes) return error_answer(palvo::engine::FAIL_INVARIANT);
  try {
    if (ptr == nullptr && len != 0) {
      // No bytes to read: treated like bytes that do not decode.
      palvo::log::warn("dispatch", "engine request decode failed: null buffer of {} bytes", len);
      return error_answer(palvo::engine::FAIL_PARSE);
    }
    const std::span<const std::uint8_t> request(ptr, ptr == nullptr ? 0 : len);
    const std::vector<std::uint8_t> answer = palvo::dispatch::process_request(request);
    return palvo::ffi::to_byte_vector(answer);
  } catch (...) {
    return error_answer(palvo::engine::FAIL_INTERNAL);
  }
}

PALVO_EXPORT void palvo_byte_vector_free(PalvoByteVector v) { std::free(v.ptr); }

PALVO_EXPORT void install_logger_sink(CoreLogSink sink) {
  try {
    palvo::log::install_sink(std::make_unique<ShellSink>(sink));
  } catch (...) {
    // Could not even hold the sink: give it back to the shell.
    if (sink.free != nullptr) sink.free(sink.context);
  }
}

PALVO_EXPORT void set_log_level(uint8_t level) {
  try {
    palvo::log::set_level_from_byte(level);
  } catch (...) {
  }
}

PALVO_EXPORT bool e2e_trace_open(const char*) { return false; }

PALVO_EXPORT PalvoByteVector panic_for_test(void) { return error_answer(palvo::engine::FAIL_INVARIANT); }

}  // extern "C"
