/*
 * Draws the candidate panels and the mode notice with QPainter, and builds the windows that show
 * them. A panel is read afresh at each paint: its size and corners shape the backdrop, its
 * decorations and visible cells are laid over that in a fixed order, and the edge line comes last.
 * The window makers tie paint and mouse handlers to the panel by pointer or reference, so the
 * panel, and the faces if given, must outlive the window.
 */
#include "shell/candidates/qt/candidate_painter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/platform/qt/qt_text.h"

namespace palvo::shell::candidates::qt {

namespace {

QColor color(Rgba c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }
QRectF rect(Rect r) { return {r.x, r.y, r.width, r.height}; }
using palvo::shell::platform::qt::qtext;

// Draws text on a baseline, cut with an ellipsis to the width it may take.
void drawLine(QPainter& painter, const QFont& font, const QColor& colour, const QString& text, double x,
              double baseline, double maxWidth) {
  // The room can be negative: an inlined annotation whose text fills the whole cell is given less
  // than nothing and is left out here.
  if (maxWidth <= 0 || text.isEmpty()) return;
  QFontMetricsF metrics(font);
  // The half-unit slack keeps a rounding difference from cutting text that fits: an advance of
  // 80.3 in a room of 80 is drawn whole.
  const QString shown =
      metrics.horizontalAdvance(text) > maxWidth + 0.5 ? metrics.elidedText(text, Qt::ElideRight, maxWidth) : text;
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QPointF(x, baseline), shown);
}

// The baseline that centres a font's line box on y.
double centredBaseline(const QFontMetricsF& metrics, double centreY) {
  // With ascent 12, descent 4 and a centre of 20 the baseline is 20 - 8 + 12 = 24, and the line
  // box runs from 12 to 28.
  return centreY - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
}

// Paints one cell from back to front: highlight, key label, then text and annotation. The
// horizontal positions rest on the same metrics the panel used to measure the cell, so padding,
// key column or gaps changed on one side only would cut text or leave holes.
void paintCell(QPainter& painter, const CandidateBasePanel& panel, const VisibleCell& cell,
               const CandidatePalette& palette, const CandidateFaces* faces) {
  const auto& m = panel.metrics;
  const QRectF frame = rect(cell.frame);
  if (cell.highlighted) {
    if (panel.style == CandidateWindowStyle::tahoe) {
      const auto plate = highlightPlate(m, {cell.frame.width, cell.frame.height});
      QPainterPath path;
      // The plate's frame is relative to the cell, so the cell's origin is added.
      path.addRoundedRect(
          QRectF(frame.x() + plate.frame.x, frame.y() + plate.frame.y, plate.frame.width, plate.frame.height),
          plate.radius, plate.radius);
      painter.fillPath(path, color(palette.highlight));
    } else {
      painter.fillRect(frame, color(palette.highlight));
    }
  }
  const QColor text = color(cell.highlighted ? palette.highlightedText : palette.label);
  const QColor secondary = color(cell.highlighted ? palette.highlightedText : palette.secondaryLabel);
  const double centreY = frame.center().y();

  if (!cell.literal && !cell.label.empty()) {
    const QFont indexFont = systemFont(m.indexFontSize);
    QFontMetricsF im(indexFont);
    const QString label = qtext(cell.label);
    // Centres the label in the key column: a label 8 wide in a column of 16 starts 4 in.
    const double x = frame.x() + m.horizontalPadding + (m.indexWidth - im.horizontalAdvance(label)) / 2;
    drawLine(painter, indexFont, secondary, label, x, centredBaseline(im, centreY), m.indexWidth);
  }

  const auto fontOf = [&](double size) {
    return faces ? faces->font(m.fontSelection, size) : candidateFont(m.fontSelection, size);
  };
  const QFont primaryFont = fontOf(m.candidateFontSize);
  const QFont annotationFont = fontOf(m.annotationFontSize);
  QFontMetricsF pm(primaryFont), am(annotationFont);
  const QString primary = qtext(cell.content->text);
  const bool annotated = cell.content->annotation.has_value();
  const QString annotation = annotated ? qtext(*cell.content->annotation) : QString();
  // A literal cell has no key label, so its text moves left into the key column's place.
  const double left = frame.x() + m.horizontalPadding + (cell.literal ? 0 : m.indexWidth + m.indexCandidateGap);

  if (m.cellArrangement == CandidateCellArrangement::inlined) {
    const double right = frame.right() - cell.trailingInset;
    const double baseline = centredBaseline(pm, centreY);
    const double natural = std::ceil(pm.horizontalAdvance(primary));
    // In an aligned column the shared width wins over a shorter text, so the annotations of all
    // its cells start at the same x.
    const double column = std::max(natural, cell.primaryColumnWidth);
    // With 100 available, a column of 60, a gap of 8 and an annotation of 50, the text keeps
    // max(60, 42) = 60 and the annotation is cut to 32. An annotation of 20 leaves the text 72,
    // and both fit whole.
    const double annotationWidth = annotated && !annotation.isEmpty() ? std::ceil(am.horizontalAdvance(annotation)) : 0;
    // The annotation gives way first; the text keeps at least its column.
    const double textRoom =
        std::max(std::min(column, right - left),
                 right - left - (annotationWidth > 0 ? m.candidateAnnotationGap + annotationWidth : 0));
    drawLine(painter, primaryFont, text, primary, left, baseline, std::min(natural, textRoom));
    if (annotationWidth > 0) {
      // The annotation follows the column, not the spare room: in the case with 72 for the text it
      // still starts at 60 + 8 = 68.
      const double x = left + std::min(column, textRoom) + m.candidateAnnotationGap;
      drawLine(painter, annotationFont, secondary, annotation, x, baseline, right - x);
    }
    return;
  }
  // Stacked: the text over its annotation, both centred in the block after the key column.
  const double right = frame.right() - m.horizontalPadding;
  const double width = right - left;
  // An annotation that is present but empty still takes up its line, though nothing is drawn
  // there. Lines of 20 and 12 with a gap of 2 make a block of 34, which starts 8 down in a cell 50
  // high.
  const double blockHeight = pm.height() + (annotated ? m.stackedLineGap + am.height() : 0);
  const double top = frame.y() + (frame.height() - blockHeight) / 2;
  // Capping the width keeps the centring offset from going negative, so text that is too long
  // starts at the left edge and is cut on the right.
  const double primaryWidth = std::min(width, pm.horizontalAdvance(primary));
  drawLine(painter, primaryFont, text, primary, left + (width - primaryWidth) / 2, top + pm.ascent(), width);
  if (annotated && !annotation.isEmpty()) {
    const double annotationWidth = std::min(width, am.horizontalAdvance(annotation));
    drawLine(painter, annotationFont, secondary, annotation, left + (width - annotationWidth) / 2,
             top + pm.height() + m.stackedLineGap + am.ascent(), width);
  }
}

enum class Chevron { up, down, right };

// The arms span 0.8 of the size across the pointing direction and 0.4 along it, so size 10 gives
// an up chevron 8 wide and 4 high. The stroke grows with the size but never goes below 1.5.
void paintChevron(QPainter& painter, QPointF centre, double size, Chevron direction, const QColor& colour) {
  const double half = size * 0.4, rise = size * 0.2;
  QPainterPath path;
  if (direction == Chevron::right) {
    path.moveTo(centre.x() - rise, centre.y() - half);
    path.lineTo(centre.x() + rise, centre.y());
    path.lineTo(centre.x() - rise, centre.y() + half);
  } else {
    // y grows downwards, so a positive dy puts the two ends below the tip and the chevron points
    // up.
    const double dy = direction == Chevron::up ? rise : -rise;
    path.moveTo(centre.x() - half, centre.y() + dy);
    path.lineTo(centre.x(), centre.y() - dy);
    path.lineTo(centre.x() + half, centre.y() + dy);
  }
  QPen pen(colour, std::max(1.5, size / 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.strokePath(path, pen);
}

}  // namespace

// Walks clockwise from the top left. Qt measures arc angles counter-clockwise from three o'clock,
// hence the negative sweeps. Each radius is capped at half the height, so a radius of 40 on a
// height of 30 becomes 15 and that end is a half circle.
QPainterPath asymmetricCornerPath(QSizeF size, CornerRadii radii) {
  const double w = size.width(), h = size.height();
  const double l = std::min(radii.left, h / 2), r = std::min(radii.right, h / 2);
  QPainterPath path;
  path.moveTo(l, 0);
  path.lineTo(w - r, 0);
  path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
  path.lineTo(w, h - r);
  path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
  path.lineTo(l, h);
  path.arcTo(QRectF(0, h - 2 * l, 2 * l, 2 * l), 270, -90);
  path.lineTo(0, l);
  path.arcTo(QRectF(0, 0, 2 * l, 2 * l), 180, -90);
  path.closeSubpath();
  return path;
}

// Automatic follows the application palette: a window background in the lower half of the 0 to 255
// lightness scale counts as dark.
bool isDark(CandidateAppearance appearance) {
  if (appearance != CandidateAppearance::automatic) return appearance == CandidateAppearance::dark;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void paintCandidatePanel(QPainter& painter, const CandidateBasePanel& panel, bool dark, const CandidateFaces* faces) {
  const auto size = panel.size();
  if (size.width <= 0 || size.height <= 0) return;
  const auto palette = candidatePalette(panel.style, dark);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QPainterPath shape = asymmetricCornerPath({size.width, size.height}, panel.corners());
  // Source mode replaces the pixels, alpha included, so a translucent backdrop doesn't blend with
  // what was there before. Blending has to return before the overlays, or they would punch through
  // the backdrop instead of tinting it.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillPath(shape, color(palette.backdrop));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Highlights can be plain rectangles, so the clip is what keeps them inside the rounded corners.
  painter.setClipPath(shape);
  const auto decorations = panel.decorations();
  for (const auto& separator : decorations.separators) {
    QColor c = color(palette.separator);
    // The palette's own alpha is scaled, not replaced: a separator colour at 0.2 that is half
    // faded in is drawn at 0.1.
    c.setAlphaF(c.alphaF() * float(separator.alpha));
    painter.fillRect(rect(separator.frame), c);
  }
  if (decorations.keyedBand) {
    // The band behind the keyed row or column: a light wash, stronger on the light backdrop.
    painter.fillRect(rect(*decorations.keyedBand),
                     QColor::fromRgbF(1, 1, 1, float((dark ? 0.1 : 0.6) * decorations.keyedBandAlpha)));
  }
  for (const auto& cell : panel.visibleCells()) {
    painter.setOpacity(std::clamp(cell.alpha, 0.0, 1.0));
    paintCell(painter, panel, cell, palette, faces);
  }
  // The last cell may have been mid-fade, and its opacity would otherwise carry over to everything
  // drawn after it.
  painter.setOpacity(1);
  if (decorations.chevron && decorations.chevronGlyphAlpha > 0) {
    const QRectF strip = rect(*decorations.chevron);
    const auto am = pageArrowMetrics(panel.metrics);
    const double inset = panel.style == CandidateWindowStyle::tahoe ? panel.metrics.tahoeSeparatorInset : 0;
    painter.setOpacity(std::clamp(decorations.chevronGlyphAlpha, 0.0, 1.0));
    // The inset is shared between both ends: a strip 30 high with an inset of 8 gets a line from 4
    // to 26.
    painter.fillRect(QRectF(strip.x(), strip.y() + inset / 2, 1, strip.height() - inset), color(palette.separator));
    // Past the spacing and the one-unit separator, then half the image: spacing 4 and an image 10
    // wide put the centre 10 from the strip's left edge.
    const QPointF centre(strip.x() + am.spacing + 1 + am.imageWidth / 2,
                         strip.y() + strip.height() / 2);
    paintChevron(painter, centre, am.symbolSize, decorations.chevronPointsRight ? Chevron::right : Chevron::down,
                 color(palette.secondaryLabel));
    painter.setOpacity(1);
  }
  if (decorations.pageArrows) {
    const QRectF arrows = rect(*decorations.pageArrows);
    const auto am = pageArrowMetrics(panel.metrics);
    const double inset = panel.style == CandidateWindowStyle::tahoe ? panel.metrics.tahoeSeparatorInset : 0;
    painter.fillRect(QRectF(arrows.x(), arrows.y() + inset / 2, 1, arrows.height() - inset), color(palette.separator));
    const double x = arrows.x() + am.spacing + 1 + am.imageWidth / 2;
    const double mid = arrows.center().y();
    // Both arrows are drawn whenever there is a strip; a direction with no page left only gets the
    // fainter colour.
    paintChevron(painter, {x, mid - am.upOffset}, am.symbolSize, Chevron::up,
                 color(decorations.canPageUp ? palette.secondaryLabel : palette.tertiaryLabel));
    paintChevron(painter, {x, mid + am.downOffset}, am.symbolSize, Chevron::down,
                 color(decorations.canPageDown ? palette.secondaryLabel : palette.tertiaryLabel));
  }
  if (decorations.scrollIndicator) {
    QPainterPath knob;
    const QRectF r = rect(*decorations.scrollIndicator);
    // A radius of half the width gives an upright knob fully round ends.
    knob.addRoundedRect(r, r.width() / 2, r.width() / 2);
    QColor c = color(palette.secondaryLabel);
    c.setAlphaF(c.alphaF() * 0.6f);
    painter.fillPath(knob, c);
  }
  painter.setClipping(false);
  // A one-unit line straddles its path, so the path is inset by half a unit: on a width of 100 it
  // runs from 0.5 to 99.5 and the stroke fills 0 to 100. The clip is off by now, so it can't shave
  // the line at the corners.
  painter.strokePath(asymmetricCornerPath({size.width - 1, size.height - 1}, panel.corners()).translated(0.5, 0.5),
                     QPen(color(palette.backdropEdge), 1));
  painter.restore();
}

void paintModeNotice(QPainter& painter, QSizeF size, const std::string& text, bool dark) {
  const auto palette = candidatePalette(CandidateWindowStyle::sequoia, dark);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), size), hud::kCornerRadius, hud::kCornerRadius);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillPath(shape, color(palette.backdrop));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.strokePath(shape, QPen(color(palette.backdropEdge), 1));
  const QFont font = systemFont(ModeFlashPanel::kFontSize, QFont::Medium);
  painter.setFont(font);
  painter.setPen(color(palette.label));
  // The window was sized as the label plus its margins, so centring the text leaves equal margins
  // on both sides.
  painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, qtext(text));
  painter.restore();
}

PanelWindowMaker candidateWindowMaker(const CandidateFaces* faces) {
  return [faces](CandidateBasePanel& panel) -> std::unique_ptr<platform::Panel> {
    platform::qt::PanelWindow::Handlers handlers;
    auto* model = &panel;
    // The appearance is looked up at each paint, so a change of theme shows at the next repaint
    // without a new window.
    handlers.paint = [model, faces](QPainter& painter, QSize) {
      paintCandidatePanel(painter, *model, isDark(model->appearance), faces);
    };
    handlers.pressed = [model](QPointF in, QPointF screen) {
      model->mouseDown({in.x(), in.y()}, {screen.x(), screen.y()});
    };
    handlers.dragged = [model](QPointF screen) { model->mouseDragged({screen.x(), screen.y()}); };
    handlers.released = [model](QPointF in) { model->mouseUp({in.x(), in.y()}); };
    handlers.wheel = [model](double points) { model->scrollBy(points); };
    return std::make_unique<platform::qt::PanelWindow>(std::move(handlers));
  };
}

NoticeWindowMaker noticeWindowMaker() {
  return [](const ModeFlashPanel& notice) -> std::unique_ptr<platform::Panel> {
    platform::qt::PanelWindow::Handlers handlers;
    // Only the reference is kept, and the text is read when painting, so one window serves every
    // later notice.
    handlers.paint = [&notice](QPainter& painter, QSize size) {
      paintModeNotice(painter, QSizeF(size), notice.text(), isDark(CandidateAppearance::automatic));
    };
    auto window = std::make_unique<platform::qt::PanelWindow>(std::move(handlers));
    // Clicks go through the notice to whatever lies beneath it.
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    return window;
  };
}

}  // namespace palvo::shell::candidates::qt
