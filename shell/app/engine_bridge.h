// The shell's direct road to the engines (user data and one phonetics question): numbered engine requests
// without configuration snapshot or generation, and the one-time installation of the core log sink.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/ffi/palvo_core.h"
#include "envelope.pb.h"

namespace palvo::shell {

class EngineBridge {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Transport = std::function<Bytes(std::span<const std::uint8_t>)>;

  // process_request_bytes: copies the answer and hands the core's vector back to it.
  static Bytes processRequest(std::span<const std::uint8_t> request);

  // The process's bridge over the core; its first request has id 1.
  static EngineBridge& shared();

  explicit EngineBridge(Transport transport = processRequest) : transport_(std::move(transport)) {}

  // `payload` carries one payload member; the bridge sets the id and leaves snapshot and generation out. Answers
  // the response when its id matches, its error is OK and it carries a payload; nothing otherwise.
  std::optional<engine::Response> roundtrip(engine::Request payload, std::string_view op);

  // Whether `text` is punctuation that attaches to the preceding word; false without a usable answer.
  bool isAttachingPunctuation(std::string_view text);

  // Installs, once per process, a sink that discards every record, and switches the core's logging off (level 0).
  static void installLoggerSink();

  // The calls installLoggerSink makes, so that a test can watch them with an installer of its own.
  struct LogApi {
    void (*install)(CoreLogSink sink) = install_logger_sink;
    void (*set_level)(std::uint8_t level) = set_log_level;
  };
  class LoggerSinkInstaller {
   public:
    explicit LoggerSinkInstaller(LogApi api) : api_(api) {}
    void install();

   private:
    LogApi api_;
    std::mutex install_lock_;
    bool installed_ = false;
  };

 private:
  Transport transport_;
  std::mutex request_id_lock_;
  std::uint32_t last_request_id_ = 0;
};

// The sink's handler, called by the core with texts valid during the call only.
class CoreLogSinkHandler {
 public:
  using Handler = std::function<void(std::uint8_t level, std::string_view category, std::string_view message)>;
  explicit CoreLogSinkHandler(Handler handler) : handleRecord(std::move(handler)) {}

  // The C sink over a new handler; the core releases it through the sink's free.
  static CoreLogSink make(Handler handler);

  Handler handleRecord;
};

}  // namespace palvo::shell
