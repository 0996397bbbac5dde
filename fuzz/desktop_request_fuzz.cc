// The shell protocol's byte entry on a configured and prepared core: the sample dictionary installed and user
// data open in a scratch folder, one session owning the composing context. Any bytes must come back as one
// decodable answer, and nothing may crash, leak or hang.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop_shell.pb.h"
#include "engine/ffi/palvo_core.h"
#include "google/protobuf/stubs/logging.h"
#include "tools/dict-build/dictionary_build.h"

namespace {

namespace fs = std::filesystem;

palvo::desktop_shell::DesktopResponse call(const std::string& request) {
  const PalvoByteVector answer =
      desktop_request_bytes(reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
  palvo::desktop_shell::DesktopResponse response;
  const bool decoded = response.ParseFromArray(answer.ptr, static_cast<int>(answer.len));
  palvo_byte_vector_free(answer);
  if (!decoded) {
    std::fprintf(stderr, "the core's answer does not decode\n");
    std::abort();
  }
  return response;
}

void must_succeed(const palvo::desktop_shell::DesktopRequest& request, const char* what) {
  if (call(request.SerializeAsString()).error() != palvo::engine::OK) {
    std::fprintf(stderr, "fuzz set-up failed: %s\n", what);
    std::abort();
  }
}

// Builds the sample dictionary, configures the core over it and a scratch data folder, prepares, and lets
// session 1 take the composing context; once per process.
void set_up() {
  char pattern[] = "/tmp/palvo-desktop-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  const fs::path root = pattern;

  palvo::dict_build::BuildInputs inputs;
  inputs.tsv_files.push_back(fs::path(PALVO_FUZZ_DATA_DIR) / "sample-lexicon.tsv");
  inputs.corpus_han = fs::path(PALVO_FUZZ_DATA_DIR) / "sample-corpus-han.txt";
  inputs.corpus_tl = fs::path(PALVO_FUZZ_DATA_DIR) / "sample-corpus-tl.txt";
  if (!palvo::dict_build::build_dictionary(inputs, root / "dictionary")) {
    std::fprintf(stderr, "fuzz set-up failed: sample dictionary\n");
    std::abort();
  }
  fs::create_directories(root / "user");

  palvo::desktop_shell::DesktopRequest configure;
  configure.mutable_configure()->set_data_directory(root / "user");
  configure.mutable_configure()->set_dictionaries_directory(root / "dictionary");
  configure.mutable_configure()->set_dictionary_stamp(1);
  must_succeed(configure, "configure");
  palvo::desktop_shell::DesktopRequest prepare;
  prepare.mutable_prepare();
  must_succeed(prepare, "prepare");
  palvo::desktop_shell::DesktopRequest activate;
  activate.mutable_activate()->set_token(1);
  must_succeed(activate, "activate");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every string field with invalid UTF-8 would print a protobuf error line; the answer code is what counts.
  google::protobuf::SetLogHandler(nullptr);
  set_up();
  return 0;
}

// A later configure is refused and prepare runs once, so no request here can name other files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  call(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
