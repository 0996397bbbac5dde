// ExternalLinkButton: the settings pages' one way out to a web page or the mail client, and OpenURLFailureAlert,
// the alert that names a link the desktop could not open. Shared by the settings panes and the user-data pages
// (the dictionary search panel attaches the alert to its result links).
//
// Texts come from the DisplayLanguageStore given at construction and are read again on QEvent::LanguageChange,
// which the settings window sends through its widget tree when the display language changes.
#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "shell/settings/window/external_link.h"
#include "shell/strings/display_language_store.h"

#include <QMessageBox>

namespace palvo::shell::settings::qt {

// Hands a link to the desktop; false when nothing could open it. The program's is systemLinkOpener().
using LinkOpener = std::function<bool(const std::string& url)>;
// Opens https links and mailto addresses with the desktop's default handler, after the same check as the button.
LinkOpener systemLinkOpener();

// The small icons of the about page's link rows, drawn from outlines kept in the program (16 points high).
enum class FontAwesomeGlyph { heart, globe, github, discord, facebook, instagram, threads, envelope };

struct FontAwesomeGlyphs {
  // Made once per glyph and kept for the life of the process; a template image (only its alpha counts).
  static const QIcon& image(FontAwesomeGlyph glyph);
  // How many glyph images were made so far (each at most once).
  static int madeCount();
  // The SVG document of one outline: view box "0 0 <width> 16" with one path.
  static std::string svgDocument(double width, std::string_view path);
};

// The alert "Could Not Open the Page" with the link as its message and one OK button. Window-modal on its
// owner; dismissing it forgets the link, so the next failure shows it again.
class OpenURLFailureAlert : public QObject {
  Q_OBJECT
 public:
  OpenURLFailureAlert(QWidget* owner, const strings::DisplayLanguageStore& language);
  ~OpenURLFailureAlert() override;

  void present(std::string failed_link);
  void dismiss();
  // The link while the alert is shown; none otherwise.
  const std::optional<std::string>& failedLink() const { return failed_link_; }
  QMessageBox* box() const { return box_; }
  void retranslate();

 private:
  QWidget* owner_;
  const strings::DisplayLanguageStore& language_;
  std::optional<std::string> failed_link_;
  QPointer<QMessageBox> box_;
};

class ExternalLinkButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Style {
    // A full-width row with this icon; none for the plain link look.
    std::optional<FontAwesomeGlyph> rowGlyph;
    static Style row(FontAwesomeGlyph glyph) { return {glyph}; }
    static Style standard() { return {}; }
  };

  // `url` is none when the link text of the build did not parse. Only https opens, and mailto where `schemes`
  // allows it; any other link shows the failure alert instead of reaching the desktop.
  ExternalLinkButton(const strings::DisplayLanguageStore& language, strings::StringKey title_key,
                     std::optional<std::string> url, Style style, LinkOpener opener,
                     LinkSchemes schemes = LinkSchemes::httpsOnly, QWidget* parent = nullptr);

  void setUrl(std::optional<std::string> url) { url_ = std::move(url); }
  const std::optional<std::string>& url() const { return url_; }
  OpenURLFailureAlert& failureAlert() { return alert_; }
  void retranslate();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void open();

  const strings::DisplayLanguageStore& language_;
  strings::StringKey title_key_;
  std::optional<std::string> url_;
  Style style_;
  LinkOpener opener_;
  LinkSchemes schemes_;
  OpenURLFailureAlert alert_;
  bool hovered_ = false;
};

}  // namespace palvo::shell::settings::qt
