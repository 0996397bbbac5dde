/*
 * Converts display languages to and from their stored texts through one table, and resolves a
 * choice and a device subtag to a language that has texts.
 */
#include "shell/strings/display_language.h"

#include <utility>

namespace palvo::shell::strings {
namespace {

constexpr std::pair<DisplayLanguage, std::string_view> kRawValues[] = {
    {DisplayLanguage::system, "system"}, {DisplayLanguage::hanji, "hanji"},  {DisplayLanguage::tailo, "tailo"},
    {DisplayLanguage::poj, "poj"},       {DisplayLanguage::japanese, "ja"}, {DisplayLanguage::english, "en"},
};

}  // namespace

std::string_view rawValue(DisplayLanguage language) {
  for (const auto& [candidate, raw] : kRawValues) {
    if (candidate == language) return raw;
  }
  // Reached only for a value outside the enumeration, as the table covers every case.
  return "system";
}

std::optional<DisplayLanguage> displayLanguage(std::string_view raw) {
  for (const auto& [language, candidate] : kRawValues) {
    if (candidate == raw) return language;
  }
  return std::nullopt;
}

DisplayLanguage effectiveLanguage(DisplayLanguage choice, std::string_view device_subtag) {
  if (choice != DisplayLanguage::system) return choice;
  // These are prefix tests, so "eng" gives English just as "en" does, while "zh" or an empty
  // subtag falls through to hanji.
  if (device_subtag.starts_with("ja")) return DisplayLanguage::japanese;
  if (device_subtag.starts_with("en")) return DisplayLanguage::english;
  return DisplayLanguage::hanji;
}

}  // namespace palvo::shell::strings
