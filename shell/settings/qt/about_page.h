// The about page: two paragraphs introducing the input method and the eight outside links as link rows. Reached
// through the input menu's about command only.
#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shell/settings/qt/external_link_button.h"

namespace palvo::shell::settings::qt {

struct AboutLink {
  strings::StringKey titleKey;
  FontAwesomeGlyph glyph;
  std::optional<std::string> url;  // none when the build's link text did not parse
};

// The build's links, in page order: donation, web site, code host, chat, three social profiles, e-mail.
const std::array<AboutLink, 8>& aboutLinks();

class AboutPage : public QWidget {
  Q_OBJECT
 public:
  AboutPage(const strings::DisplayLanguageStore& language, LinkOpener opener, QWidget* parent = nullptr);
  const std::vector<ExternalLinkButton*>& links() const { return links_; }

 private:
  std::vector<ExternalLinkButton*> links_;
};

}  // namespace palvo::shell::settings::qt
