// Renders every pane of the settings window, in English and in Han characters, light and dark, to PNG files so a
// person can look at them:
//   QT_QPA_PLATFORM=offscreen palvo_settings_pictures <folder>
#include <QDir>
#include <QImage>
#include <cstdio>
#include <fstream>

#include "shell/settings/qt/font_page.h"
#include "shell/settings/qt/tests/settings_fixture.h"

using namespace palvo::shell;
using namespace palvo::shell::settings;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: palvo_settings_pictures FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  qt::testing::SettingsFixture f;
  // Something to see on the font page: an imported file and its row selected.
  const auto source = f.scratch / "incoming" / "Kiosk Display.ttf";
  std::filesystem::create_directories(source.parent_path());
  std::ofstream(source) << "kiosk\n";
  f.chosenFontFile = source;
  // A damaged link of the build shows the alert the same way; the pictures show the rows only.
  qt::SettingsWindowController controller(f.services);
  int written = 0;
  const std::pair<strings::DisplayLanguage, const char*> languages[] = {{strings::DisplayLanguage::english, "en"},
                                                                        {strings::DisplayLanguage::hanji, "hanji"}};
  for (const auto& [language, language_name] : languages) {
    f.language.setLanguage(language);
    for (const char* appearance : {"light", "dark"}) {
      f.preferences.set("candidateAppearanceMode", appearance);
      for (const auto& info : allSettingsPanes()) {
        SettingsStore(f.preferences).setSelectedSettingsPane(info.pane);
        controller.show();
        // Taller than the window opens, so that one picture holds a whole pane.
        controller.window()->resize(SettingsWindowSize::width, 1000);
        f.settle();
        if (info.pane == SettingsPane::fontManagement && written < 8) {
          // Import once, on the first font page, so every later picture shows the imported row.
          if (auto* page = controller.window()->detail()->findChild<qt::FontPage*>()) page->add();
          f.settle();
        }
        const QImage picture = controller.window()->grab().toImage();
        const QString file = QString("%1/%2-%3-%4.png").arg(folder, QString::fromUtf8(kSettingsPanes.rawValue(info.pane).data()),
                                                             language_name, appearance);
        if (!picture.save(file)) {
          std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
          return 1;
        }
        ++written;
      }
    }
  }
  std::printf("%d pictures in %s\n", written, argv[1]);
  return 0;
}
