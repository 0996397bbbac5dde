/*
 * Moves one face to the front of a font's family list, keeping the others behind it as fallbacks.
 */
#include "shell/platform/qt/romanisation_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace palvo::shell::platform::qt {

QFont romanisationFont(QFont font) {
  static const QString cjkFace = QStringLiteral("Noto Sans CJK TC");
  static const bool hasCjkFace = QFontDatabase::families().contains(cjkFace);
  if (!hasCjkFace) return font;
  QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
  // Removed before it is prepended, so a font that already names it lists it once.
  families.removeAll(cjkFace);
  families.prepend(cjkFace);
  font.setFamilies(families);
  return font;
}

}  // namespace palvo::shell::platform::qt
