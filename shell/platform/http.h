// HTTPS requests for the update feed and packages: https only, also after redirects, and a size cap enforced
// while the body streams in.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace palvo::shell::platform {

struct HttpRequest {
  std::string url;
  std::uint64_t maxBytes = 0;                        // the body may not exceed this
  std::optional<std::filesystem::path> downloadTo;   // stream the body into this file instead of memory
  std::optional<std::chrono::milliseconds> idleTimeout{};   // longest wait for further data; none: the default
  std::optional<std::chrono::milliseconds> totalTimeout{};  // longest time for the whole request; none: the default
};

struct HttpFailure {
  enum class Kind { notHttps, network, status, tooLarge, file };
  Kind kind;
  std::string detail;
  friend bool operator==(const HttpFailure&, const HttpFailure&) = default;
};

struct HttpResponse {
  int status = 0;
  std::string finalUrl;
  std::vector<std::uint8_t> body;  // empty when written to a file
};

class Http {
 public:
  virtual ~Http() = default;
  // Answers once, on the main loop.
  virtual void get(const HttpRequest& request,
                   std::function<void(std::variant<HttpResponse, HttpFailure>)> done) = 0;
};

}  // namespace palvo::shell::platform
