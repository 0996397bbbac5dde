// The engine's byte entry with a small dictionary installed and user data open in a scratch folder: any bytes
// must come back as one decodable answer, and nothing may crash, leak or hang.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/ffi/palvo_core.h"
#include "envelope.pb.h"
#include "google/protobuf/stubs/logging.h"
#include "tools/dict-build/dictionary_build.h"

namespace {

namespace fs = std::filesystem;

palvo::engine::Response call(const std::string& request) {
  const PalvoByteVector answer =
      process_request_bytes(reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
  palvo::engine::Response response;
  const bool decoded = response.ParseFromArray(answer.ptr, static_cast<int>(answer.len));
  palvo_byte_vector_free(answer);
  if (!decoded) {
    std::fprintf(stderr, "the core's answer does not decode\n");
    std::abort();
  }
  return response;
}

void must_succeed(const palvo::engine::Request& request, const char* what) {
  if (call(request.SerializeAsString()).error() != palvo::engine::OK) {
    std::fprintf(stderr, "fuzz set-up failed: %s\n", what);
    std::abort();
  }
}

// Builds the sample dictionary, installs it and opens user data, once per process.
void set_up() {
  char pattern[] = "/tmp/palvo-fuzz-XXXXXX";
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

  palvo::engine::Request install;
  auto& paths = *install.mutable_lexicon()->mutable_install();
  paths.set_trie_path(root / "dictionary" / "dictionary.fst");
  paths.set_dictionary_bin_path(root / "dictionary" / "dictionary.bin");
  paths.set_association_bin_path(root / "dictionary" / "association.bin");
  paths.set_syllable_inventory_path(root / "dictionary" / "syllables.fst");
  paths.set_dictionary_version(1);
  must_succeed(install, "dictionary install");

  palvo::engine::Request open;
  open.mutable_user_data()->mutable_open()->set_directory(root / "user");
  fs::create_directories(root / "user");
  must_succeed(open, "user data open");
}

// Requests that name files (install, user-data open, export, import, reset) would let the fuzzer write or replace
// files anywhere; they are left to the reader targets and the tests.
bool touches_files(const std::uint8_t* data, std::size_t size) {
  palvo::engine::Request request;
  if (!request.ParseFromArray(data, static_cast<int>(size))) return false;
  return request.has_user_data() || (request.has_lexicon() && request.lexicon().has_install());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every string field with invalid UTF-8 would print a protobuf error line; the answer code is what counts.
  google::protobuf::SetLogHandler(nullptr);
  set_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (touches_files(data, size)) return -1;  // not added to the corpus
  call(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
