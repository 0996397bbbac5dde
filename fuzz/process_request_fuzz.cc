// The engine's byte entry with a small dictionary installed and user data open in a scratch folder: any bytes
// must come back as one decodable answer, and nothing may crash, leak or hang.
#include <cstdint>
#include <filesystem>

#include "envelope.pb.h"
#include "fuzz/byte_entry_fixture.h"
#include "google/protobuf/stubs/logging.h"

namespace {

void must_succeed(const palvo::engine::Request& request, const char* what) {
  palvo::fuzz::must_succeed<palvo::engine::Response>(process_request_bytes, request, what);
}

// Builds the sample dictionary, installs it and opens user data, once per process.
void set_up() {
  const std::filesystem::path root = palvo::fuzz::scratch_with_sample_dictionary("palvo-fuzz");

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
  palvo::fuzz::decoded_answer<palvo::engine::Response>(process_request_bytes(data, size));
  return 0;
}
