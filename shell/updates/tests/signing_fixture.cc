/*
 * Builds the keys, packages and signatures for the updater tests by running openssl, tar and ar as
 * child processes. runProgram starts a tool and returns its exit code, and mustRun turns a failure
 * into an exception, so a broken setup stops the test instead of giving a misleading result. Keys
 * come first: makeRoot gives the issuer for makeLeaf, whose pair then signs what makeDeb has
 * packed. Results are files in the caller's folder, and the functions return their paths.
 */
#include "shell/updates/tests/signing_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace palvo::shell::updates::testing {

ScratchFolder::ScratchFolder() {
  std::random_device random;
  // The random number and process id keep test runs going on at the same time out of each other's
  // folders.
  path_ = std::filesystem::temp_directory_path() /
          ("palvo-updates-test-" + std::to_string(random()) + std::to_string(::getpid()));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::filesystem::remove_all(path_, ignored);
}

// Returns the exit code, or -1 if the program could not be started or did not exit normally, for
// example when killed by a signal. The list needs at least the program name, which is looked up on
// PATH.
int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory) {
  std::vector<char*> argv;
  // These pointers borrow the strings in arguments, which outlive the call.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of directory happens in the child only, so the test process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file that cannot be opened reads as an empty string, with no error.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

static void mustRun(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  // The message uses the second argument, so callers must pass at least two.
  if (runProgram(arguments, folder) != 0) throw std::runtime_error("failed: " + arguments[0] + " " + arguments[1]);
}

// Packs a small .deb whose control text is written exactly as given, so tests can supply malformed
// ones. The folder should be an absolute path, because ar runs inside the work folder and would
// resolve a relative one from there.
std::filesystem::path makeDeb(const std::filesystem::path& folder, const std::string& fileName,
                              const std::string& control, std::size_t payloadBytes) {
  const auto work = folder / (fileName + ".parts");
  std::filesystem::create_directories(work / "control");
  std::filesystem::create_directories(work / "data/usr/share/palvo");
  writeFile(work / "debian-binary", "2.0\n");
  writeFile(work / "control/control", control);
  writeFile(work / "data/usr/share/palvo/payload", std::string(payloadBytes, 'p'));
  // Naming "./control" stores the member with its "./" prefix, one of the two spellings the
  // verifier accepts.
  mustRun({"tar", "-czf", "control.tar.gz", "-C", "control", "./control"}, work);
  mustRun({"tar", "-czf", "data.tar.gz", "-C", "data", "."}, work);
  const auto deb = folder / fileName;
  // Running inside the work folder lets the members go in under bare names, which is how the
  // verifier looks for control.tar.gz.
  mustRun({"ar", "rc", deb.string(), "debian-binary", "control.tar.gz", "data.tar.gz"}, work);
  std::filesystem::remove_all(work);
  return deb;
}

KeyPair makeRoot(const std::filesystem::path& folder, const std::string& name) {
  KeyPair pair{folder / (name + ".pem"), folder / (name + ".key")};
  // -nodes leaves the key unencrypted, so later signing never waits for a passphrase.
  mustRun({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           pair.key.string(), "-out", pair.certificate.string(), "-days", "2", "-subj", "/CN=" + name},
          folder);
  return pair;
}

// Works in two steps: a new key with a signing request, then a certificate issued from that
// request with the issuer's key.
KeyPair makeLeaf(const std::filesystem::path& folder, const std::string& name, const KeyPair& issuer,
                 const std::string& subject, const std::string& extraExtension) {
  KeyPair pair{folder / (name + ".pem"), folder / (name + ".key")};
  const auto request = folder / (name + ".csr");
  mustRun({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           pair.key.string(), "-out", request.string(), "-subj", subject},
          folder);
  std::vector<std::string> issue{"openssl",
                                 "x509",
                                 "-req",
                                 "-in",
                                 request.string(),
                                 "-CA",
                                 issuer.certificate.string(),
                                 "-CAkey",
                                 issuer.key.string(),
                                 "-CAcreateserial",
                                 "-out",
                                 pair.certificate.string(),
                                 "-days",
                                 "2"};
  // With no extension given, the option is left out altogether.
  if (!extraExtension.empty()) {
    const auto extensions = folder / (name + ".ext");
    writeFile(extensions, extraExtension + "\n");
    issue.insert(issue.end(), {"-extfile", extensions.string()});
  }
  mustRun(issue, folder);
  return pair;
}

// Writes the signature beside the package, so "good.deb" gives "good.deb.p7s"; signing again
// replaces it. openssl detaches the content and embeds the signer's certificate by default, and
// verify needs that certificate there. -binary matches the verifier's CMS_BINARY.
std::filesystem::path sign(const std::filesystem::path& package, const KeyPair& signer) {
  auto signature = package;
  signature += ".p7s";
  mustRun({"openssl", "cms", "-sign", "-binary", "-in", package.string(), "-signer", signer.certificate.string(),
           "-inkey", signer.key.string(), "-outform", "DER", "-out", signature.string()},
          package.parent_path());
  return signature;
}

}  // namespace palvo::shell::updates::testing
