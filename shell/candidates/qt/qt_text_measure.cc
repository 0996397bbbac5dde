/*
 * Turns a stored font selection and a pixel size into a QFont, and measures text with it. Each
 * font starts as the system font at the wanted size; a chosen family is then laid over it, either
 * by name when Qt lists it or as the face the lookup returned. The measuring methods build a font
 * afresh on each call and read its metrics, so what is kept between calls is the lookup results
 * alone.
 */
#include "shell/candidates/qt/qt_text_measure.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>
#include <cmath>
#include "shell/platform/qt/romanisation_font.h"
#include "shell/platform/qt/qt_text.h"

namespace palvo::shell::candidates::qt {

namespace {

using palvo::shell::platform::qt::qtext;

// An empty name, for the system choice or a value outside the enum, makes the caller keep the
// system font.
QString builtInFamily(CandidateFontChoice choice) {
  switch (choice) {
    case CandidateFontChoice::system:
      return {};
    case CandidateFontChoice::openHuninn:
      return QStringLiteral("jf-openhuninn-2.0");
    case CandidateFontChoice::iansui:
      return QStringLiteral("Iansui");
    case CandidateFontChoice::genYoMin:
      return QStringLiteral("GenYoMin TW");
    case CandidateFontChoice::genYoGothic:
      return QStringLiteral("GenYoGothic TW");
  }
  return {};
}

}  // namespace

QFont systemFont(double pixelSize, QFont::Weight weight) {
  QFont font = platform::qt::romanisationFont(QGuiApplication::font());
  // Qt takes a whole pixel size above zero, so 16.5 becomes 17 and 0.3, which rounds to 0, becomes
  // 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  font.setWeight(weight);
  return font;
}

QFont candidateFont(const CandidateFontSelection& selection, double pixelSize) {
  QFont font = systemFont(pixelSize);
  QString family;
  QString face;
  switch (selection.kind) {
    case CandidateFontSelection::Kind::builtIn:
      family = builtInFamily(selection.choice);
      break;
    case CandidateFontSelection::Kind::installedFamily:
      family = qtext(selection.family);
      face = qtext(selection.face);
      break;
    case CandidateFontSelection::Kind::customFile:
      break;  // registered by the font library under its own family
  }
  // Qt quietly substitutes another font for a family it does not have, so an unlisted one is left
  // unset, and its style name with it.
  if (!family.isEmpty() && QFontDatabase::families().contains(family)) {
    font.setFamily(family);
    if (!face.isEmpty()) font.setStyleName(face);
  }
  return font;
}

QFont CandidateFaces::font(const CandidateFontSelection& selection, double pixelSize) const {
  if (!lookup_) return candidateFont(selection, pixelSize);
  // The size is not in the key, so one lookup serves a selection at every size. A lookup that
  // found nothing is stored too and is not tried again until the map is cleared.
  const Key key{static_cast<int>(selection.kind), static_cast<int>(selection.choice), selection.file_name,
                selection.family, selection.face};
  auto found = resolved_.find(key);
  if (found == resolved_.end()) found = resolved_.emplace(key, lookup_(selection)).first;
  QFont font = systemFont(pixelSize);
  if (const auto& face = found->second) {
    // The chosen face first; characters it lacks (Han characters in a Latin face) come from the system's faces.
    QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
    families.prepend(QString::fromStdString(face->family));
    font.setFamilies(families);
    if (!face->style.empty()) font.setStyleName(QString::fromStdString(face->style));
  }
  return font;
}

double QtTextMeasure::width(std::string_view text, const CandidateFontSelection& font, double pointSize) const {
  // The advance is how far the pen moves, not the bounds of the ink, so a trailing space counts.
  return QFontMetricsF(fontOf(font, pointSize)).horizontalAdvance(qtext(text));
}

double QtTextMeasure::systemWidth(std::string_view text, double pointSize) const {
  return QFontMetricsF(systemFont(pointSize)).horizontalAdvance(qtext(text));
}

double QtTextMeasure::lineHeight(const CandidateFontSelection& font, double pointSize) const {
  return QFontMetricsF(fontOf(font, pointSize)).lineSpacing();
}

}  // namespace palvo::shell::candidates::qt
