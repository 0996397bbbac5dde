// The update path against a real HTTPS server on 127.0.0.1 with certificates made at test time.
#include "shell/platform/qt_services/qt_http.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

#include <csignal>
#include <cstdlib>
#include <map>

#include "shell/platform/qt/main_loop_scheduler.h"
#include "shell/platform/qt_services/qt_child_processes.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/updates/update_installation.h"
#include "shell/updates/update_manifest.h"
#include "shell/updates/tests/signing_fixture.h"

namespace palvo::shell::platform::qt {
namespace {

namespace fs = std::filesystem;
using updates::testing::KeyPair;
using updates::testing::ScratchFolder;

// A small HTTPS server: each path answers with fixed raw bytes (status line, headers, body) and then closes, or
// stalls when the answer is empty.
class TestHttpsServer {
 public:
  // Listens on port 0, so the system picks a free port for each listener; url() and plainUrl()
  // read it back. Both listeners live on the test's own thread and answer only while the test runs
  // the event loop.
  TestHttpsServer(const KeyPair& identity) {
    QFile certificate(QString::fromStdString(identity.certificate.string()));
    QFile key(QString::fromStdString(identity.key.string()));
    certificate.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(certificate.readAll()));
    // The key is read as an elliptic-curve key, so the identity handed in must hold one; a key of
    // another kind would load as a null key and the handshakes would fail.
    ssl.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    server_.setSslConfiguration(ssl);
    // QSslServer queues a socket only once its TLS handshake is done. This signal follows that
    // queueing, whereas newConnection could come while accept() would still find nothing.
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("listen failed");
    plain_.listen(QHostAddress::LocalHost, 0);
    // Counts bare TCP connections and never reads or answers them, so even a client that connects
    // and sends nothing shows up in the tests' final checks.
    QObject::connect(&plain_, &QTcpServer::newConnection, [this] { ++plainConnections; });
  }

  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(server_.serverPort()) + std::string(path);
  }
  std::string plainUrl(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(plain_.serverPort()) + std::string(path);
  }

  // Builds the raw reply. Without announceLength the client learns the end of the body only from
  // the closing connection, so a size limit has to be applied while the bytes arrive. Each extra
  // header must bring its own line end, since the text is pasted in as it is: a body of "{}" gives
  // "Content-Length: 2" after them.
  static std::string answer(int status, std::string_view body, bool announceLength = true,
                            std::string extraHeaders = "") {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n" + extraHeaders;
    if (announceLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + std::string(body);
  }
  // The target may be a bare path, which resolves against the https address just asked, or a full
  // URL, as the tests use to point at the plain listener.
  static std::string redirect(const std::string& to) { return answer(302, "", true, "Location: " + to + "\r\n"); }

  // Looked up when a request arrives, so a test may fill it after the server has started. A path
  // that is absent gets a 404, while one present with an empty string gets silence.
  std::map<std::string, std::string> routes;
  int plainConnections = 0;
  std::vector<std::string> requested;

 private:
  void accept() {
    // Drains the whole queue, because several connections may be waiting by the time the signal is
    // handled.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      // The request can arrive in pieces, so the bytes are gathered here across reads. The handler
      // shares ownership, which keeps the buffer alive as long as the socket's connection to it.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (!buffer->contains("\r\n\r\n")) return;
        // The first line, such as "GET /feed HTTP/1.1", splits into three parts, and the second is
        // the path.
        const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const std::string path = line.size() > 1 ? line[1].toStdString() : "";
        requested.push_back(path);
        const auto route = routes.find(path);
        const std::string bytes = route == routes.end() ? answer(404, "") : route->second;
        if (bytes.empty()) return;  // stall
        // The size is passed explicitly because packages and signatures hold zero bytes, at which
        // a plain C string would end.
        socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Closes only after the pending bytes are written, so the client gets the whole answer
        // first.
        socket->disconnectFromHost();
      });
      // Deletion waits for the event loop, since the socket is still emitting its own signal at
      // this point.
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  QSslServer server_;
  QTcpServer plain_;
};

// Shares one set of certificates across the suite and gives each test a fresh application, loop,
// server and client. Members are built in the order declared and destroyed in reverse, so the
// application exists before any socket or timer and outlasts them all.
class QtHttpTest : public ::testing::Test {
 protected:
  // Makes two separate roots: one vouches for the HTTPS server, the other for package signers, so
  // trust in the connection says nothing about a package.
  static void SetUpTestSuite() {
    scratch = new ScratchFolder();
    const auto& dir = scratch->path();
    tlsRoot = updates::testing::makeRoot(dir, "TLS Root");
    tlsServer = updates::testing::makeLeaf(dir, "server", tlsRoot, "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1");
    signingRoot = updates::testing::makeRoot(dir, "Signing Root");
    signer = updates::testing::makeLeaf(dir, "signer", signingRoot, "/CN=Palvo Package Signing: Palvo/OU=TEAM1");
    // Chains to the same root as signer but bears another name and team, so a refusal of its
    // packages cannot come from the chain and must come from the identity.
    otherSigner = updates::testing::makeLeaf(dir, "other", signingRoot, "/CN=Palvo Package Signing: X/OU=TEAM9");
  }
  static void TearDownTestSuite() { delete scratch; }

  // Trusts the root made for this run and sets short limits. Both 1.5 s and 8 s lie below the 15 s
  // of spinUntil(), so a stalled path yields its failure before the test stops waiting.
  QtHttp::Options options() {
    QtHttp::Options o;
    QFile root(QString::fromStdString(tlsRoot.certificate.string()));
    root.open(QIODevice::ReadOnly);
    o.extraCaCertificates = {QSslCertificate(root.readAll())};
    o.idleTimeout = std::chrono::milliseconds(1'500);
    o.totalTimeout = std::chrono::milliseconds(8'000);
    return o;
  }

  // Runs the event loop until the condition holds or 15 s have passed. Client and server share
  // this thread, so a blocking wait would keep both from moving. The condition is asked once more
  // at the end, so an answer in the last round still counts.
  template <class Done>
  bool spinUntil(Done done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 15'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }

  // Turns the callback into a return value. The check straight after the call holds the client to
  // answering later from the loop, never from inside get(). If nothing comes, the test is marked
  // failed and a network failure stands in, so callers still have a value to inspect.
  std::variant<HttpResponse, HttpFailure> get(HttpRequest request) {
    std::optional<std::variant<HttpResponse, HttpFailure>> result;
    http.get(request, [&](std::variant<HttpResponse, HttpFailure> answer) { result = std::move(answer); });
    EXPECT_FALSE(result.has_value()) << "answered inside get()";
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); })) << request.url;
    return result ? *result : HttpFailure{HttpFailure::Kind::network, "no answer"};
  }

  static inline ScratchFolder* scratch = nullptr;
  static inline KeyPair tlsRoot, tlsServer, signingRoot, signer, otherSigner;
  // QCoreApplication keeps referring to argc and argv for its whole life, so they are members
  // declared before it and not temporaries.
  int argc_ = 1;
  // Eleven characters and the closing zero fill the twelve bytes exactly.
  char name_[12] = "palvo-tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  MainLoopScheduler loop_;
  TestHttpsServer server{tlsServer};
  // Declared last and so destroyed first, while the server and the application it talks through
  // still exist.
  QtHttp http{options()};
};

// Runs the feed fetch over good, redirected, oversized, broken and silent answers, then asks the
// client directly to see where the size limit of 65,536 bytes bites.
TEST_F(QtHttpTest, FeedAcceptedOrRefused) {
  const std::string feed = R"({"version":"2.0","downloadPageURL":"https://h/d","packageURL":"https://h/p.deb"})";
  server.routes["/feed"] = TestHttpsServer::answer(200, feed);
  server.routes["/via-https"] = TestHttpsServer::redirect("/feed");
  server.routes["/via-http"] = TestHttpsServer::redirect(server.plainUrl("/feed"));
  // Announces 70,000 bytes but sends none, so the refusal can only rest on the header.
  server.routes["/announced"] = TestHttpsServer::answer(200, "", false, "Content-Length: 70000\r\n");
  server.routes["/exact"] = TestHttpsServer::answer(200, std::string(65'536, ' ') + "", false);
  server.routes["/streamed"] = TestHttpsServer::answer(200, std::string(65'537, ' '), false);
  server.routes["/bad-version"] =
      TestHttpsServer::answer(200, R"({"version":"2.0-beta","downloadPageURL":"https://h/d"})");
  // The body is a valid feed, so only the status can be the reason for refusing it.
  server.routes["/missing"] = TestHttpsServer::answer(404, feed);
  server.routes["/stalls"] = "";

  struct Case {
    std::string url;
    bool accepted;
    bool malformed;  // else a transfer failure
  };
  // Only the silent path counts as a transfer failure. Plain http, a body over the limit and a bad
  // status are all reported as a ManifestError, just like a version that does not parse.
  const Case cases[] = {
      {server.url("/feed"), true, false},      {server.url("/via-https"), true, false},
      {server.url("/via-http"), false, true},  {server.plainUrl("/feed"), false, true},
      {server.url("/announced"), false, true}, {server.url("/exact"), false, true},
      {server.url("/streamed"), false, true},  {server.url("/bad-version"), false, true},
      {server.url("/missing"), false, true},   {server.url("/stalls"), false, false},
  };
  for (const auto& c : cases) {
    std::optional<updates::FetchResult> result;
    updates::fetchPublished(
        http, [&](updates::FetchResult r) { result = std::move(r); }, c.url);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); })) << c.url;
    EXPECT_EQ(result->has_value(), c.accepted) << c.url;
    // The outer optional says that an answer came; the inner value says whether it is a manifest
    // or an error.
    if (!*result) {
      EXPECT_EQ(std::holds_alternative<updates::ManifestError>(result->error()), c.malformed) << c.url;
    } else {
      EXPECT_EQ((*result)->version, "2.0");
    }
  }
  // The exact cap is read whole (the blank body is then no manifest); one byte more never reaches the decoder.
  const auto exact = get(HttpRequest{server.url("/exact"), 65'536, std::nullopt});
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(exact));
  EXPECT_EQ(std::get<HttpResponse>(exact).body.size(), 65'536u);
  EXPECT_EQ(std::get<HttpFailure>(get(HttpRequest{server.url("/streamed"), 65'536, std::nullopt})).kind,
            HttpFailure::Kind::tooLarge);
  EXPECT_EQ(std::get<HttpFailure>(get(HttpRequest{server.url("/announced"), 65'536, std::nullopt})).kind,
            HttpFailure::Kind::tooLarge);
  // Streamed into a file, the cap holds the same way, and the file keeps no more than the cap.
  const fs::path file = scratch->path() / "capped.bin";
  // The body is 65,537 bytes against a limit of 1,000, so the transfer has to be cut off partway
  // through.
  EXPECT_EQ(std::get<HttpFailure>(get(HttpRequest{server.url("/streamed"), 1'000, file})).kind,
            HttpFailure::Kind::tooLarge);
  EXPECT_LE(fs::file_size(file), 1'000u);
  // Reuses the file left by the refused download. A final size of exactly 65,536 shows that the
  // new body replaced the old bytes and was not added after them.
  const auto whole = get(HttpRequest{server.url("/exact"), 65'536, file});
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(whole));
  // With a file as the destination the bytes go there alone and the response body stays empty.
  EXPECT_TRUE(std::get<HttpResponse>(whole).body.empty());
  EXPECT_EQ(fs::file_size(file), 65'536u);
  // Compares the whole permission set, so any access for group or others fails the check, as would
  // an execute bit.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Nothing was ever sent over plain http.
  EXPECT_EQ(server.plainConnections, 0);
}

// The server's certificate chains to a root made for this run, which the system does not know. The
// client reports this as an ordinary network failure, with no kind of its own.
TEST_F(QtHttpTest, AnUntrustedServerCertificateFails) {
  server.routes["/feed"] = TestHttpsServer::answer(200, "{}");
  QtHttp strict{QtHttp::Options{}};  // the system's roots only
  std::optional<std::variant<HttpResponse, HttpFailure>> result;
  strict.get(HttpRequest{server.url("/feed"), 100, std::nullopt}, [&](auto answer) { result = std::move(answer); });
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  EXPECT_EQ(std::get<HttpFailure>(*result).kind, HttpFailure::Kind::network);
}

// Requests end with their client: one still in flight when the client goes is dropped, never answered later (here
// its deadline would answer it).
TEST_F(QtHttpTest, RequestsEndWithTheirClient) {
  server.routes["/feed"] = TestHttpsServer::answer(200, "{}");
  server.routes["/stalls"] = "";
  int answers = 0;
  {
    QtHttp::Options quick = options();
    // Short enough that the deadline of the stalled request falls well inside the one-second wait
    // at the end.
    quick.totalTimeout = std::chrono::milliseconds(300);
    QtHttp shortLived{quick};
    shortLived.get(HttpRequest{server.url("/feed"), 100, std::nullopt}, [&](auto) { ++answers; });
    // The first answer proves that this client works, so the later silence is due to its
    // destruction and not to a broken setup.
    ASSERT_TRUE(spinUntil([&] { return answers == 1; }));
    shortLived.get(HttpRequest{server.url("/stalls"), 100, std::nullopt}, [&](auto) { ++answers; });
  }
  // Keeps the loop running for more than three times the 300 ms deadline, so a timer that outlived
  // the client would fire here and raise the count to 2.
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < 1'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(answers, 1);
}

// Downloads, verifies and hands off real packages of ours, signed at test time.
TEST_F(QtHttpTest, PackagesAreDownloadedVerifiedAndHandedOff) {
  const std::string control = "Package: palvo\nVersion: 2.0\nArchitecture: amd64\n";
  const auto work = scratch->path() / "served";
  fs::create_directories(work);
  struct Served {
    std::string name;
    std::string control;
    const KeyPair* signer;
    updates::Offer::Kind outcome;
  };
  // Each refused entry differs from the good one in its signer, package name or version. All are
  // correctly signed and served, so the download succeeds and the refusal comes from verification.
  const Served served[] = {
      {"good", control, &signer, updates::Offer::Kind::install},
      {"wrongsigner", control, &otherSigner, updates::Offer::Kind::packageRejected},
      {"wrongname", "Package: palvo-other\nVersion: 2.0\n", &signer, updates::Offer::Kind::packageRejected},
      {"wrongversion", "Package: palvo\nVersion: 1.9\n", &signer, updates::Offer::Kind::packageRejected},
  };
  for (const auto& s : served) {
    const auto deb = updates::testing::makeDeb(work, s.name + ".deb", s.control);
    // The detached signature is served at the package's path with ".p7s" added, which is where the
    // download looks for it.
    const auto signature = updates::testing::sign(deb, *s.signer);
    server.routes["/" + s.name + ".deb"] = TestHttpsServer::answer(200, updates::testing::readFile(deb));
    server.routes["/" + s.name + ".deb.p7s"] = TestHttpsServer::answer(200, updates::testing::readFile(signature));
  }
  // The same bytes as the good package but no signature route, so the request for the signature
  // gets a 404 and the outcome is a failed download, not a rejected package.
  server.routes["/nosig.deb"] = server.routes["/good.deb"];
  server.routes["/plain.deb"] = TestHttpsServer::redirect(server.plainUrl("/good.deb"));

  const std::string pinnedRoot = updates::testing::readFile(signingRoot.certificate);
  const fs::path cache = scratch->path() / "cache";
  struct Case {
    std::string path;
    updates::Offer::Kind outcome;
  };
  std::vector<Case> cases;
  for (const auto& s : served) cases.push_back({"/" + s.name + ".deb", s.outcome});
  cases.push_back({"/nosig.deb", updates::Offer::Kind::downloadFailed});
  cases.push_back({"/plain.deb", updates::Offer::Kind::downloadFailed});

  for (const auto& c : cases) {
    testing::ScriptedChildProcesses installer(loop_);
    auto steps = updates::UpdateInstallation::defaultSteps(http, loop_, installer, cache);
    // Replaces only the verification step; download, staging and hand-off remain the default ones.
    steps.verifyPackage = [&](const fs::path& file, const updates::UpdatePackageIdentity& identity,
                              std::function<void(std::expected<updates::Sha256, updates::Rejection>)> done) {
      // The compiled-in root of the test build is empty; this one is made here.
      const auto digest = updates::sha256OfFile(file);
      const auto verified = updates::UpdatePackageVerifier::verify(
          file, updates::UpdatePackageDownload::signatureOf(file), identity, pinnedRoot);
      // Answers from the loop and not inside the call. The results are captured by value because
      // the locals are gone by the time the task runs.
      loop_.post([done, digest, verified] {
        if (!verified) return done(std::unexpected(verified.error()));
        done(*digest);
      });
    };
    // The expected version is the one the manifest promises, so a package declaring 1.9 under a
    // manifest for 2.0 is refused even with a good signature.
    steps.expectedIdentity = [](const std::string& v) { return updates::UpdatePackageIdentity{"TEAM1", "palvo", v}; };
    updates::UpdateInstallation installation(std::move(steps));
    const updates::UpdateManifest manifest{"2.0", "https://h/d", server.url(c.path)};
    installation.startDownload(manifest);
    ASSERT_TRUE(spinUntil([&] { return installation.progress().kind != updates::Offer::Kind::downloading; })) << c.path;
    EXPECT_EQ(installation.progress().kind, c.outcome) << c.path;
    // Called after failures too: the check below that no program started then shows that a refused
    // package cannot be handed off.
    installation.install();
    if (c.outcome == updates::Offer::Kind::install) {
      const fs::path staged = installation.progress().file;
      // The staged file is named after the manifest's version, not after the "good.deb" in the
      // URL.
      EXPECT_EQ(staged.filename(), "2.0.deb");
      EXPECT_EQ(updates::testing::readFile(staged), updates::testing::readFile(work / "good.deb"));
      ASSERT_EQ(installer.started.size(), 1u);
      EXPECT_EQ(installer.started[0].program, updates::kInstallerProgram);
      EXPECT_EQ(installer.started[0].arguments, updates::installerArguments(staged));
    } else {
      EXPECT_TRUE(installer.started.empty()) << c.path;
      // A failed attempt leaves no staged folder behind.
      std::size_t folders = 0;
      // The iterator throws if the staging root does not exist, so this expects the root to be
      // there and to be empty.
      for ([[maybe_unused]] const auto& entry :
           fs::directory_iterator(updates::UpdatePackageDownload::stagingRoot(cache)))
        ++folders;
      EXPECT_EQ(folders, 0u) << c.path;
    }
    // The good package runs first and leaves its staged folder; without this clearing, the next
    // case would count one folder where it expects none.
    updates::UpdatePackageDownload::removeStagedPackages(cache);
  }
  EXPECT_EQ(server.plainConnections, 0);
}

// The package CPack builds (`cpack -G DEB` in a build folder), given by PALVO_PACKAGE_DEB: signed here, served,
// downloaded, verified against its own version and handed off.
TEST_F(QtHttpTest, OurOwnPackageIsVerified) {
  const char* given = std::getenv("PALVO_PACKAGE_DEB");
  if (!given || !*given) GTEST_SKIP() << "PALVO_PACKAGE_DEB names no package";
  const fs::path deb = scratch->path() / "own.deb";
  fs::copy_file(given, deb, fs::copy_options::overwrite_existing);
  // Reads name and version from the package itself. The version then goes into the manifest, so
  // the test works for whatever version was built.
  const auto declared = updates::UpdatePackageVerifier::declaredPackage(deb);
  ASSERT_TRUE(declared);
  EXPECT_EQ(declared->packageName, "palvo");
  server.routes["/own.deb"] = TestHttpsServer::answer(200, updates::testing::readFile(deb));
  server.routes["/own.deb.p7s"] =
      TestHttpsServer::answer(200, updates::testing::readFile(updates::testing::sign(deb, signer)));
  testing::ScriptedChildProcesses installer(loop_);
  const std::string pinnedRoot = updates::testing::readFile(signingRoot.certificate);
  auto steps = updates::UpdateInstallation::defaultSteps(http, loop_, installer, scratch->path() / "own-cache");
  steps.verifyPackage = [&](const fs::path& file, const updates::UpdatePackageIdentity& identity,
                            std::function<void(std::expected<updates::Sha256, updates::Rejection>)> done) {
    const auto digest = updates::sha256OfFile(file);
    const auto verified = updates::UpdatePackageVerifier::verify(
        file, updates::UpdatePackageDownload::signatureOf(file), identity, pinnedRoot);
    loop_.post([done, digest, verified] { verified ? done(*digest) : done(std::unexpected(verified.error())); });
  };
  steps.expectedIdentity = [](const std::string& v) { return updates::UpdatePackageIdentity{"TEAM1", "palvo", v}; };
  updates::UpdateInstallation installation(std::move(steps));
  installation.startDownload({declared->shortVersion, "https://h/d", server.url("/own.deb")});
  ASSERT_TRUE(spinUntil([&] { return installation.progress().kind != updates::Offer::Kind::downloading; }));
  ASSERT_EQ(installation.progress().kind, updates::Offer::Kind::install);
  installation.install();
  EXPECT_EQ(installer.started.size(), 1u);
}

// Covers a normal exit, an overrun, a program that cannot start and arguments that must reach the
// program untouched.
TEST_F(QtHttpTest, ChildProcessesAreBoundedByTheirDeadline) {
  QtChildProcesses processes(std::chrono::milliseconds(300));
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    int status;
  };
  // The second shell leaves one sleep in the background and waits on another, so it would reach
  // its "exit 0" only after 30 s; the 300 ms deadline turns that into -1. The last case gives echo
  // shell syntax as plain arguments: if a shell read them, the file checked at the end would
  // exist.
  const Case cases[] = {{"/bin/sh", {"-c", "exit 3"}, 3},
                        {"/bin/sh", {"-c", "sleep 30 & sleep 30; exit 0"}, -1},
                        {"/nonexistent/program", {}, -1},
                        {"/bin/echo", {"$(touch /tmp/palvo-never)", ";", "|"}, 0}};
  for (const auto& c : cases) {
    std::optional<ProcessResult> result;
    QElapsedTimer elapsed;
    elapsed.start();
    processes.run(c.program, c.arguments, [&](ProcessResult r) { result = r; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); })) << c.program;
    EXPECT_EQ(result->exitStatus, c.status) << c.arguments.size();
    // Far below the 30 s of the sleeps, so waiting for either of them to finish would fail here.
    EXPECT_LT(elapsed.elapsed(), 10'000);
  }
  EXPECT_FALSE(fs::exists("/tmp/palvo-never"));
}

// A program still running when its runner goes is stopped at once and never answers: its answer would reach
// whatever the caller has freed meanwhile.
TEST_F(QtHttpTest, ChildProcessesEndWithTheirRunner) {
  const fs::path pidFile = scratch->path() / "child.pid";
  int answers = 0;
  pid_t child = 0;
  {
    QtChildProcesses processes(std::chrono::milliseconds(300));
    processes.run("/bin/sh", {"-c", "exit 0"}, [&](ProcessResult) { ++answers; });
    ASSERT_TRUE(spinUntil([&] { return answers == 1; }));
    // The pid is written to a side file and then renamed, so the test never reads a half-written
    // number. The final exec keeps the shell's pid, which makes the recorded number that of the
    // sleep itself.
    processes.run("/bin/sh", {"-c", "echo $$ > '" + pidFile.string() + ".part' && mv '" + pidFile.string() +
                                        ".part' '" + pidFile.string() + "' && exec sleep 30"},
                  [&](ProcessResult) { ++answers; });
    ASSERT_TRUE(spinUntil([&] { return fs::exists(pidFile); }));
    child = static_cast<pid_t>(std::stol(updates::testing::readFile(pidFile)));
  }
  // Signal 0 sends nothing and only asks whether the process exists. One that has ended but was
  // not yet waited for still exists, so the runner must have reaped it as well.
  EXPECT_NE(::kill(child, 0), 0) << "still running: " << child;
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < 1'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Still 1 after a second of running the loop, well past the 300 ms deadline: neither the kill
  // nor the deadline delivered an answer.
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace palvo::shell::platform::qt
