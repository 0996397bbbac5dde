// HTTP over QtNetwork for the update path: https only, also on every redirect hop (followed here, not by Qt),
// the size cap enforced while the body streams in, an idle and a total deadline, and nothing persisted between
// requests (each has its own access manager: no cache, no cookies, no stored credentials).
#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>

#include <chrono>

#include "shell/platform/http.h"

namespace palvo::shell::platform::qt {

class QtHttp final : public Http {
 public:
  struct Options {
    std::chrono::milliseconds idleTimeout{30'000};      // longest wait for further data
    std::chrono::milliseconds totalTimeout{1'200'000};  // longest time for the whole request
    int maxRedirects = 10;
    QList<QSslCertificate> extraCaCertificates;  // trusted besides the system's (tests)
  };

  QtHttp() : QtHttp(Options{}) {}
  explicit QtHttp(Options options) : options_(std::move(options)) {}

  // Requests still in flight when this is destroyed are dropped unanswered. Not to be destroyed from inside one
  // of its own answers: the request answering is still on the stack.
  void get(const HttpRequest& request, std::function<void(std::variant<HttpResponse, HttpFailure>)> done) override;

 private:
  Options options_;
  QObject transfers_;  // parent of every request, so none outlives this
};

}  // namespace palvo::shell::platform::qt
