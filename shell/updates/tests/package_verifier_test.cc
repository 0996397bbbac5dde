/*
 * Runs the verifier against real packages and signatures that the fixture makes with command-line
 * tools. The suite shares one scratch folder with two roots and five signers, while each case
 * builds and signs its own package there. The first two tests go through the whole of verify; the
 * last feeds control text straight to the parser and needs no files.
 */
#include "shell/updates/package_verifier.h"

#include <gtest/gtest.h>

#include "shell/updates/tests/signing_fixture.h"

namespace palvo::shell::updates {
namespace {

using RejectionKind = Rejection::Kind;
using namespace testing;

// The indented last line is a continuation, so each package built from this text also exercises
// the parser's skipping of such lines.
std::string control(std::string_view name, std::string_view version) {
  return "Package: " + std::string(name) + "\nVersion: " + std::string(version) +
         "\nArchitecture: amd64\nDescription: Taiwanese input\n continued line\n";
}

// One root and its signers, made once for the whole suite: key generation is the slow part.
class PackageVerifierTest : public ::testing::Test {
 protected:
  // The roots come first because makeLeaf signs with the issuer's key file. foreign has the same
  // subject as good and differs only in its root, so its rejection can come only from the chain.
  // The other three chain to the trusted root and each fails on its name or unit.
  static void SetUpTestSuite() {
    scratch = new ScratchFolder();
    const auto& dir = scratch->path();
    root = makeRoot(dir, "Test Root");
    otherRoot = makeRoot(dir, "Other Root");
    good = makeLeaf(dir, "good", root, "/CN=Palvo Package Signing: Palvo/OU=TEAM1");
    foreign = makeLeaf(dir, "foreign", otherRoot, "/CN=Palvo Package Signing: Palvo/OU=TEAM1");
    otherPrefix = makeLeaf(dir, "prefix", root, "/CN=Palvo Application Signing: Palvo/OU=TEAM1");
    otherTeam = makeLeaf(dir, "team", root, "/CN=Palvo Package Signing: Someone/OU=TEAM2");
    noTeam = makeLeaf(dir, "noteam", root, "/CN=Palvo Package Signing: Palvo");
  }
  // Deleting the folder also removes the certificates and keys, leaving the KeyPair paths pointing
  // at nothing.
  static void TearDownTestSuite() { delete scratch; }

  static inline ScratchFolder* scratch = nullptr;
  static inline KeyPair root, otherRoot, good, foreign, otherPrefix, otherTeam, noTeam;
  const UpdatePackageIdentity expected{"TEAM1", "palvo", "2.0"};
};

// Each failing case departs from the good one in a single respect and expects the whole Rejection,
// details included. "prefix" expects TEAM1 because the unit is reported even though only the
// common name is wrong; "noteam" expects no unit because the certificate has none.
TEST_F(PackageVerifierTest, EachCheckRejectsWithItsOwnName) {
  struct Case {
    std::string label;
    std::string control;
    const KeyPair* signer;
    std::optional<Rejection> rejection;
  };
  const Case cases[] = {
      {"good", control("palvo", "2.0"), &good, std::nullopt},
      {"wrongkey", control("palvo", "2.0"), &foreign, Rejection{RejectionKind::untrusted, {}, {}, {}}},
      {"prefix", control("palvo", "2.0"), &otherPrefix, Rejection{RejectionKind::wrongSigner, "TEAM1", {}, {}}},
      {"team", control("palvo", "2.0"), &otherTeam, Rejection{RejectionKind::wrongSigner, "TEAM2", {}, {}}},
      {"noteam", control("palvo", "2.0"), &noTeam, Rejection{RejectionKind::wrongSigner, std::nullopt, {}, {}}},
      {"name", control("palvo-extra", "2.0"), &good, Rejection{RejectionKind::wrongPackage, {}, "palvo-extra", "2.0"}},
      {"version", control("palvo", "2.0.0"), &good, Rejection{RejectionKind::wrongPackage, {}, "palvo", "2.0.0"}},
      {"twice", control("palvo", "2.0") + "Package: palvo\n", &good, Rejection{RejectionKind::unreadable, {}, {}, {}}},
      {"noversion", "Package: palvo\n", &good, Rejection{RejectionKind::unreadable, {}, {}, {}}},
  };
  for (const auto& c : cases) {
    // The label becomes the file name, so the cases do not overwrite one another's package or
    // signature.
    const auto deb = makeDeb(scratch->path(), c.label + ".deb", c.control);
    const auto signature = sign(deb, *c.signer);
    const auto result = UpdatePackageVerifier::verify(deb, signature, expected, readFile(root.certificate));
    if (!c.rejection) {
      EXPECT_TRUE(result.has_value()) << c.label;
    } else {
      // This must be an ASSERT: reading error() from a successful result is undefined, so the test
      // has to stop here.
      ASSERT_FALSE(result.has_value()) << c.label;
      EXPECT_EQ(result.error(), *c.rejection) << c.label;
    }
  }
}

TEST_F(PackageVerifierTest, SignatureMustCoverTheseBytesUnderTheCompiledRoot) {
  const auto deb = makeDeb(scratch->path(), "tampered.deb", control("palvo", "2.0"));
  const auto signature = sign(deb, good);
  const std::string rootPem = readFile(root.certificate);
  // Establishes that the unaltered inputs pass, so the rejections below stem from the one thing
  // each call changes.
  ASSERT_TRUE(UpdatePackageVerifier::verify(deb, signature, expected, rootPem));
  const auto untrusted = Rejection{RejectionKind::untrusted, {}, {}, {}};
  // No pinned root configured: nothing is trusted.
  EXPECT_EQ(UpdatePackageVerifier::verify(deb, signature, expected, "").error(), untrusted);
  EXPECT_EQ(UpdatePackageVerifier::verify(deb, signature, expected, readFile(otherRoot.certificate)).error(),
            untrusted);
  EXPECT_EQ(UpdatePackageVerifier::verify(deb, scratch->path() / "missing.p7s", expected, rootPem).error(), untrusted);
  const auto garbage = scratch->path() / "garbage.p7s";
  writeFile(garbage, "not a signature");
  EXPECT_EQ(UpdatePackageVerifier::verify(deb, garbage, expected, rootPem).error(), untrusted);
  // One byte appended after signing.
  writeFile(deb, readFile(deb) + "x");
  // The signature file is still the one made before the extra byte, so its digest no longer
  // matches.
  EXPECT_EQ(UpdatePackageVerifier::verify(deb, signature, expected, rootPem).error(), untrusted);
  // A well-signed file that is no package.
  const auto notDeb = scratch->path() / "plain.deb";
  writeFile(notDeb, "just text");
  // Signature and signer both pass here, so the failure comes from the archive reader: the first
  // eight bytes, "just tex", are not the ar magic.
  EXPECT_EQ(UpdatePackageVerifier::verify(notDeb, sign(notDeb, good), expected, rootPem).error(),
            (Rejection{RejectionKind::unreadable, {}, {}, {}}));
}

TEST(DeclaredPackage, ReadsExactlyOneNameAndVersion) {
  struct Case {
    std::string_view control;
    std::optional<DeclaredPackage> declared;
  };
  // In the third case " Version: 9" begins with a space and is skipped, so 1.2 is counted once,
  // although the text lacks a final newline. In the fourth, the blank line ends reading before the
  // second Package is seen. "Package:" alone is counted, but is refused for its empty value.
  const Case cases[] = {
      {"Package: palvo\nVersion: 1.2\n", DeclaredPackage{"palvo", "1.2"}},
      {"package:palvo  \r\nVERSION:\t1.2\n", DeclaredPackage{"palvo", "1.2"}},
      {"Package: palvo\nDescription: x\n Version: 9\nVersion: 1.2", DeclaredPackage{"palvo", "1.2"}},
      {"Package: palvo\nVersion: 1.2\n\nPackage: other\n", DeclaredPackage{"palvo", "1.2"}},
      {"Package: palvo\nVersion: 1.2\nVersion: 1.3\n", std::nullopt},
      {"Package: palvo\n", std::nullopt},
      {"Package:\nVersion: 1.2\n", std::nullopt},
      {"garbage line\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdatePackageVerifier::declaredPackageInControl(c.control), c.declared) << c.control;
}

}  // namespace
}  // namespace palvo::shell::updates
