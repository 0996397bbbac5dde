#pragma once
// The one error type of the lexicon. The text is the full display text; the dispatcher maps the kind to an
// ErrorCode in one place.
#include <string>
#include <string_view>

namespace palvo::lexicon {

class MmapError;

enum class LexiconErrorKind { PathContainsNul, PathNotAbsolute, Mmap, NotInitialized, InvalidBinaryFormat, Internal };

struct LexiconError {
  LexiconErrorKind kind;
  std::string text;

  static LexiconError path_contains_nul(std::string_view path);
  static LexiconError path_not_absolute(std::string_view path);
  static LexiconError mmap(std::string_view path, const MmapError& error);
  static LexiconError not_initialized();
  static LexiconError invalid_binary_format(std::string_view message);
  static LexiconError internal(std::string_view message);
};

// Path bytes for messages: invalid UTF-8 sequences become U+FFFD.
std::string display_path(std::string_view path);

}  // namespace palvo::lexicon
