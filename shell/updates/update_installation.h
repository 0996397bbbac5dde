// In-app installation of a newer version: the package is downloaded with its detached signature into a private
// staging folder, verified, and handed to the system's package installer. UpdateInstallation holds the state the
// settings window shows; UpdatePackageDownload holds the file and network steps. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "shell/platform/child_process.h"
#include "shell/platform/http.h"
#include "shell/platform/scheduler.h"
#include "shell/updates/package_verifier.h"
#include "shell/updates/update_manifest.h"

namespace palvo::shell::updates {

using Sha256 = std::array<std::uint8_t, 32>;
std::optional<Sha256> sha256OfFile(const std::filesystem::path& file);

struct Offer {
  enum class Kind {
    install,
    installerOpenFailed,
    downloadPage,
    startDownload,
    downloading,
    downloadFailed,
    packageRejected
  };
  Kind kind;
  std::filesystem::path file;  // install and installerOpenFailed: the staged package
  friend bool operator==(const Offer&, const Offer&) = default;
};

enum class DownloadFailure { rejected, tooLarge, transfer, file };

namespace UpdatePackageDownload {

inline constexpr std::uint64_t kMaxPackageBytes = 209'715'200;
inline constexpr std::uint64_t kMaxSignatureBytes = 1 << 20;

// <cache>/palvo/Updates
std::filesystem::path stagingRoot(const std::filesystem::path& cacheFolder);
// A new <staging root>/<UUID>/<version>.deb; folders made 0700, the file not created.
std::expected<std::filesystem::path, std::error_code> stage(const std::filesystem::path& cacheFolder,
                                                            const std::string& version);
// The package and its "<package URL>.p7s" into `destination` and `destination`.p7s; answers on the main loop.
void run(platform::Http& http, const std::string& packageURL, const std::filesystem::path& destination,
         std::function<void(std::expected<void, DownloadFailure>)> done);
// Marks the file with the address it came from; file systems without user attributes are no failure.
std::expected<void, std::error_code> markAsDownloaded(const std::filesystem::path& file, const std::string& url);
// Removes the staged package's own folder; never fails.
void discard(const std::filesystem::path& file);
void removeStagedPackages(const std::filesystem::path& cacheFolder);
std::filesystem::path signatureOf(const std::filesystem::path& package);

}  // namespace UpdatePackageDownload

// The system installer gets the package by argument list: pkexec asks the user, apt-get installs the file.
inline constexpr const char* kInstallerProgram = "/usr/bin/pkexec";
std::vector<std::string> installerArguments(const std::filesystem::path& package);

// Hashes then verifies on a thread of its own and answers on the main loop.
void verifyOffMainThread(platform::Scheduler& loop, const std::filesystem::path& file,
                         const UpdatePackageIdentity& identity,
                         std::function<void(std::expected<Sha256, Rejection>)> done);

class UpdateInstallation {
 public:
  struct Steps {
    std::function<std::expected<std::filesystem::path, std::error_code>(const std::string& version)> stagePackage;
    std::function<void(const std::string& url, const std::filesystem::path& destination,
                       std::function<void(std::expected<void, DownloadFailure>)>)>
        downloadPackage;
    // Verifies off the main thread and answers on the main loop with the digest of the bytes it verified.
    std::function<void(const std::filesystem::path& file, const UpdatePackageIdentity& identity,
                       std::function<void(std::expected<Sha256, Rejection>)>)>
        verifyPackage;
    std::function<std::optional<UpdatePackageIdentity>(const std::string& version)> expectedIdentity;
    std::function<bool(const std::filesystem::path& file)> launchInstaller;
    std::function<void(const std::filesystem::path& file)> discard = UpdatePackageDownload::discard;
  };

  // The steps of the running program: staging under `cacheFolder`, the platform's HTTP, verification against the
  // compiled-in root and this build's signer, and the installer started through `processes`.
  static Steps defaultSteps(platform::Http& http, platform::Scheduler& loop, platform::ChildProcesses& processes,
                            std::filesystem::path cacheFolder);

  explicit UpdateInstallation(Steps steps) : steps_(std::move(steps)) {}

  bool canInstallInApp(const UpdateManifest& manifest) const;
  Offer offer(const UpdateManifest& manifest) const;
  void startDownload(const UpdateManifest& manifest);
  void install();
  void reset();

  const std::optional<std::string>& targetVersion() const { return targetVersion_; }
  const Offer& progress() const { return progress_; }
  void onChange(std::function<void()> observer) { observer_ = std::move(observer); }

 private:
  void fail(Offer::Kind kind, std::int64_t generation, const std::optional<std::filesystem::path>& file);
  void setProgress(Offer offer);

  Steps steps_;
  Offer progress_{Offer::Kind::startDownload, {}};
  std::optional<std::string> targetVersion_;
  std::int64_t currentDownload_ = 0;
  std::optional<Sha256> verifiedDigest_;  // of the package in progress_, taken when it was verified
  std::function<void()> observer_;
};

}  // namespace palvo::shell::updates
