/*
 * Turns a preference value into text by trying the kinds with a plain text form.
 */
#include "shell/platform/preference_store.h"

#include <array>
#include <charconv>

namespace palvo::shell::platform {

std::optional<std::string> PreferenceValue::text_or_number_text() const {
  if (const auto* t = text()) return *t;
  if (const auto* i = integer()) return std::to_string(*i);
  if (const auto* r = real()) {
    // A double's shortest form takes at most 24 characters, so the conversion fits.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *r);
    return std::string(buffer.data(), result.ptr);
  }
  return std::nullopt;
}

}  // namespace palvo::shell::platform
