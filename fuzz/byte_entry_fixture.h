// What the two byte-entry targets share: a scratch folder holding the sample dictionary, and the check that every
// answer decodes. Both abort on failure, so a broken set-up is never mistaken for a clean run.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/ffi/palvo_core.h"
#include "tools/dict-build/dictionary_build.h"

namespace palvo::fuzz {

// A new folder "/tmp/<prefix>-XXXXXX" with the sample dictionary built into its "dictionary/" and an empty "user/".
inline std::filesystem::path scratch_with_sample_dictionary(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  const std::filesystem::path root = pattern;

  dict_build::BuildInputs inputs;
  inputs.tsv_files.push_back(std::filesystem::path(PALVO_FUZZ_DATA_DIR) / "sample-lexicon.tsv");
  inputs.corpus_han = std::filesystem::path(PALVO_FUZZ_DATA_DIR) / "sample-corpus-han.txt";
  inputs.corpus_tl = std::filesystem::path(PALVO_FUZZ_DATA_DIR) / "sample-corpus-tl.txt";
  if (!dict_build::build_dictionary(inputs, root / "dictionary")) {
    std::fprintf(stderr, "fuzz set-up failed: sample dictionary\n");
    std::abort();
  }
  std::filesystem::create_directories(root / "user");
  return root;
}

// Decodes and releases one answer of a byte entry.
template <class Message>
Message decoded_answer(PalvoByteVector answer) {
  Message message;
  const bool decoded = message.ParseFromArray(answer.ptr, static_cast<int>(answer.len));
  palvo_byte_vector_free(answer);
  if (!decoded) {
    std::fprintf(stderr, "the core's answer does not decode\n");
    std::abort();
  }
  return message;
}

// Sends a set-up request and aborts unless it is answered OK.
template <class Response, class Request, class Entry>
void must_succeed(Entry entry, const Request& request, const char* what) {
  const std::string bytes = request.SerializeAsString();
  const auto answer =
      decoded_answer<Response>(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (answer.error() != palvo::engine::OK) {
    std::fprintf(stderr, "fuzz set-up failed: %s\n", what);
    std::abort();
  }
}

}  // namespace palvo::fuzz
