/*
 * Performs https GET requests, each as a Transfer object that deletes itself after answering.
 * start() checks the URL and opens the download file, hop() sends one request, and replyFinished()
 * either hops on to a redirect target or answers. Answers go through finish(), which gives up the
 * callback and clears reply_. The reply handlers therefore test reply_ first, as an earlier step
 * may already have ended the transfer.
 */
#include "shell/platform/qt_services/qt_http.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace palvo::shell::platform::qt {
namespace {

using Answer = std::variant<HttpResponse, HttpFailure>;

bool isHttps(const QUrl& url) { return url.isValid() && url.scheme().compare("https", Qt::CaseInsensitive) == 0; }

// One request with its redirect hops; deletes itself once it has answered.
class Transfer final : public QObject {
 public:
  Transfer(HttpRequest request, QtHttp::Options options, std::function<void(Answer)> done, QObject* parent)
      : QObject(parent), request_(std::move(request)), options_(std::move(options)), done_(std::move(done)) {
    total_.setSingleShot(true);
    connect(&total_, &QTimer::timeout, this, [this] { finish(HttpFailure{HttpFailure::Kind::network, "timed out"}); });
  }

  void start() {
    // Strict mode rejects a malformed URL instead of repairing it.
    const QUrl url(QString::fromStdString(request_.url), QUrl::StrictMode);
    if (!isHttps(url)) {
      // Still answered later, on the loop, as the interface promises.
      QTimer::singleShot(0, this, [this] { finish(HttpFailure{HttpFailure::Kind::notHttps, request_.url}); });
      return;
    }
    if (request_.downloadTo) {
      file_ = std::make_unique<QFile>(QString::fromStdString(request_.downloadTo->string()));
      // Access is narrowed to the owner before any of the body is written.
      if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate) ||
          !file_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        QTimer::singleShot(0, this, [this] {
          finish(HttpFailure{HttpFailure::Kind::file, file_->errorString().toStdString()});
        });
        return;
      }
    }
    // Started here and not in hop(), so all redirects share one time budget.
    total_.start(request_.totalTimeout.value_or(options_.totalTimeout));
    hop(url);
  }

 private:
  void hop(const QUrl& url) {
    current_ = url;
    // Each hop counts from zero with an empty file, so the size cap applies to the final body
    // alone.
    received_ = 0;
    if (file_) {
      file_->resize(0);
      file_->seek(0);
    }
    QNetworkRequest request(url);
    // Qt must not follow redirects itself, or their targets would skip the https check in
    // replyFinished().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(static_cast<int>(request_.idleTimeout.value_or(options_.idleTimeout).count()));
    if (!options_.extraCaCertificates.isEmpty()) {
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      // Added to the default configuration, so the system's certificates stay in force.
      ssl.addCaCertificates(options_.extraCaCertificates);
      request.setSslConfiguration(ssl);
    }
    reply_ = manager_.get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { checkAnnouncedLength(); });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { readBody(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { replyFinished(); });
  }

  bool isRedirect() const {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Other 3xx codes, such as 304, are handed to the caller as ordinary responses.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  }

  void checkAnnouncedLength() {
    if (!reply_ || isRedirect()) return;
    bool known = false;
    const qulonglong length = reply_->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
    // Ends an oversized transfer before its body is read. Without a usable length header known
    // stays false, and the count in readBody() decides.
    if (known && length > request_.maxBytes) finish(HttpFailure{HttpFailure::Kind::tooLarge, request_.url});
  }

  void readBody() {
    if (!reply_) return;
    if (isRedirect()) {
      reply_->readAll();  // the redirect's own body is never kept
      return;
    }
    const QByteArray chunk = reply_->readAll();
    received_ += static_cast<std::uint64_t>(chunk.size());
    // Checked before storing: with a cap of 1000, 900 bytes received and a chunk of 200, the sum
    // of 1100 fails and none of that chunk is kept. Exactly 1000 passes.
    if (received_ > request_.maxBytes) return finish(HttpFailure{HttpFailure::Kind::tooLarge, request_.url});
    if (file_) {
      if (file_->write(chunk) != chunk.size())
        return finish(HttpFailure{HttpFailure::Kind::file, file_->errorString().toStdString()});
    } else {
      body_.insert(body_.end(), chunk.begin(), chunk.end());
    }
  }

  void replyFinished() {
    if (!reply_) return;
    if (reply_->error() != QNetworkReply::NoError && !isRedirect() &&
        reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
      return finish(HttpFailure{HttpFailure::Kind::network, reply_->errorString().toStdString()});
    // Takes what arrived since the last readyRead. This can itself finish the transfer, hence the
    // second null check.
    readBody();
    if (!reply_) return;
    if (isRedirect()) {
      // A redirect may give a relative target, which is resolved against the current hop and not
      // the first URL.
      const QUrl target = current_.resolved(reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
      if (!isHttps(target)) return finish(HttpFailure{HttpFailure::Kind::notHttps, target.toString().toStdString()});
      // With a limit of 10, ten redirects are followed and the eleventh fails.
      if (++redirects_ > options_.maxRedirects)
        return finish(HttpFailure{HttpFailure::Kind::network, "too many redirects"});
      // The old reply is detached before the next hop, so no late signal of it is taken for the
      // new one. It is deleted later because its finished signal is still running.
      reply_->disconnect(this);
      reply_->deleteLater();
      reply_ = nullptr;
      body_.clear();
      return hop(target);
    }
    HttpResponse response;
    response.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.finalUrl = current_.toString(QUrl::FullyEncoded).toStdString();
    response.body = std::move(body_);
    // QFile buffers writes, so a full disk may show only here; flushing first keeps that from
    // being reported as success. For a download the response body stays empty.
    if (file_ && !file_->flush())
      return finish(HttpFailure{HttpFailure::Kind::file, file_->errorString().toStdString()});
    finish(std::move(response));
  }

  void finish(Answer answer) {
    if (!done_) return;
    total_.stop();
    if (reply_) {
      // abort() emits finished at once, so disconnecting first keeps replyFinished() from being
      // entered again.
      reply_->disconnect(this);
      reply_->abort();
      reply_->deleteLater();
      reply_ = nullptr;
    }
    // Closed before the callback runs, so the caller finds the file fully written out.
    if (file_) file_->close();
    // Moved out first, so a second call to finish() returns at the top and answers nothing.
    auto done = std::move(done_);
    done_ = nullptr;
    deleteLater();
    done(std::move(answer));
  }

  HttpRequest request_;
  QtHttp::Options options_;
  std::function<void(Answer)> done_;
  QNetworkAccessManager manager_{this};
  QNetworkReply* reply_ = nullptr;
  QUrl current_;
  QTimer total_{this};
  std::unique_ptr<QFile> file_;
  std::vector<std::uint8_t> body_;
  std::uint64_t received_ = 0;
  int redirects_ = 0;
};

}  // namespace

void QtHttp::get(const HttpRequest& request, std::function<void(Answer)> done) {
  // The parent is only for cleanup when the QtHttp goes first; otherwise the transfer deletes
  // itself.
  auto* transfer = new Transfer(request, options_, std::move(done), &transfers_);
  transfer->start();
}

}  // namespace palvo::shell::platform::qt
