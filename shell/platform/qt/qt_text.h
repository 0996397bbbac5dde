// The shell's UTF-8 text as Qt strings.
#pragma once

#include <QString>
#include <string_view>

namespace palvo::shell::platform::qt {

inline QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace palvo::shell::platform::qt
