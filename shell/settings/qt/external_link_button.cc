/*
 * Draws and runs a clickable link, either as a form row with a glyph or as inline link text, and
 * reports links that could not be opened. A click runs from the button's scheme check to the
 * opener it was given, and a refusal or failure at either step ends in the button's own alert.
 * Glyphs are rendered from outlines once per process and shared by the buttons, which tint a copy
 * with the palette while painting. Hover and press state only affect painting, and a language
 * change refreshes the button and its alert together.
 */
#include "shell/settings/qt/external_link_button.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>
#include <QUrl>
#include <array>
#include <fmt/format.h>

namespace palvo::shell::settings::qt {
namespace {

// The table below is indexed by the numeric value of FontAwesomeGlyph, so its entries must stay in
// the order of the enumerators. The width is fractional because one outline is 15.5 wide.
struct Outline {
  double width;
  const char* path;
};

// Our own simple outlines in a box of the given width and height 16; filled with the even-odd rule.
constexpr std::array<Outline, 8> kOutlines = {{
    // heart
    {16, "M8 14.5 L2.2 8.6 C0.3 6.7 0.6 3.6 2.8 2.3 C4.6 1.2 6.8 1.7 8 3.4 C9.2 1.7 11.4 1.2 13.2 2.3 "
         "C15.4 3.6 15.7 6.7 13.8 8.6 Z"},
    // globe: a ring, a meridian ring and the equator
    {16, "M8 1 A7 7 0 1 0 8 15 A7 7 0 1 0 8 1 Z M8 2.4 A5.6 5.6 0 1 1 8 13.6 A5.6 5.6 0 1 1 8 2.4 Z "
         "M8 1.6 A3 6.4 0 1 0 8 14.4 A3 6.4 0 1 0 8 1.6 Z M8 2.9 A1.8 5.1 0 1 1 8 13.1 A1.8 5.1 0 1 1 8 2.9 Z "
         "M1.6 7.3 L14.4 7.3 L14.4 8.7 L1.6 8.7 Z"},
    // the code host's mark: a round badge with a cat's head cut out
    {15.5, "M7.75 0.5 A7.25 7.25 0 1 0 7.75 15 A7.25 7.25 0 1 0 7.75 0.5 Z "
           "M4.3 4 L6 5.6 C7.1 5.3 8.4 5.3 9.5 5.6 L11.2 4 L11.4 6.6 C12 7.3 12.2 8 12.1 8.9 "
           "C11.9 10.8 10.3 11.8 7.75 11.8 C5.2 11.8 3.6 10.8 3.4 8.9 C3.3 8 3.5 7.3 4.1 6.6 Z"},
    // the chat service's mark: a rounded pad with two eyes
    {20, "M4 2.5 C6 1.6 8 1.3 10 1.3 C12 1.3 14 1.6 16 2.5 C18.2 5.6 19.3 9 19 12.6 C17.4 13.8 15.8 14.5 14.2 15 "
         "L13.2 13.4 C14 13.1 14.7 12.8 15.3 12.3 C11.8 13.9 8.2 13.9 4.7 12.3 C5.3 12.8 6 13.1 6.8 13.4 "
         "L5.8 15 C4.2 14.5 2.6 13.8 1 12.6 C0.7 9 1.8 5.6 4 2.5 Z "
         "M7 7 A1.6 1.8 0 1 0 7 10.6 A1.6 1.8 0 1 0 7 7 Z M13 7 A1.6 1.8 0 1 0 13 10.6 A1.6 1.8 0 1 0 13 7 Z"},
    // the social network's mark: a round badge with an f cut out
    {16, "M8 0.5 A7.5 7.5 0 1 0 8 15.5 A7.5 7.5 0 1 0 8 0.5 Z "
         "M9 15.5 L9 9.6 L11 9.6 L11.3 7.4 L9 7.4 L9 6 C9 5.4 9.3 5 10 5 L11.4 5 L11.4 3 C10.9 2.9 10.3 2.9 9.6 2.9 "
         "C7.9 2.9 6.8 3.9 6.8 5.7 L6.8 7.4 L4.9 7.4 L4.9 9.6 L6.8 9.6 L6.8 15.5 Z"},
    // the photo network's mark: a rounded frame, a lens and a dot
    {14, "M4 1.5 L10 1.5 C11.7 1.5 12.5 2.3 12.5 4 L12.5 12 C12.5 13.7 11.7 14.5 10 14.5 L4 14.5 "
         "C2.3 14.5 1.5 13.7 1.5 12 L1.5 4 C1.5 2.3 2.3 1.5 4 1.5 Z "
         "M4.2 2.8 C3.2 2.8 2.8 3.2 2.8 4.2 L2.8 11.8 C2.8 12.8 3.2 13.2 4.2 13.2 L9.8 13.2 C10.8 13.2 11.2 12.8 "
         "11.2 11.8 L11.2 4.2 C11.2 3.2 10.8 2.8 9.8 2.8 Z "
         "M7 4.6 A3.4 3.4 0 1 0 7 11.4 A3.4 3.4 0 1 0 7 4.6 Z M7 5.9 A2.1 2.1 0 1 1 7 10.1 A2.1 2.1 0 1 1 7 5.9 Z "
         "M10.3 3.6 A0.8 0.8 0 1 0 10.3 5.2 A0.8 0.8 0 1 0 10.3 3.6 Z"},
    // the short-post network's mark: an open at-sign
    {14, "M7 1 A6.5 7 0 1 0 12.6 11.8 L11.4 11 A5.1 5.6 0 1 1 12.1 8 L12.1 9 C12.1 9.9 11.6 10.3 11 10.3 "
         "C10.4 10.3 9.9 9.9 9.9 9 L9.9 5 L8.6 5 L8.6 5.6 A3 3 0 1 0 8.9 10.4 C9.4 11.1 10.1 11.5 11 11.5 "
         "C12.5 11.5 13.5 10.5 13.5 9 L13.5 8 A6.5 7 0 0 0 7 1 Z "
         "M7 6 A1.9 1.9 0 1 1 7 9.8 A1.9 1.9 0 1 1 7 6 Z"},
    // envelope
    {16, "M1 3 L15 3 L15 13 L1 13 Z M2.4 4.9 L2.4 11.6 L13.6 11.6 L13.6 4.9 L8 9.1 Z M3.6 4.4 L8 7.7 L12.4 4.4 Z"},
}};

// An empty slot means the glyph has not been drawn yet. Slots are filled once and not replaced, so
// references given out by image() stay good.
std::array<std::optional<QIcon>, 8>& glyphCache() {
  static std::array<std::optional<QIcon>, 8> cache;
  return cache;
}
// Counts renderings, not requests: asking for the same glyph twice adds one.
int made_count = 0;

QString textOf(const strings::DisplayLanguageStore& language, strings::StringKey key) {
  const auto text = language.resolver().text(key);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The desktop's own arrow for "opens elsewhere", drawn the same in every theme.
void drawOutArrow(QPainter& painter, const QRectF& box, const QColor& colour) {
  QPen pen(colour, 1.3);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The inset keeps the 1.3 wide stroke inside the box. In a 16 by 16 box at the origin the frame
  // runs from 1.5 to 14.5, the tip lies at (12, 4) and the shaft starts at (5, 11), which makes it
  // a true diagonal.
  const QRectF frame = box.adjusted(1.5, 1.5, -1.5, -1.5);
  painter.drawRoundedRect(frame, 2.5, 2.5);
  const QPointF tip(frame.right() - 2.5, frame.top() + 2.5);
  painter.drawLine(QPointF(frame.left() + 3.5, frame.bottom() - 3.5), tip);
  painter.drawLine(tip, tip + QPointF(-4, 0));
  painter.drawLine(tip, tip + QPointF(0, 4));
}

}  // namespace

// The path goes into the attribute unescaped, so it must hold plain path data without quotes or
// ampersands.
std::string FontAwesomeGlyphs::svgDocument(double width, std::string_view path) {
  // The width keeps one fractional digit at least ("16.0", "15.5").
  return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {:.1f} 16">)"
                     R"(<path fill-rule="evenodd" d="{}"/></svg>)",
                     width, path);
}

const QIcon& FontAwesomeGlyphs::image(FontAwesomeGlyph glyph) {
  // The same index picks the cache slot and the outline, so both arrays need an entry for every
  // enumerator.
  auto& slot = glyphCache()[static_cast<std::size_t>(glyph)];
  if (!slot) {
    const Outline& outline = kOutlines[static_cast<std::size_t>(glyph)];
    const std::string svg = svgDocument(outline.width, outline.path);
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    // Drawn at 4x so that the icon stays sharp on scaled screens; only the alpha is used when tinting.
    QImage picture(static_cast<int>(outline.width * 4), 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and leftovers would show up as part of the glyph's shape.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    // Ended by hand because the painter lives to the end of the block, while the picture is
    // converted on the next line.
    painter.end();
    slot = QIcon(QPixmap::fromImage(picture));
    ++made_count;
  }
  return *slot;
}

int FontAwesomeGlyphs::madeCount() { return made_count; }

LinkOpener systemLinkOpener() {
  return [](const std::string& url) {
    // Both schemes pass here, as the opener does not know which button called it; the narrower
    // rule for a single button is applied in open().
    if (!isOpenableLink(url, LinkSchemes::httpsOrMailto)) return false;
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  };
}

// The owner is also the QObject parent. An alert that is a member of its owner is still destroyed
// just once: members go before the owner's QObject part deletes its children, and the alert leaves
// that list as it goes.
OpenURLFailureAlert::OpenURLFailureAlert(QWidget* owner, const strings::DisplayLanguageStore& language)
    : QObject(owner), owner_(owner), language_(language) {}

// The box is a child of the owner's window, not of this object, so it would otherwise stay behind
// until that window is destroyed.
OpenURLFailureAlert::~OpenURLFailureAlert() {
  if (box_) box_->deleteLater();
}

void OpenURLFailureAlert::present(std::string failed_link) {
  // Stored first because retranslate() reads it for the box's second line.
  failed_link_ = std::move(failed_link);
  if (!box_) {
    box_ = new QMessageBox(owner_ ? owner_->window() : nullptr);
    box_->setWindowModality(Qt::WindowModal);
    box_->setIcon(QMessageBox::Warning);
    box_->setStandardButtons(QMessageBox::Ok);
    // Any way the alert closes (OK, Escape, the window's close) forgets the link.
    connect(box_, &QMessageBox::finished, this, [this] { failed_link_.reset(); });
  }
  // The box is reused, so its texts are set again each time for the new link and the current
  // language.
  retranslate();
  // Returns at once instead of waiting for an answer, which is why the clean-up hangs on the
  // finished signal.
  box_->open();
}

void OpenURLFailureAlert::dismiss() {
  if (box_ && box_->isVisible()) {
    // Emits finished, whose handler forgets the link; the reset below covers a box that is hidden
    // or was never made.
    box_->done(QMessageBox::Ok);
  }
  failed_link_.reset();
}

void OpenURLFailureAlert::retranslate() {
  if (!box_) return;
  box_->setText(textOf(language_, strings::StringKey::desktopOpenURLFailed));
  box_->setInformativeText(QString::fromStdString(failed_link_.value_or("")));
  if (auto* ok = box_->button(QMessageBox::Ok)) ok->setText(textOf(language_, strings::StringKey::commonOk));
}

ExternalLinkButton::ExternalLinkButton(const strings::DisplayLanguageStore& language, strings::StringKey title_key,
                                       std::optional<std::string> url, Style style, LinkOpener opener,
                                       LinkSchemes schemes, QWidget* parent)
    : QAbstractButton(parent),
      language_(language),
      title_key_(title_key),
      url_(std::move(url)),
      style_(style),
      opener_(std::move(opener)),
      schemes_(schemes),
      alert_(this, language) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  if (style_.rowGlyph) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  else setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The clicked signal also comes from the keyboard, so mouse and keys share one path.
  connect(this, &QAbstractButton::clicked, this, [this] { open(); });
  retranslate();
}

// Also runs at the end of the constructor, which gives the button its first text. The size hint
// depends on that text, so the layout has to be told as well as the painting.
void ExternalLinkButton::retranslate() {
  setText(textOf(language_, title_key_));
  setAccessibleName(text());
  alert_.retranslate();
  updateGeometry();
  update();
}

void ExternalLinkButton::open() {
  // The order matters: a link is checked before the opener sees it, and an unset opener is not
  // called. A mail link on a button limited to https therefore goes straight to the alert.
  if (url_ && isOpenableLink(*url_, schemes_) && opener_ && opener_(*url_)) return;
  // A link we refuse to hand over reads the same to the user as one the desktop could not open.
  alert_.present(url_.value_or(""));
}

QSize ExternalLinkButton::sizeHint() const {
  const QFontMetrics metrics(font());
  const int text_width = metrics.horizontalAdvance(text());
  // The fixed parts add up to 56, the same amount paintEvent takes off the row's width for the
  // text, so a text 100 wide asks for 156 and just fits. Change both together.
  if (style_.rowGlyph) return {16 + 8 + text_width + 8 + 16 + 8, std::max(28, metrics.height() + 10)};
  // The text, a gap of 6, the arrow of 14 and 4 to spare, matching where paintEvent puts the
  // arrow.
  return {text_width + 6 + 14 + 4, std::max(20, metrics.height() + 4)};
}

void ExternalLinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colours = palette();
  const QColor secondary = colours.color(QPalette::PlaceholderText);
  const QRectF area = rect();
  if (style_.rowGlyph) {
    if (hovered_ || isDown()) {
      QColor hover = colours.color(QPalette::Text);
      hover.setAlpha(isDown() ? 36 : 18);
      painter.setPen(Qt::NoPen);
      painter.setBrush(hover);
      painter.drawRoundedRect(area.adjusted(0, 1, 0, -1), 5, 5);
    }
    const double middle = area.center().y();
    // The glyph is a template: its shape filled with the secondary colour.
    QImage tinted = FontAwesomeGlyphs::image(*style_.rowGlyph).pixmap(QSize(64, 64)).toImage();
    {
      QPainter tint(&tinted);
      // SourceIn keeps the alpha already in the image and replaces its colour, so the glyph
      // follows the palette. The inner block ends the painter before the image is drawn.
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(tinted.rect(), secondary);
    }
    // Fits the glyph into a 16 by 16 cell without distorting it and centres it there. A 14 wide
    // outline is drawn 14 by 16 starting at x = 5, so glyphs of different widths share one centre
    // line.
    const QSizeF glyph_size = QSizeF(tinted.size()).scaled(16, 16, Qt::KeepAspectRatio);
    const QRectF glyph_box(4 + (16 - glyph_size.width()) / 2, middle - glyph_size.height() / 2, glyph_size.width(),
                           glyph_size.height());
    painter.drawImage(glyph_box, tinted);
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(QRectF(4 + 16 + 8, 0, area.width() - 4 - 16 - 8 - 16 - 12, area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    // Placed from the right edge, so the arrows of rows of equal width line up whatever their
    // texts.
    drawOutArrow(painter, QRectF(area.right() - 4 - 16, middle - 8, 16, 16), secondary);
  } else {
    const QColor link = colours.color(isDown() ? QPalette::Highlight : QPalette::Link);
    painter.setPen(link);
    QFont shown = font();
    shown.setUnderline(hovered_);
    painter.setFont(shown);
    const QFontMetrics metrics(shown);
    const int text_width = metrics.horizontalAdvance(text());
    painter.drawText(QRectF(0, 0, text_width + 2, area.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    drawOutArrow(painter, QRectF(text_width + 6, area.center().y() - 7, 14, 14), link);
  }
  // Drawn last so that neither the hover fill nor the text covers it; the inset of 1 keeps the 1.5
  // wide stroke within the widget.
  if (hasFocus()) {
    QPen focus(colours.color(QPalette::Highlight), 1.5);
    painter.setPen(focus);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 4, 4);
  }
}

void ExternalLinkButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  // The base class gets every change, including the language change handled above.
  QAbstractButton::changeEvent(event);
}

void ExternalLinkButton::enterEvent(QEnterEvent* event) {
  // Read by paintEvent for the row's background or the link's underline, so each change needs a
  // repaint.
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ExternalLinkButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace palvo::shell::settings::qt
