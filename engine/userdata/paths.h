// The user-data files' names and the tests that paths arriving in requests must pass.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace palvo::userdata::paths {

inline constexpr std::string_view kFrequencyFile = "user_frequency.db";
inline constexpr std::string_view kAssociationFile = "user_association.db";
inline constexpr std::string_view kCustomDictionaryFile = "custom_dictionary.db";
inline constexpr std::string_view kLearnedPhrasesFile = "learned_phrases.db";

inline constexpr std::string_view kNotAbsolute = "user-data paths must be absolute and non-empty";
inline constexpr std::string_view kNotText = "user-data paths must be UTF-8 text without NUL bytes";

// A path from a request: absolute, valid UTF-8 and free of NUL bytes (which would cut it short in the C calls).
// Answers the refusal text otherwise; the path is never rewritten.
std::expected<std::filesystem::path, std::string_view> request_path(std::string_view text);

// Compares two paths component by component, so a repeated or trailing "/" (or a "." component) makes no
// difference; ".." is kept as it stands.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace palvo::userdata::paths
