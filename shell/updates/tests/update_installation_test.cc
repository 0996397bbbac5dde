/*
 * Follows an in-app installation from offer to hand-over, and checks the staging folders and the
 * installer's arguments. startDownload stages a path and asks for a download; a finished download
 * leads to verification, and install() launches the file only while its bytes are the verified
 * ones. The fixture queues downloads and verifications, and the test completes them oldest first.
 * Files are real and sit in a scratch folder, so clean-up is checked on disk. A newer version or a
 * reset makes answers still on their way stale.
 */
#include "shell/updates/update_installation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <deque>

#include "shell/updates/tests/signing_fixture.h"

namespace palvo::shell::updates {
namespace {

namespace fs = std::filesystem;
using OfferKind = Offer::Kind;

// The package address is built from the version, so a test can tell downloads apart; `package`
// false gives a manifest with only a page.
UpdateManifest offered_manifest(std::string version, bool package = true) {
  return {version, "https://h/d", package ? std::optional<std::string>("https://h/" + version + ".deb") : std::nullopt};
}

// The installation with steps the test completes by hand, over real staged files in a scratch folder.
struct InstallationFixture {
  InstallationFixture() {
    UpdateInstallation::Steps steps;
    steps.stagePackage = [this](const std::string& version) {
      return UpdatePackageDownload::stage(scratch.path(), version);
    };
    // Only records the request; the package file appears when finishDownload() writes it.
    steps.downloadPackage = [this](const std::string& url, const fs::path& destination,
                                   std::function<void(std::expected<void, DownloadFailure>)> done) {
      downloads.push_back({url, destination, std::move(done)});
    };
    steps.verifyPackage = [this](const fs::path& file, const UpdatePackageIdentity& identity,
                                 std::function<void(std::expected<Sha256, Rejection>)> done) {
      // Kept in a list of its own, which finishVerification() does not empty.
      identities.push_back(identity);
      verifications.push_back({file, std::move(done)});
    };
    steps.expectedIdentity = [this](const std::string& version) -> std::optional<UpdatePackageIdentity> {
      // No identity means there is nothing to verify a package against, so the installation falls
      // back to the download page.
      if (!signerKnown) return std::nullopt;
      return UpdatePackageIdentity{"TEAM1", "palvo", version};
    };
    steps.launchInstaller = [this](const fs::path& file) {
      launched.push_back(file);
      return installerAccepts;
    };
    installation = std::make_unique<UpdateInstallation>(std::move(steps));
  }

  // Completes the oldest download by writing the package; answers the staged file.
  fs::path finishDownload(std::expected<void, DownloadFailure> result = {}) {
    // Takes the entry off the queue before calling back, because the callback goes on to the next
    // step straight away: after a good download, the verification is already queued when this
    // returns.
    auto download = std::move(downloads.front());
    downloads.pop_front();
    // Written even when the result is a failure, so the failure tests have a real file whose
    // removal they can check.
    testing::writeFile(download.destination, "package bytes");
    download.done(result);
    return download.destination;
  }
  void finishVerification(std::optional<Rejection> rejection = std::nullopt) {
    auto verification = std::move(verifications.front());
    verifications.pop_front();
    if (rejection) {
      verification.done(std::unexpected(*rejection));
    } else {
      // Answers with the digest of the bytes on disk at this moment, the value a later install()
      // is held to.
      verification.done(*sha256OfFile(verification.file));
    }
  }

  struct Download {
    std::string url;
    fs::path destination;
    std::function<void(std::expected<void, DownloadFailure>)> done;
  };
  struct Verification {
    fs::path file;
    std::function<void(std::expected<Sha256, Rejection>)> done;
  };
  // Declared first and so destroyed last: the folder outlasts the installation that works in it.
  testing::ScratchFolder scratch;
  std::unique_ptr<UpdateInstallation> installation;
  std::deque<Download> downloads;
  std::deque<Verification> verifications;
  std::vector<UpdatePackageIdentity> identities;
  std::vector<fs::path> launched;
  bool signerKnown = true;
  bool installerAccepts = true;
};

TEST(UpdateInstallation, OffersDownloadPageWithoutPackageOrSigner) {
  InstallationFixture f;
  EXPECT_EQ(f.installation->offer(offered_manifest("2", false)).kind, OfferKind::downloadPage);
  // startDownload applies the same condition as offer, so calling it without asking for an offer
  // first still queues nothing.
  f.installation->startDownload(offered_manifest("2", false));
  EXPECT_TRUE(f.downloads.empty());
  f.signerKnown = false;  // a build without a team identifier
  EXPECT_FALSE(f.installation->canInstallInApp(offered_manifest("2")));
  EXPECT_EQ(f.installation->offer(offered_manifest("2")).kind, OfferKind::downloadPage);
  f.installation->startDownload(offered_manifest("2"));
  EXPECT_TRUE(f.downloads.empty());
}

TEST(UpdateInstallation, DownloadsVerifiesAndHandsOffTheVerifiedBytesOnly) {
  InstallationFixture f;
  f.installation->startDownload(offered_manifest("1.2.3"));
  f.installation->startDownload(offered_manifest("1.2.3"));  // a second press changes nothing
  ASSERT_EQ(f.downloads.size(), 1u);
  EXPECT_EQ(f.installation->offer(offered_manifest("1.2.3")).kind, OfferKind::downloading);
  // The offer depends on the version asked about: 9 is not the version being downloaded, so it can
  // still be started.
  EXPECT_EQ(f.installation->offer(offered_manifest("9")).kind, OfferKind::startDownload);
  EXPECT_EQ(f.downloads[0].url, "https://h/1.2.3.deb");
  const fs::path file = f.finishDownload();
  EXPECT_EQ(file.filename(), "1.2.3.deb");
  // Two levels up, because each package sits in its own folder below the staging root:
  // root/<folder>/1.2.3.deb.
  EXPECT_EQ(file.parent_path().parent_path(), UpdatePackageDownload::stagingRoot(f.scratch.path()));
  EXPECT_EQ(f.identities, (std::vector<UpdatePackageIdentity>{{"TEAM1", "palvo", "1.2.3"}}));
  f.finishVerification();
  EXPECT_EQ(f.installation->progress(), (Offer{OfferKind::install, file}));

  f.installation->install();
  f.installation->install();  // the package stays: a second install hands it over again
  EXPECT_EQ(f.launched, (std::vector<fs::path>{file, file}));
  EXPECT_EQ(f.installation->progress(), (Offer{OfferKind::install, file}));
  f.installerAccepts = false;
  f.installation->install();
  // A refused launch keeps the verified file in the offer, so installing can be tried again
  // without a new download.
  EXPECT_EQ(f.installation->progress(), (Offer{OfferKind::installerOpenFailed, file}));

  // Bytes changed after verification never reach the installer.
  testing::writeFile(file, "other bytes");
  f.installation->install();
  // Two accepted launches and one refused; the call after the bytes changed adds none.
  EXPECT_EQ(f.launched.size(), 3u);
  EXPECT_EQ(f.installation->progress().kind, OfferKind::packageRejected);
  EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST(UpdateInstallation, FailuresRemoveTheStagedFolder) {
  struct Case {
    std::optional<DownloadFailure> download;
    std::optional<Rejection> rejection;
    OfferKind kind;
  };
  // A row sets either a download failure or a rejection. The first kind ends before verification
  // is asked for; the second passes the download and fails afterwards. Both must leave no folder
  // behind.
  const Case cases[] = {
      {DownloadFailure::tooLarge, std::nullopt, OfferKind::downloadFailed},
      {DownloadFailure::rejected, std::nullopt, OfferKind::downloadFailed},
      {std::nullopt, Rejection{Rejection::Kind::untrusted, {}, {}, {}}, OfferKind::packageRejected},
      {std::nullopt, Rejection{Rejection::Kind::wrongPackage, {}, "palvo", "1"}, OfferKind::packageRejected},
  };
  for (const auto& c : cases) {
    InstallationFixture f;
    f.installation->startDownload(offered_manifest("2"));
    const fs::path file = c.download ? f.finishDownload(std::unexpected(*c.download)) : f.finishDownload();
    if (!c.download) f.finishVerification(c.rejection);
    EXPECT_EQ(f.installation->progress().kind, c.kind);
    EXPECT_FALSE(fs::exists(file.parent_path()));
    // After a failure there is no file to hand over, so this must do nothing.
    f.installation->install();
    EXPECT_TRUE(f.launched.empty());
    f.installation->startDownload(offered_manifest("2"));  // try again
    // finishDownload() removed the first request, so the one counted here is the retry: a failed
    // attempt does not block the same version.
    EXPECT_EQ(f.downloads.size(), 1u);
  }
}

TEST(UpdateInstallation, ALaterVersionSupersedesTheEarlierAttempt) {
  InstallationFixture f;
  f.installation->startDownload(offered_manifest("1"));
  f.installation->startDownload(offered_manifest("2"));
  ASSERT_EQ(f.downloads.size(), 2u);
  // The oldest entry is version 1, which version 2 had already replaced when its download
  // finished.
  const fs::path old = f.finishDownload();
  EXPECT_TRUE(f.verifications.empty());  // stale: not even verified
  EXPECT_FALSE(fs::exists(old.parent_path()));
  const fs::path current = f.finishDownload();
  f.finishVerification();
  EXPECT_EQ(f.installation->offer(offered_manifest("2")), (Offer{OfferKind::install, current}));
  // Version 1 has lost its attempt and can be started afresh, even while version 2 is ready to
  // install.
  EXPECT_EQ(f.installation->offer(offered_manifest("1")).kind, OfferKind::startDownload);
  // A reset drops the staged package; a stale verification answer then changes nothing.
  f.installation->startDownload(offered_manifest("3"));
  const fs::path third = f.finishDownload();
  // The verification of version 3 is still queued here, so its answer arrives after the reset.
  f.installation->reset();
  f.finishVerification();
  EXPECT_EQ(f.installation->progress().kind, OfferKind::startDownload);
  EXPECT_FALSE(f.installation->targetVersion());
  // Version 2 had been verified and was ready, yet its folder is gone too, as only one attempt is
  // held at a time.
  EXPECT_FALSE(fs::exists(current.parent_path()));
  EXPECT_FALSE(fs::exists(third.parent_path()));
}

TEST(UpdatePackageDownload, StagesPrivatelyAndCleansUp) {
  testing::ScratchFolder scratch;
  const auto first = UpdatePackageDownload::stage(scratch.path(), "1.2.3");
  const auto second = UpdatePackageDownload::stage(scratch.path(), "1.2.3");
  ASSERT_TRUE(first && second);
  // Staging the same version twice gives two folders, so one attempt cannot overwrite or remove
  // the file of another.
  EXPECT_NE(first->parent_path(), second->parent_path());
  EXPECT_EQ(first->filename(), "1.2.3.deb");
  const std::string uuid = first->parent_path().filename().string();
  // A UUID in text form: 32 hexadecimal digits, upper case here, and 4 hyphens.
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << uuid;
  // Each level that staging creates is checked, not just the innermost. The 0777 mask drops the
  // file type bits from st_mode, leaving access for the owner alone.
  for (const fs::path& folder : {scratch.path() / "palvo", scratch.path() / "palvo/Updates", first->parent_path()}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  // The version becomes part of a path, so text other than dotted numbers is refused:
  // "1.2/../../x" would climb out of the folder, and "" would leave no name.
  for (const char* version : {"../x", "1.2/../../x", "", "1.2.deb"})
    EXPECT_FALSE(UpdatePackageDownload::stage(scratch.path(), version)) << version;

  testing::writeFile(*first, "bytes");
  ASSERT_TRUE(UpdatePackageDownload::markAsDownloaded(*first, "https://h/p.deb"));
  char mark[64] = {};
  const ssize_t length = ::getxattr(first->c_str(), "user.xdg.origin.url", mark, sizeof mark);
  // Not every file system holds user attributes, so a lack of support passes as well. The value
  // has no terminating zero, hence the string built from the length.
  if (length >= 0) {
    EXPECT_EQ(std::string(mark, static_cast<std::size_t>(length)), "https://h/p.deb");
  } else {
    EXPECT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << errno;
  }

  // Given the file, it removes the folder around it and leaves the other staged package alone.
  UpdatePackageDownload::discard(*first);
  EXPECT_FALSE(fs::exists(first->parent_path()));
  EXPECT_TRUE(fs::exists(second->parent_path()));
  UpdatePackageDownload::removeStagedPackages(scratch.path());
  EXPECT_FALSE(fs::exists(scratch.path() / "palvo/Updates"));
  EXPECT_TRUE(fs::exists(scratch.path() / "palvo"));
  UpdatePackageDownload::removeStagedPackages(scratch.path() / "missing");  // no failure
}

TEST(UpdateInstaller, IsStartedByArgumentListWithAnAbsolutePath) {
  // The space, the semicolon and the tilde must reach the program unchanged inside one argument; a
  // shell command line would split this path and run its second half.
  const auto arguments = installerArguments("/tmp/x y;rm -rf ~/1.2.deb");
  ASSERT_EQ(arguments.size(), 4u);
  EXPECT_EQ(arguments[0], "/usr/bin/apt-get");
  EXPECT_EQ(arguments[3], "/tmp/x y;rm -rf ~/1.2.deb");
}

}  // namespace
}  // namespace palvo::shell::updates
