// Checks a downloaded .deb before it may reach the system's package installer: a detached CMS signature that
// chains to the root certificate compiled into Palvo, a signer of ours, and a package that declares exactly the
// name and version expected. Blocking; run it off the main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace palvo::shell::updates {

struct UpdatePackageIdentity {
  std::string teamIdentifier;  // the organisational unit the signer's certificate must carry
  std::string packageName;
  std::string shortVersion;
  friend bool operator==(const UpdatePackageIdentity&, const UpdatePackageIdentity&) = default;
};

struct Rejection {
  enum class Kind { untrusted, wrongSigner, wrongPackage, unreadable };
  Kind kind;
  std::optional<std::string> teamIdentifier;  // wrongSigner: the unit the certificate names
  std::optional<std::string> packageName;     // wrongPackage: what the package declares
  std::optional<std::string> shortVersion;
  friend bool operator==(const Rejection&, const Rejection&) = default;
};

struct DeclaredPackage {
  std::string packageName;
  std::string shortVersion;
  friend bool operator==(const DeclaredPackage&, const DeclaredPackage&) = default;
};

class UpdatePackageVerifier {
 public:
  // Every signer's common name must begin with this.
  static constexpr std::string_view kSignerPrefix = "Palvo Package Signing:";
  static constexpr std::uintmax_t kMaxSignatureBytes = 1 << 20;
  static constexpr std::uintmax_t kMaxControlArchiveBytes = 1 << 20;
  static constexpr std::uintmax_t kMaxControlBytes = 1 << 20;

  // `pinnedRootPem` empty: nothing is trusted.
  static std::expected<void, Rejection> verify(const std::filesystem::path& package,
                                               const std::filesystem::path& signature,
                                               const UpdatePackageIdentity& expected, std::string_view pinnedRootPem);
  // As above, against the root the program was built with.
  static std::expected<void, Rejection> verify(const std::filesystem::path& package,
                                               const std::filesystem::path& signature,
                                               const UpdatePackageIdentity& expected);

  // The package name and version of a .deb's control file; none when absent, repeated or unreadable.
  static std::optional<DeclaredPackage> declaredPackage(const std::filesystem::path& package);
  static std::optional<DeclaredPackage> declaredPackageInControl(std::string_view control);
};

// The identity packages of this build must carry for `version`; none when the build names no signer, which turns
// in-app installation off.
std::optional<UpdatePackageIdentity> expectedIdentity(std::string_view version);

}  // namespace palvo::shell::updates
