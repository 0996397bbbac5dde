/*
 * Builds the whole page in its constructor from a fixed table of links and the language store's
 * texts. Each link is checked while the table is made, and one that fails keeps its place without
 * a URL, so the page has the same rows in every build. The buttons are recorded in table order,
 * which is also the order on the page.
 */
#include "shell/settings/qt/about_page.h"

#include <QVBoxLayout>

#include "shell/settings/qt/form_widgets.h"
#include "shell/platform/qt/qt_text.h"

#ifndef PALVO_ABOUT_SITE
// Must be a string literal, since the link table joins it to its neighbours by literal
// concatenation; a build may define its own.
#define PALVO_ABOUT_SITE "palvokeyboard.tw"
#endif

namespace palvo::shell::settings::qt {

using strings::StringKey;

namespace {

// A link of the build is used only when it is one the page may open; otherwise the row shows the failure alert.
std::optional<std::string> parsed(std::string text) {
  if (!isOpenableLink(text, LinkSchemes::httpsOrMailto)) return std::nullopt;
  return text;
}

using palvo::shell::platform::qt::qtext;

}  // namespace

const std::array<AboutLink, 8>& aboutLinks() {
  // Made on the first call and kept until the program ends, so callers may hold on to the returned
  // reference.
  static const std::array<AboutLink, 8> links = {{
      {StringKey::desktopSponsorLink, FontAwesomeGlyph::heart, parsed("https://" PALVO_ABOUT_SITE "/sponsor")},
      {StringKey::homeWebsiteLink, FontAwesomeGlyph::globe, parsed("https://" PALVO_ABOUT_SITE "/")},
      {StringKey::homeGithubLink, FontAwesomeGlyph::github, parsed("https://github.com/palvokeyboard")},
      {StringKey::homeDiscordLink, FontAwesomeGlyph::discord, parsed("https://discord.gg/palvokeyboard")},
      {StringKey::homeFacebookLink, FontAwesomeGlyph::facebook, parsed("https://www.facebook.com/palvokeyboard")},
      {StringKey::homeInstagramLink, FontAwesomeGlyph::instagram, parsed("https://www.instagram.com/palvokeyboard")},
      {StringKey::homeThreadsLink, FontAwesomeGlyph::threads, parsed("https://www.threads.net/@palvokeyboard")},
      {StringKey::homeEmailLink, FontAwesomeGlyph::envelope, parsed("mailto:contact@" PALVO_ABOUT_SITE)},
  }};
  return links;
}

AboutPage::AboutPage(const strings::DisplayLanguageStore& language, LinkOpener opener, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new GroupedForm(this);
  layout->addWidget(form);
  const auto& resolver = language.resolver();
  FormSection* intro = form->addSection();
  auto* paragraphs = new QWidget;
  auto* column = new QVBoxLayout(paragraphs);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(10);
  column->addWidget(formLabel(qtext(resolver.text(StringKey::homeAboutIntroProject))));
  column->addWidget(formLabel(qtext(resolver.text(StringKey::homeAboutIntroMaintainer))));
  intro->addWide(paragraphs);
  FormSection* rows = form->addSection();
  for (const auto& link : aboutLinks()) {
    // Only the contact row may hand its address to the mail client.
    const LinkSchemes schemes = link.glyph == FontAwesomeGlyph::envelope ? LinkSchemes::httpsOrMailto : LinkSchemes::httpsOnly;
    // The opener is copied into each button because the next turn of the loop needs it again. The
    // button checks its link against these schemes once more when clicked, so a mail link under
    // another glyph would end in the alert.
    auto* button = new ExternalLinkButton(language, link.titleKey, link.url, ExternalLinkButton::Style::row(link.glyph),
                                          opener, schemes);
    links_.push_back(button);
    rows->addWide(button);
  }
  form->finish();
}

}  // namespace palvo::shell::settings::qt
