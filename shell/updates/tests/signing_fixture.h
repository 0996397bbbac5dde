// Test packages and keys made at test time: a scratch folder, a small .deb laid out as CPack writes one, and
// certificates and detached CMS signatures made with the openssl command.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace palvo::shell::updates::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a program by argument list and answers its exit status (-1 when it did not end normally).
int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// A .deb whose control file holds `control`, with a data member of `payloadBytes` bytes.
std::filesystem::path makeDeb(const std::filesystem::path& folder, const std::string& fileName,
                              const std::string& control, std::size_t payloadBytes = 64);

struct KeyPair {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM
};

// A self-signed root, and leaves issued by it with the given subject ("/CN=.../OU=...").
KeyPair makeRoot(const std::filesystem::path& folder, const std::string& name);
KeyPair makeLeaf(const std::filesystem::path& folder, const std::string& name, const KeyPair& issuer,
                 const std::string& subject, const std::string& extraExtension = "");
// Writes `<package>.p7s`, a detached DER signature by `signer`.
std::filesystem::path sign(const std::filesystem::path& package, const KeyPair& signer);

}  // namespace palvo::shell::updates::testing
