// Reads a finished build back through the lexicon's own readers, as the engine will install it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "tools/dict-build/dictionary_build.h"

namespace palvo::dict_build {

// Opens the four artefacts with the engine's readers and checks that the counts match the report and that every
// record decodes and is found under each of its index keys. The error names the first fault.
std::expected<void, BuildError> verify_artefacts(const std::filesystem::path& dir, const BuildReport& report);

}  // namespace palvo::dict_build
