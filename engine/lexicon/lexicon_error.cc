/*
 * Builds each lexicon error as a kind with its finished message, passing paths through
 * display_path so that stray bytes in them cannot garble the text.
 */
#include "engine/lexicon/lexicon_error.h"

#include <fmt/format.h>

#include "engine/lexicon/byte_reader.h"
#include "engine/lexicon/mapped_file.h"

namespace palvo::lexicon {

LexiconError LexiconError::path_contains_nul(std::string_view path) {
  return {LexiconErrorKind::PathContainsNul, fmt::format("path `{}` contains a NUL byte", display_path(path))};
}

LexiconError LexiconError::path_not_absolute(std::string_view path) {
  return {LexiconErrorKind::PathNotAbsolute, fmt::format("path `{}` is not absolute", display_path(path))};
}

// The inner text brings its own verb and path, so a failed open of /a reads "mmap `/a`: open `/a`:
// ...".
LexiconError LexiconError::mmap(std::string_view path, const MmapError& error) {
  return {LexiconErrorKind::Mmap, fmt::format("mmap `{}`: {}", display_path(path), error.text())};
}

LexiconError LexiconError::not_initialized() {
  return {LexiconErrorKind::NotInitialized, "not initialized — call install before search"};
}

LexiconError LexiconError::invalid_binary_format(std::string_view message) {
  return {LexiconErrorKind::InvalidBinaryFormat, fmt::format("invalid binary format: {}", message)};
}

LexiconError LexiconError::internal(std::string_view message) {
  return {LexiconErrorKind::Internal, fmt::format("internal lexicon error: {}", message)};
}

std::string display_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  std::size_t i = 0;
  while (i < path.size()) {
    // Take the longest valid sequence starting here (1..4 bytes); otherwise replace one byte.
    std::size_t taken = 0;
    // Stops at the first length that validates, which is one whole character: no shorter part of a
    // UTF-8 character is valid by itself.
    for (std::size_t len = 1; len <= 4 && i + len <= path.size(); ++len) {
      if (internal::is_valid_utf8(path.substr(i, len))) {
        taken = len;
        break;
      }
    }
    if (taken == 0) {
      // Skipping a single byte lets the next good character be found: E2 82 followed by "a" gives
      // two U+FFFD, then "a".
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(path.substr(i, taken));
      i += taken;
    }
  }
  return out;
}

}  // namespace palvo::lexicon
