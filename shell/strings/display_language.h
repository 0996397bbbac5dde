// The languages the shell can show, the user's choice among them, and the language a choice comes to.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace palvo::shell::strings {

enum class DisplayLanguage { system, hanji, tailo, poj, japanese, english };

// "system", "hanji", "tailo", "poj", "ja", "en": the values stored under the preference "displayLanguage".
std::string_view rawValue(DisplayLanguage language);
// Exact match only; any other text names no language.
std::optional<DisplayLanguage> displayLanguage(std::string_view raw);

// The order of the language picker.
inline constexpr std::array<DisplayLanguage, 6> selectableLanguages = {
    DisplayLanguage::system,   DisplayLanguage::hanji, DisplayLanguage::english,
    DisplayLanguage::japanese, DisplayLanguage::tailo, DisplayLanguage::poj};

// Any choice but `system` is itself; `system` follows the device's language subtag: Japanese for one beginning
// with "ja", English for "en", Han characters otherwise. Never answers `system`.
DisplayLanguage effectiveLanguage(DisplayLanguage choice, std::string_view device_subtag);

}  // namespace palvo::shell::strings
