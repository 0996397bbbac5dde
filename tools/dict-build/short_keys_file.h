#pragma once
// The fifth artefact, "short_keys.bin": the look-up answers of the short keys a phrase begins with, worked out
// over the prefix index and record file just written, read back as the engine maps them.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace palvo::dict_build {

// Reads "dictionary.fst" and "dictionary.bin" in `out_dir` and writes "short_keys.bin" beside them; answers its
// size in bytes.
std::expected<std::uint64_t, std::string> write_short_keys_file(const std::filesystem::path& out_dir);

}  // namespace palvo::dict_build
