// The closed set of user-interface text keys. The cases come from strings.tsv (string_key_cases.h is generated);
// a key's raw value is "i18n_" + area + "_" + name, the form in which the core names texts too.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "shell/strings/string_key_cases.h"

namespace palvo::shell::strings {

std::string_view rawValue(StringKey key);
// The key whose raw value is exactly `raw`.
std::optional<StringKey> stringKey(std::string_view raw);
// Every key, in case order.
std::span<const StringKey> allStringKeys();

}  // namespace palvo::shell::strings
