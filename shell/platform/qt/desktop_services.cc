/*
 * Answers desktop requests through Qt Widgets: sound, opening web addresses, file dialogs and
 * message boxes. The dialogs are modal, so those calls return only once the user has answered.
 */
#include "shell/platform/qt/desktop_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

#include "shell/platform/qt/preferred_languages.h"

namespace palvo::shell::platform::qt {
namespace {

// With title "Themes" and extensions json and txt this gives "Themes (*.json *.txt)", the form Qt
// reads patterns from; without extensions the empty filter leaves the choice open.
QString filter_of(const FileChoice& choice) {
  if (choice.extensions.empty()) return {};
  QStringList patterns;
  for (const auto& extension : choice.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(extension);
  return QString::fromStdString(choice.title) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
}

std::optional<std::filesystem::path> chosen(const QString& file) {
  // Qt returns an empty name when the user cancels.
  if (file.isEmpty()) return std::nullopt;
  return std::filesystem::path(file.toStdString());
}

}  // namespace

void QtDesktopServices::beep() { QApplication::beep(); }

bool QtDesktopServices::isOpenableUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  // Strict parsing refuses malformed text, and the host check refuses relative addresses and a
  // bare "https:". QUrl lower-cases the scheme, so "HTTP" passes the comparison below.
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme();
  return scheme == QStringLiteral("https") || scheme == QStringLiteral("http");
}

bool QtDesktopServices::openUrl(const std::string& url) {
  // Only web addresses: a file or custom-scheme address from a dictionary hit or a feed could start programs.
  if (!isOpenableUrl(url)) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

std::optional<std::filesystem::path> QtDesktopServices::chooseFileToOpen(const FileChoice& choice) {
  // Over the window the user clicked in (the settings window), so that it is that window the panel blocks.
  return chosen(QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(choice.title), {}, filter_of(choice)));
}

std::optional<std::filesystem::path> QtDesktopServices::chooseFileToSave(const FileChoice& choice) {
  return chosen(QFileDialog::getSaveFileName(QApplication::activeWindow(), QString::fromStdString(choice.title),
                                             QString::fromStdString(choice.suggestedName.value_or("")),
                                             filter_of(choice)));
}

int QtDesktopServices::alert(const Alert& shown) {
  QMessageBox box;
  box.setText(QString::fromStdString(shown.title));
  box.setInformativeText(QString::fromStdString(shown.message));
  // Kept in label order, because the box may lay its buttons out differently; the position in this
  // list is the result.
  std::vector<QPushButton*> buttons;
  for (const auto& label : shown.buttons) buttons.push_back(box.addButton(QString::fromStdString(label), QMessageBox::AcceptRole));
  // Without labels a lone OK button is added, so front() below has an element and the answer is 0.
  if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
  box.setDefaultButton(buttons.front());
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  // Reached when no listed button was clicked; answers as the default button would.
  return 0;
}

std::vector<std::string> QtDesktopServices::preferredLanguages() const { return preferred_languages(); }

}  // namespace palvo::shell::platform::qt
