/*
 * Finds a text by language column and key row in the compiled tables, and fills its placeholders
 * with arguments. StringResolver tries its own language first, then hanji, then the raw value, so
 * a look-up that fails still yields something to show.
 */
#include "shell/strings/string_resolver.h"

#include <fmt/format.h>

#include <array>

#include "shell/strings/generated_tables.h"

namespace palvo::shell::strings {
namespace {

// These numbers must follow the column order of generated::kTexts; a mismatch would show texts in
// the wrong language.
std::optional<std::size_t> table_column(DisplayLanguage language) {
  switch (language) {
    case DisplayLanguage::hanji: return 0;
    case DisplayLanguage::tailo: return 1;
    case DisplayLanguage::poj: return 2;
    case DisplayLanguage::japanese: return 3;
    case DisplayLanguage::english: return 4;
    case DisplayLanguage::system: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> GeneratedStrings::lookup(DisplayLanguage language, StringKey key) {
  const auto column = table_column(language);
  const auto row = static_cast<std::size_t>(key);
  if (!column || row >= kStringKeyCount) return std::nullopt;
  return generated::kTexts[*column][row];
}

std::string fillPlaceholders(std::string_view format, std::span<const FormatArgument> arguments) {
  std::string out;
  out.reserve(format.size());
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t index = 0;
    // Reading stops once the index reaches 1000, so it cannot exceed 9999 or overflow, however
    // many digits follow.
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && index < 1000) {
      index = index * 10 + static_cast<std::size_t>(format[j] - '0');
      ++j;
    }
    const bool numbered = j > i + 1 && j < format.size() && format[j] == '$' && index >= 1;
    const std::string_view rest = numbered ? format.substr(j + 1) : std::string_view{};
    // Placeholders count from 1 and the span from 0; an index beyond the arguments leaves this
    // null.
    const FormatArgument* argument = numbered && index <= arguments.size() ? &arguments[index - 1] : nullptr;
    if (argument && rest.starts_with("@") && std::holds_alternative<std::string_view>(*argument)) {
      out += std::get<std::string_view>(*argument);
      // j stands on the '$', so this skips "$@": for "%1$@" at 0, j is 2 and scanning resumes at
      // 4. The inserted text is not scanned again, so a '%' inside it stays.
      i = j + 2;
    } else if (argument && rest.starts_with("lld") && std::holds_alternative<std::int64_t>(*argument)) {
      out += fmt::format("{}", std::get<std::int64_t>(*argument));
      i = j + 4;
    } else {
      // Only the '%' is copied here; the rest follows as ordinary text, so "%5$@" with two
      // arguments comes out unchanged.
      out += format[i++];
    }
  }
  return out;
}

std::string_view StringResolver::text(StringKey key) const {
  if (const auto found = GeneratedStrings::lookup(language, key)) return *found;
  return hanjiDefault(key);
}

std::string_view StringResolver::hanjiDefault(StringKey key) const {
  if (const auto found = GeneratedStrings::lookup(DisplayLanguage::hanji, key)) return *found;
  return rawValue(key);
}

std::string StringResolver::format(StringKey key, std::span<const FormatArgument> arguments) const {
  return fillPlaceholders(text(key), arguments);
}

std::string StringResolver::dictionaryImportBackupResult(std::int64_t custom_dict, std::int64_t frequency,
                                                            std::int64_t association) const {
  const std::array<FormatArgument, 3> counts = {custom_dict, frequency, association};
  // English picks singular or plural for each count separately: 1, 0 and 2 give "Imported 1 custom
  // entry, 0 frequency records, 2 association records". Other languages use the one text from the
  // table.
  if (language != DisplayLanguage::english) return format(StringKey::dictionaryImportBackupResult, counts);
  std::string english = "Imported ";
  english += custom_dict == 1 ? "%1$lld custom entry" : "%1$lld custom entries";
  english += ", ";
  english += frequency == 1 ? "%2$lld frequency record" : "%2$lld frequency records";
  english += ", ";
  english += association == 1 ? "%3$lld association record" : "%3$lld association records";
  return fillPlaceholders(english, counts);
}

}  // namespace palvo::shell::strings
