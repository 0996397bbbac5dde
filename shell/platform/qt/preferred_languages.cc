/*
 * Copies the system locale's interface languages into UTF-8 strings, keeping Qt's order and adding
 * no fallback.
 */
#include "shell/platform/qt/preferred_languages.h"

#include <QLocale>

namespace palvo::shell::platform::qt {

std::vector<std::string> preferred_languages() {
  std::vector<std::string> languages;
  for (const auto& tag : QLocale::system().uiLanguages()) languages.push_back(tag.toStdString());
  return languages;
}

}  // namespace palvo::shell::platform::qt
