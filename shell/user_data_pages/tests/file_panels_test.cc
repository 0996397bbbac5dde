/*
 * Runs the file panels against scripted desktop choices and real files in a temporary folder, and
 * checks the dated export name in several time zones. A write has three results: the path written,
 * an empty value for a cancel, or the system's error text. Choices are queued before each call,
 * and an empty queue acts as a cancel.
 */
#include "shell/user_data_pages/file_panels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/platform/local_files.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::user_data_pages {
namespace {
namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  // Binary mode keeps the bytes as they are, so the comparison sees exactly what was written.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Panels : ::testing::Test {
  fs::path folder;
  platform::testing::ScriptedDesktopServices desktop;
  platform::LocalFiles files;
  SystemFilePanels panels{desktop, files};
  Panels() {
    // mkdtemp replaces the X characters in place, so it needs a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/palvo-file-panels-XXXXXX";
    folder = mkdtemp(pattern);
  }
  ~Panels() override { fs::remove_all(folder); }
};

TEST_F(Panels, SavingReplacesTheChosenFileWholeAndACancelWritesNothing) {
  const std::vector<std::uint8_t> csv = {'a', ',', 'b', '\n'};
  desktop.saveChoices.push_back(std::nullopt);
  const auto cancelled = panels.write(csv, "palvo_custom_dictionary_2026-01-01.csv", kCsvExportTypes);
  // A cancel is a success holding no path, which keeps it apart from a failed write.
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(*cancelled, std::nullopt);
  EXPECT_TRUE(fs::is_empty(folder));
  ASSERT_EQ(desktop.choices.size(), 1u);
  EXPECT_EQ(desktop.choices[0].suggestedName, "palvo_custom_dictionary_2026-01-01.csv");
  EXPECT_EQ(desktop.choices[0].extensions, std::vector<std::string>{"csv"});

  const fs::path target = folder / "words.csv";
  // The old text is longer than the four new bytes, so writing over it without truncating would
  // leave the rest behind and fail the check.
  std::ofstream(target) << "an older and much longer file that must not leave a tail behind";
  desktop.saveChoices.push_back(target);
  const auto written = panels.write(csv, "x.csv", kCsvExportTypes);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, target);
  EXPECT_EQ(slurp(target), "a,b\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no temporary left

  // The parent folder does not exist, so the write itself fails after a valid choice.
  desktop.saveChoices.push_back(folder / "missing" / "words.csv");
  const auto failed = panels.write(csv, "x.csv", kCsvExportTypes);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "No such file or directory");
}

TEST_F(Panels, OpenPanelsAllowTheirTypesOnly) {
  desktop.openChoices.push_back(folder / "b.palvo");
  EXPECT_EQ(panels.chooseFileToOpen(kBackupImportTypes), folder / "b.palvo");
  // The one queued choice is used up, so this call gets none, but the types it asked for are still
  // recorded.
  EXPECT_EQ(panels.chooseFileToOpen(kCsvImportTypes), std::nullopt);
  ASSERT_EQ(desktop.choices.size(), 2u);
  EXPECT_EQ(desktop.choices[0].extensions, (std::vector<std::string>{"palvo", "json"}));
  EXPECT_EQ(desktop.choices[1].extensions, (std::vector<std::string>{"csv", "txt"}));
}

TEST(ExportFileName, IsTheLocalGregorianDateInAsciiDigits) {
  const char* before = std::getenv("TZ");
  // Copies the text, since setenv may invalidate the pointer; later the pointer is tested only for
  // null.
  const std::string saved = before ? before : "";
  const platform::WallTime lateUtc{std::chrono::milliseconds(1'767'305'580'000)};  // 2026-01-01 22:13 UTC
  struct Case {
    const char* zone;
    const char* name;
  };
  // POSIX zone strings count hours west of UTC as positive. At 22:13 UTC, CST-8 is 06:13 on the
  // 2nd and EST5 is 17:13 on the 1st.
  const Case cases[] = {
      {"UTC0", "palvo_backup_2026-01-01.palvo"},
      {"CST-8", "palvo_backup_2026-01-02.palvo"},  // eight hours east: past local midnight, the new day
      {"EST5", "palvo_backup_2026-01-01.palvo"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(exportFileName("palvo_backup", "palvo", lateUtc), c.name) << c.zone;
  }
  // A variable that was unset has to be removed again, because an empty TZ is not the same as
  // none.
  if (before) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace palvo::shell::user_data_pages
