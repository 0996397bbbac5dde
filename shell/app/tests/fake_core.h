// A scripted stand-in for one of the core's byte entries: it records what it was sent and answers with a
// function of the decoded request.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "shell/app/codec.h"

namespace palvo::shell::testing {

template <class Request, class Response>
class FakeCore {
 public:
  using Answer = std::function<Response(const Request&)>;

  explicit FakeCore(Answer answer = {}) : answer_(std::move(answer)) {}
  void answer_with(Answer answer) { answer_ = std::move(answer); }

  // Raw answer bytes, for answers no Response can hold (empty, garbage).
  void answer_bytes(std::vector<std::uint8_t> bytes) {
    raw_ = std::move(bytes);
    use_raw_ = true;
  }

  std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)> transport() {
    return [this](std::span<const std::uint8_t> bytes) {
      Request request;
      EXPECT_TRUE(codec::decode(bytes, request));
      std::lock_guard lock(lock_);
      requests_.push_back(request);
      if (use_raw_) return raw_;
      auto encoded = codec::encode(answer_ ? answer_(request) : Response());
      return encoded ? *encoded : std::vector<std::uint8_t>{};
    };
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(lock_);
    return requests_;
  }

 private:
  Answer answer_;
  std::vector<std::uint8_t> raw_;
  bool use_raw_ = false;
  mutable std::mutex lock_;
  std::vector<Request> requests_;
};

// Collects the debug logger's lines while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  bool contains(std::string_view fragment) const;

 private:
  struct Shared {
    std::mutex lock;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace palvo::shell::testing
