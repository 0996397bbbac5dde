// The user's preferred languages as the desktop lists them (LANGUAGE, LC_MESSAGES, LANG), as BCP 47 tags, most
// preferred first.
#pragma once

#include <string>
#include <vector>

namespace palvo::shell::platform::qt {

std::vector<std::string> preferred_languages();

}  // namespace palvo::shell::platform::qt
