// Texts by key in one display language, with the fall-backs the shell relies on: a language without a table
// reads the Han-character table, and a key without a Han text reads as its raw value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "shell/strings/display_language.h"
#include "shell/strings/string_key.h"

namespace palvo::shell::strings {

// The five compiled tables; `system` has none.
struct GeneratedStrings {
  static std::optional<std::string_view> lookup(DisplayLanguage language, StringKey key);
};

// One argument of a positional format: a text for "%N$@", a 64-bit integer for "%N$lld".
using FormatArgument = std::variant<std::string_view, std::int64_t>;

// Fills "%N$@" and "%N$lld" with the N-th argument (from 1) and turns "%%" into "%". A placeholder whose argument
// is missing or of the other kind, and any other '%', stay as they are.
std::string fillPlaceholders(std::string_view format, std::span<const FormatArgument> arguments);

struct StringResolver {
  DisplayLanguage language = DisplayLanguage::hanji;  // the effective language it resolves for

  std::string_view text(StringKey key) const;
  std::string_view hanjiDefault(StringKey key) const;
  // The text of `key` with its placeholders filled.
  std::string format(StringKey key, std::span<const FormatArgument> arguments) const;
  // The summary after a backup was restored; in English with singular forms for a count of exactly 1.
  std::string dictionaryImportBackupResult(std::int64_t custom_dict, std::int64_t frequency,
                                              std::int64_t association) const;

  friend bool operator==(const StringResolver&, const StringResolver&) = default;
};

}  // namespace palvo::shell::strings
