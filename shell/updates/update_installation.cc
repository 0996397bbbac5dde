/*
 * Takes an update package from its URL to the system installer. A package is staged in a private
 * folder of its own, downloaded together with its signature, hashed and verified on a separate
 * thread, and hashed again before the installer is launched. UpdateInstallation drives these steps
 * through replaceable functions and publishes its state as an Offer. Answers arrive later, so each
 * download carries a generation number, and an answer from an abandoned one deletes its files
 * without touching the current state.
 */
#include "shell/updates/update_installation.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

namespace palvo::shell::updates {
namespace fs = std::filesystem;

// Reads in blocks of 64 KiB, so memory use doesn't grow with the package. A file that can't be
// opened or read gives no digest.
std::optional<Sha256> sha256OfFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  char buffer[65536];
  // The last, shorter read fails but still leaves bytes to hash. For 100,000 bytes the first pass
  // takes 65,536 and the second 34,464, then end of file stops the loop. An empty file skips it
  // and gets the digest of no bytes.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(in.gcount()));
    if (in.eof()) break;
  }
  // Reaching the end sets the fail and end bits, not the bad bit, so this catches real read
  // errors.
  if (in.bad()) return std::nullopt;
  Sha256 digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) return std::nullopt;
  return digest;
}

namespace UpdatePackageDownload {
namespace {

// Sixteen random bytes written as upper-case hex, with dashes that group the digits 8-4-4-4-12.
std::string newUuid() {
  std::random_device random;
  std::array<std::uint8_t, 16> bytes{};
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  // The high four bits become 4 and the low four stay random: 0xAB turns into 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  // The top two bits become 10, the standard variant: 0xFF turns into 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string text;
  char hex[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    text += hex;
  }
  return text;
}

// Creates each missing folder with 0700 and tightens those of ours that exist.
std::error_code makePrivateFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error;
  // Set explicitly because creation leaves an existing folder's mode alone and applies the umask
  // to a new one.
  if (::chmod(folder.c_str(), 0700) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

}  // namespace

fs::path stagingRoot(const fs::path& cacheFolder) { return cacheFolder / "palvo" / "Updates"; }

// Appends to the full name, so 1.1.deb gives 1.1.deb.p7s. run() adds the same suffix to the URL.
fs::path signatureOf(const fs::path& package) {
  fs::path signature = package;
  signature += ".p7s";
  return signature;
}

// Returns a path such as palvo/Updates/<uuid>/1.1.deb below the cache folder. The folder exists
// afterwards but the file doesn't; the download writes it.
std::expected<fs::path, std::error_code> stage(const fs::path& cacheFolder, const std::string& version) {
  // The version names the file: only a dotted version can never leave the folder.
  if (!DottedVersion::parse(version)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  // Parent first, so each level is private before something is created inside it. The cache
  // folder's own mode isn't changed.
  for (const fs::path& folder : {cacheFolder / "palvo", stagingRoot(cacheFolder)})
    if (auto error = makePrivateFolder(folder)) return std::unexpected(error);
  const fs::path folder = stagingRoot(cacheFolder) / newUuid();
  std::error_code error;
  // An existing folder makes create_directory return false without an error, hence the fallback
  // code. A folder already in use is never shared.
  if (!fs::create_directory(folder, error) || ::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(error ? error : std::make_error_code(std::errc::file_exists));
  return folder / (version + ".deb");
}

// Fetches the package and then its signature, and calls done once on whichever path ends the
// chain. The http object is held by reference and must outlive both requests.
void run(platform::Http& http, const std::string& packageURL, const fs::path& destination,
         std::function<void(std::expected<void, DownloadFailure>)> done) {
  // Deletes both files before reporting, so a failed run leaves no half pair. The staging folder
  // stays for the caller to discard.
  auto fail = [destination](DownloadFailure failure) {
    std::error_code ignored;
    fs::remove(destination, ignored);
    fs::remove(signatureOf(destination), ignored);
    return std::unexpected(failure);
  };
  auto answerFailure = [](const platform::HttpFailure& failure) {
    switch (failure.kind) {
      case platform::HttpFailure::Kind::tooLarge:
        return DownloadFailure::tooLarge;
      case platform::HttpFailure::Kind::notHttps:
      case platform::HttpFailure::Kind::status:
        return DownloadFailure::rejected;
      case platform::HttpFailure::Kind::file:
        return DownloadFailure::file;
      case platform::HttpFailure::Kind::network:
        break;
    }
    return DownloadFailure::transfer;
  };
  http.get(platform::HttpRequest{packageURL, kMaxPackageBytes, destination, std::chrono::seconds(30),
                                 std::chrono::seconds(1'200)},
           [&http, packageURL, destination, done = std::move(done), fail,
            answerFailure](std::variant<platform::HttpResponse, platform::HttpFailure> answer) mutable {
             if (auto* failure = std::get_if<platform::HttpFailure>(&answer))
               return done(fail(answerFailure(*failure)));
             if (!isAcceptable(std::get<platform::HttpResponse>(answer))) return done(fail(DownloadFailure::rejected));
             // Requested after the package was accepted, so a refused package costs no second
             // request. The signature has its own, separate size limit.
             http.get(platform::HttpRequest{packageURL + ".p7s", kMaxSignatureBytes, signatureOf(destination),
                                            std::chrono::seconds(30), std::chrono::seconds(60)},
                      [packageURL, destination, done = std::move(done), fail,
                       answerFailure](std::variant<platform::HttpResponse, platform::HttpFailure> answer) {
                        if (auto* failure = std::get_if<platform::HttpFailure>(&answer))
                          return done(fail(answerFailure(*failure)));
                        if (!isAcceptable(std::get<platform::HttpResponse>(answer)))
                          return done(fail(DownloadFailure::rejected));
                        std::error_code error;
                        // Measures what reached the disk; a package of exactly the limit passes.
                        const auto size = fs::file_size(destination, error);
                        if (error) return done(fail(DownloadFailure::file));
                        if (size > kMaxPackageBytes) return done(fail(DownloadFailure::tooLarge));
                        // A failed mark fails the download, except where markAsDownloaded()
                        // tolerates the error.
                        if (!markAsDownloaded(destination, packageURL)) return done(fail(DownloadFailure::file));
                        done({});
                      });
           });
}

std::expected<void, std::error_code> markAsDownloaded(const fs::path& file, const std::string& url) {
  if (::setxattr(file.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) == 0) return {};
  // tmpfs of older kernels and some network file systems keep no user attributes: the mark is a courtesy.
  if (errno == ENOTSUP || errno == EOPNOTSUPP || errno == EPERM) return {};
  return std::unexpected(std::error_code(errno, std::generic_category()));
}

// Removes the parent folder with everything in it, signature included. Pass only paths made by
// stage(), because the folder of any other path would go too.
void discard(const fs::path& file) {
  std::error_code ignored;
  fs::remove_all(file.parent_path(), ignored);
}

// Clears every staged package, including one still downloading, so it belongs before the first
// download.
void removeStagedPackages(const fs::path& cacheFolder) {
  std::error_code ignored;
  fs::remove_all(stagingRoot(cacheFolder), ignored);
}

}  // namespace UpdatePackageDownload

std::vector<std::string> installerArguments(const fs::path& package) {
  // An absolute path makes apt-get read it as a file, never as a package name to look up.
  return {"/usr/bin/apt-get", "install", "--yes", fs::absolute(package).string()};
}

// Hashing and verifying a large package would block the main loop. The thread works on copies of
// its arguments but holds the loop by reference, and being detached it can't be joined, so the
// loop must outlive it.
void verifyOffMainThread(platform::Scheduler& loop, const fs::path& file, const UpdatePackageIdentity& identity,
                         std::function<void(std::expected<Sha256, Rejection>)> done) {
  std::thread([&loop, file, identity, done = std::move(done)]() mutable {
    // Hashed first: the digest then stands for bytes that were on disk before the signature was checked.
    std::expected<Sha256, Rejection> result =
        std::unexpected(Rejection{Rejection::Kind::unreadable, std::nullopt, std::nullopt, std::nullopt});
    // When no digest can be made, the signature isn't checked and the result stays unreadable.
    if (const auto digest = sha256OfFile(file)) {
      if (auto verified = UpdatePackageVerifier::verify(file, UpdatePackageDownload::signatureOf(file), identity)) {
        result = *digest;
      } else {
        result = std::unexpected(verified.error());
      }
    }
    // Posting brings done back to the loop, so the installation's state isn't touched from this
    // thread.
    loop.post([done = std::move(done), result = std::move(result)] { done(result); });
  }).detach();
}

// The steps capture http, loop and processes by reference, so those must outlive the steps; the
// cache folder is copied.
UpdateInstallation::Steps UpdateInstallation::defaultSteps(platform::Http& http, platform::Scheduler& loop,
                                                           platform::ChildProcesses& processes, fs::path cacheFolder) {
  Steps steps;
  steps.stagePackage = [cacheFolder](const std::string& version) {
    return UpdatePackageDownload::stage(cacheFolder, version);
  };
  steps.downloadPackage = [&http](const std::string& url, const fs::path& destination,
                                  std::function<void(std::expected<void, DownloadFailure>)> done) {
    UpdatePackageDownload::run(http, url, destination, std::move(done));
  };
  steps.verifyPackage = [&loop](const fs::path& file, const UpdatePackageIdentity& identity,
                                std::function<void(std::expected<Sha256, Rejection>)> done) {
    verifyOffMainThread(loop, file, identity, std::move(done));
  };
  steps.expectedIdentity = [](const std::string& version) { return expectedIdentity(version); };
  steps.launchInstaller = [&processes](const fs::path& file) {
    return processes.startDetached(kInstallerProgram, installerArguments(file));
  };
  return steps;
}

bool UpdateInstallation::canInstallInApp(const UpdateManifest& manifest) const {
  // Needs both a package URL and an identity to verify against. Without either, the download page
  // is offered.
  return manifest.packageURL && steps_.expectedIdentity && steps_.expectedIdentity(manifest.version);
}

Offer UpdateInstallation::offer(const UpdateManifest& manifest) const {
  if (!canInstallInApp(manifest)) return Offer{Offer::Kind::downloadPage, {}};
  // The state belongs to one version. With 1.1 ready to install, a manifest for 1.2 gets
  // startDownload.
  if (targetVersion_ && *targetVersion_ == manifest.version) return progress_;
  return Offer{Offer::Kind::startDownload, {}};
}

void UpdateInstallation::startDownload(const UpdateManifest& manifest) {
  if (!manifest.packageURL || !steps_.expectedIdentity) return;
  const auto identity = steps_.expectedIdentity(manifest.version);
  if (!identity) return;
  const auto shown = offer(manifest).kind;
  // A running or finished download of this version is kept. After downloadFailed or
  // packageRejected the call goes on, which is how a retry works.
  if (shown == Offer::Kind::install || shown == Offer::Kind::installerOpenFailed || shown == Offer::Kind::downloading)
    return;
  // Comes before the generation is read, because reset() raises it. If it was 3, this download
  // gets 4, and answers still carrying 3 count as stale.
  reset();
  targetVersion_ = manifest.version;
  const std::int64_t generation = currentDownload_;
  setProgress(Offer{Offer::Kind::downloading, {}});

  auto destination = steps_.stagePackage(manifest.version);
  // No file exists yet, so there is nothing to discard.
  if (!destination) return fail(Offer::Kind::downloadFailed, generation, std::nullopt);
  steps_.downloadPackage(
      *manifest.packageURL, *destination,
      [this, generation, file = *destination, identity = *identity](std::expected<void, DownloadFailure> downloaded) {
        if (!downloaded) return fail(Offer::Kind::downloadFailed, generation, file);
        // The download was reset meanwhile, so its files go and verification isn't started.
        if (generation != currentDownload_) return steps_.discard(file);
        steps_.verifyPackage(file, identity, [this, generation, file](std::expected<Sha256, Rejection> verified) {
          if (!verified) return fail(Offer::Kind::packageRejected, generation, file);
          if (generation != currentDownload_) return steps_.discard(file);
          // Stored before the progress changes, because an observer may call install() at once and
          // that needs the digest.
          verifiedDigest_ = *verified;
          setProgress(Offer{Offer::Kind::install, file});
        });
      });
}

// Works from installerOpenFailed too, so a failed launch can be repeated with the same file.
void UpdateInstallation::install() {
  if (progress_.kind != Offer::Kind::install && progress_.kind != Offer::Kind::installerOpenFailed) return;
  // A copy, because setProgress() replaces the progress that holds the path.
  const fs::path file = progress_.file;
  // The file sat in the cache since it was verified: hand over only the very bytes that passed.
  if (!verifiedDigest_ || sha256OfFile(file) != verifiedDigest_) {
    steps_.discard(file);
    verifiedDigest_.reset();
    return setProgress(Offer{Offer::Kind::packageRejected, {}});
  }
  const bool accepted = steps_.launchInstaller && steps_.launchInstaller(file);
  // The file and digest are kept either way. After a first successful launch the offer is
  // unchanged, so the observer isn't called and install() can run again.
  setProgress(Offer{accepted ? Offer::Kind::install : Offer::Kind::installerOpenFailed, file});
}

void UpdateInstallation::reset() {
  // Only these two states hold a file here. A package still downloading or being verified is
  // deleted by its own callback once the generation no longer matches.
  if (progress_.kind == Offer::Kind::install || progress_.kind == Offer::Kind::installerOpenFailed)
    steps_.discard(progress_.file);
  verifiedDigest_.reset();
  const bool changed = targetVersion_.has_value();
  targetVersion_.reset();
  ++currentDownload_;
  // setProgress() is silent for an equal offer, so a change of the target version alone has to
  // notify the observer here.
  if (progress_.kind != Offer::Kind::startDownload)
    setProgress(Offer{Offer::Kind::startDownload, {}});
  else if (changed && observer_)
    observer_();
}

// Deletes the file even for a stale generation, but publishes the failure only for the current
// one, so an old download can't overwrite a newer one's progress.
void UpdateInstallation::fail(Offer::Kind kind, std::int64_t generation, const std::optional<fs::path>& file) {
  if (file) steps_.discard(*file);
  if (generation == currentDownload_) setProgress(Offer{kind, {}});
}

void UpdateInstallation::setProgress(Offer offer) {
  // Observers hear of real changes only, and the new state is already in place when they are
  // called.
  if (offer == progress_) return;
  progress_ = std::move(offer);
  if (observer_) observer_();
}

}  // namespace palvo::shell::updates
