/*
 * Draws the Telex guide and the phonetic keyboard with Qt and supplies the windows that show them.
 * Sizes go through aidFont for measuring as well as drawing, so a layout made with QtAidMeasure
 * matches what is painted. The window makers connect a model to a panel: the paint handler reads
 * the model's current state each time, and the keyboard's mouse handlers pass positions back to
 * the model in panel coordinates. The windows keep no copy of the model, so it must outlive them.
 */
#include "shell/typing_aids/qt/qt_typing_aids.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <cmath>

#include "shell/candidates/candidate_look.h"
#include "shell/candidates/qt/candidate_painter.h"
#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/platform/qt/panel_window.h"

namespace palvo::shell::typing_aids::qt {

namespace {

using candidates::Rgba;

// The length is passed along because a string_view need not end in a zero byte.
QString qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QColor color(Rgba c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }
QRectF rect(Rect r) { return {r.x, r.y, r.width, r.height}; }

// The heads-up backdrop every typing aid shares: the candidate window's translucent fill, corner radius 12.
void paintBackdrop(QPainter& painter, QSizeF size, const candidates::CandidatePalette& palette) {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), size), candidates::hud::kCornerRadius, candidates::hud::kCornerRadius);
  // Source mode replaces the pixels, alpha included, where the default would blend. Without it the
  // translucent fill would mix with whatever was there and could grow denser with each repaint.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillPath(shape, color(palette.backdrop));
  // Back to normal blending before the edge is drawn; the callers' text and cap fills depend on
  // this too.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.strokePath(shape, QPen(color(palette.backdropEdge), 1));
}

void drawText(QPainter& painter, AidFont font, const QColor& colour, const std::string& text, QRectF frame,
              Qt::Alignment alignment) {
  const QFont f = aidFont(font);
  QFontMetricsF metrics(f);
  // A negative width counts as 0. The extra half unit keeps a text whose frame is exactly its
  // measured width from being shortened by a rounding difference.
  const QString shown = metrics.elidedText(qstring(text), Qt::ElideRight, std::max(0.0, frame.width()) + 0.5);
  painter.setFont(f);
  painter.setPen(colour);
  painter.drawText(frame, static_cast<int>(alignment | Qt::TextSingleLine), shown);
}

}  // namespace

QFont aidFont(AidFont font) {
  const double size = pointSize(font);
  switch (font) {
    case AidFont::guideTitle: return candidates::qt::systemFont(size, QFont::DemiBold);
    case AidFont::guideKey: {
      QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      // Pixel sizes are whole numbers in Qt, so the size is rounded. The value from pointSize is
      // used as pixels here, which keeps the font independent of the screen's dots per inch.
      mono.setPixelSize(static_cast<int>(std::lround(size)));
      mono.setWeight(QFont::DemiBold);
      return mono;
    }
    case AidFont::guideTone:
    case AidFont::capLabel:
    case AidFont::capShift:
    case AidFont::capGlyph: return candidates::qt::systemFont(size);
  }
  return candidates::qt::systemFont(size);
}

Size QtAidMeasure::size(std::string_view text, AidFont font) const {
  QFontMetricsF metrics(aidFont(font));
  // Rounding up keeps a frame of this size from being narrower than its text: an advance of 40.2
  // gives 41.
  return {std::ceil(metrics.horizontalAdvance(qstring(text))), std::ceil(metrics.height())};
}

void paintTelexGuide(QPainter& painter, const GuideLayout& layout, bool dark) {
  const auto palette = candidates::candidatePalette(candidates::CandidateWindowStyle::sequoia, dark);
  // Paired with the restore at the end, so the caller's painter gets back its hints, pen, font and
  // composition mode.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintBackdrop(painter, {layout.size.width, layout.size.height}, palette);
  for (const auto& text : layout.texts) {
    const bool title = text.font == AidFont::guideTitle;
    const QColor colour = color(palette.label);
    // The title is centred within its own frame and the other texts start at its left edge, so the
    // layout alone decides where the columns stand.
    drawText(painter, text.font, colour, text.text, rect(text.frame),
             (title ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  painter.restore();
}

void paintTpsKeyboard(QPainter& painter, const std::vector<KeyboardRow>& rows,
                      const std::vector<std::vector<TpsKeyboard::CapState>>& caps, bool dark) {
  const auto palette = candidates::candidatePalette(candidates::CandidateWindowStyle::sequoia, dark);
  const Size size = KeyboardGeometry::panelSize(rows);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintBackdrop(painter, {size.width, size.height}, palette);
  // Rows and cap states are two parallel lists. Both loops stop at the shorter one, so a mismatch
  // leaves caps undrawn and never reads past the end.
  for (std::size_t r = 0; r < rows.size() && r < caps.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].caps.size() && c < caps[r].size(); ++c) {
      const auto& cap = rows[r].caps[c];
      const bool lit = caps[r][c].isLit;
      const QRectF frame = rect(KeyboardGeometry::capFrame(rows, r, c));
      QPainterPath shape;
      // The border is 1 wide and centred on its path, so the path is moved in by half of that. A
      // cap from 10 to 50 gets a path from 10.5 to 49.5, and its stroke ends exactly on the frame.
      shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), KeyboardGeometry::kCornerRadius,
                           KeyboardGeometry::kCornerRadius);
      if (lit) painter.fillPath(shape, color(palette.highlight));
      painter.strokePath(shape, QPen(color(palette.separator), 1));
      // A lit cap uses this one colour for all its texts, since the label shades are chosen for
      // the backdrop and not for the highlight fill.
      const QColor litText = color(palette.highlightedText);
      // The key label top left, the shifted glyph top right, the glyph along the bottom.
      drawText(painter, AidFont::capLabel, lit ? litText : color(palette.tertiaryLabel), cap.label,
               frame.adjusted(4, 3, -4, -24), Qt::AlignLeft | Qt::AlignTop);
      // A cap without a shifted glyph leaves its top right corner empty.
      if (cap.shiftGlyph)
        drawText(painter, AidFont::capShift, lit ? litText : color(palette.secondaryLabel), *cap.shiftGlyph,
                 frame.adjusted(4, 2, -4, -24), Qt::AlignRight | Qt::AlignTop);
      drawText(painter, AidFont::capGlyph, lit ? litText : color(palette.label), cap.glyph,
               frame.adjusted(0, 16, 0, -2), Qt::AlignHCenter | Qt::AlignBottom);
    }
  }
  painter.restore();
}

TelexGuide::WindowMaker guideWindowMaker() {
  return [](const TelexGuide& guide) -> std::unique_ptr<platform::Panel> {
    platform::qt::PanelWindow::Handlers handlers;
    // The guide is held by reference and its layout is read at each paint. While there is no
    // layout, nothing is drawn, not even the backdrop.
    handlers.paint = [&guide](QPainter& painter, QSize) {
      if (guide.layout())
        paintTelexGuide(painter, *guide.layout(), candidates::qt::isDark(candidates::CandidateAppearance::automatic));
    };
    auto window = std::make_unique<platform::qt::PanelWindow>(std::move(handlers));
    // The attribute makes Qt pass mouse events by this widget, and the window flag below asks the
    // window system to do the same, so clicks can reach whatever lies under the guide.
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setWindowFlag(Qt::WindowTransparentForInput);
    return window;
  };
}

TpsKeyboard::WindowMaker keyboardWindowMaker() {
  return [](TpsKeyboard& keyboard) -> std::unique_ptr<platform::Panel> {
    platform::qt::PanelWindow::Handlers handlers;
    // The handlers copy this pointer and outlive the call that makes the window, so the keyboard
    // has to stay at the same address while the window exists.
    auto* model = &keyboard;
    handlers.paint = [model](QPainter& painter, QSize) {
      paintTpsKeyboard(painter, model->shownRows(), model->caps(),
                       candidates::qt::isDark(candidates::CandidateAppearance::automatic));
    };
    // A press arrives with two positions; the first is already relative to the panel and is the
    // only one needed.
    handlers.pressed = [model](QPointF in, QPointF) { model->mouseDown({in.x(), in.y()}); };
    // A drag comes in screen coordinates, so the panel's origin is taken off first. With the panel
    // at (100, 200), a pointer at (130, 250) becomes (30, 50), the same system that press and
    // release use.
    handlers.dragged = [model](QPointF screen) {
      const auto frame = model->window()->frame();
      model->mouseDragged({screen.x() - frame.x, screen.y() - frame.y});
    };
    handlers.released = [model](QPointF in) {
      // Shift is read at the moment of release, so pressing or letting go of it while the button
      // is held still counts.
      model->mouseUp({in.x(), in.y()}, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    };
    return std::make_unique<platform::qt::PanelWindow>(std::move(handlers));
  };
}

}  // namespace palvo::shell::typing_aids::qt
