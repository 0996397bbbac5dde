/*
 * Tests a library that keeps imported font files in a folder of its own and registers them with
 * the font system. An import runs from the source file through checks and a copy to registration,
 * then looks whether the new face is the one that draws; a late failure has to undo the earlier
 * steps. The font system lives in memory, while folders, links and pipes are real. Font files are
 * plain text whose first line picks the faces they carry.
 */
#include "shell/fonts/custom_font_library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/fonts/registered_face.h"
#include "shell/fonts/tests/font_fixture.h"

namespace palvo::shell::fonts {
namespace {

namespace fs = std::filesystem;
using testing::face;

// Of the planted files, "clash" carries the PostScript name Sans, which is already installed,
// under a different family, so the PostScript name alone is what gets it refused.
struct LibraryTest : ::testing::Test {
  LibraryTest() {
    fonts.installedFaces = {face("Sans", "Sans", "Book")};
    fonts.faceFiles["kiosk"] = {face("Kiosk-Regular", "Kiosk", "Regular"), face("Kiosk-Bold", "Kiosk", "Bold", 0.4)};
    fonts.faceFiles["other"] = {face("Other-Regular", "Other", "Regular")};
    fonts.faceFiles["clash"] = {face("Sans", "Sans Copy", "Book")};
  }
  fs::path library_folder() const { return folder.path() / "Fonts"; }
  std::vector<std::string> library_files() const {
    std::vector<std::string> names;
    if (fs::exists(library_folder()))
      for (const auto& entry : fs::directory_iterator(library_folder())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  }
  std::string refusal(const fs::path& source) {
    auto added = library.addFont(source);
    return added ? "imported " + added->fileName : describe(added.error());
  }

  // Declaration order counts: the folders and `fonts` are built before `faces` and `library`, and
  // destroyed after them. The callback reads `folder` through `this`, so the folder must outlive
  // the library.
  testing::ScratchFolder folder;
  testing::ScratchFolder outside;
  platform::testing::MemoryFonts fonts;
  RegisteredFace faces{fonts};
  CustomFontLibrary library{fonts, faces, [this] { return std::expected<fs::path, std::string>(folder.path()); }};
};

TEST_F(LibraryTest, ImportRefusalsCarryTheirTexts) {
  const auto font = outside.write("Kiosk.ttf", "kiosk\n");
  fs::create_symlink(font, outside.path() / "link.ttf");
  fs::create_directory(outside.path() / "folder.ttf");
  // Opening a pipe that nobody writes to blocks by default, so the file type has to be settled
  // without such an open, or this test would hang.
  ASSERT_EQ(::mkfifo((outside.path() / "pipe.ttf").c_str(), 0600), 0);
  struct Case {
    fs::path source;
    std::string text;
  } const cases[] = {
      {outside.write("font.woff", "kiosk\n"), ".woff is not a font file"},
      {outside.write("README", "kiosk\n"), "a file with no extension is not a font file"},
      {outside.path() / "link.ttf", "not a regular file"},
      {outside.path() / "folder.ttf", "not a regular file"},
      {outside.path() / "pipe.ttf", "not a regular file"},
      {outside.path() / "missing.ttf", "No such file or directory"},
      {outside.write("empty.otf", "nothing we know\n"), "the file carries no typeface this computer can read"},
      {outside.write("clash.ttf", "clash\n"), "another typeface is already called Sans"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.source), c.text) << c.source;
  EXPECT_TRUE(library_files().empty());  // every refused copy is gone again
  // The clash is found from the names in the file, before the font system is asked to register
  // anything.
  EXPECT_EQ(fonts.registerCalls, 0);
}

TEST_F(LibraryTest, SizeCapCountsBytesExactly) {
  // The cap is 64 * 1024 * 1024 = 67,108,864 bytes, itself allowed. One byte more is refused
  // although the text still rounds to 64 MB; 83,886,080 is 80 * 1024 * 1024.
  struct Case {
    std::uint64_t size;
    std::string text;
  } const cases[] = {
      {67'108'864, "imported big.ttf"},
      {67'108'865, "the file is 64 MB, over the 64 MB limit"},
      {83'886'080, "the file is 80 MB, over the 64 MB limit"},
  };
  for (const auto& c : cases) {
    const auto file = outside.write("big.ttf", "kiosk\n");
    // Growing the file appends zero bytes and keeps the first line, so it still reads as the kiosk
    // font. That font is registered after the first round, so the later texts also show that size
    // is checked ahead of names.
    fs::resize_file(file, c.size);  // sparse: no real disk use
    EXPECT_EQ(refusal(file), c.text) << c.size;
  }
  EXPECT_EQ(library_files(), std::vector<std::string>{"big.ttf"});
  EXPECT_EQ(fs::file_size(library_folder() / "big.ttf"), 67'108'864u);
}

TEST_F(LibraryTest, ImportCopiesRegistersAndVerifies) {
  auto added = library.addFont(outside.write("Kiosk.TTF", "kiosk\n"));
  ASSERT_TRUE(added) << describe(added.error());
  // The extension is stored in lower case and the stem as given. The file holds two faces; the
  // first one names the font.
  EXPECT_EQ(*added, (CustomFont{"Kiosk.ttf", "Kiosk-Regular"}));
  EXPECT_EQ(library.activatedFont("Kiosk.ttf"), *added);
  EXPECT_EQ(library.registeredFamilies(), std::set<std::string>{"Kiosk"});
  EXPECT_EQ(library.fonts(), std::vector<CustomFont>{*added});

  // The same file again: its names already draw, so the second copy is refused and deleted.
  EXPECT_EQ(refusal(outside.path() / "Kiosk.TTF"), "another typeface is already called Kiosk-Regular");
  EXPECT_EQ(library_files(), std::vector<std::string>{"Kiosk.ttf"});
}

TEST_F(LibraryTest, RegistrationRefusedByTheSystem) {
  fonts.refuseRegistration = true;
  EXPECT_EQ(refusal(outside.write("other.ttf", "other\n")),
            "the typeface did not activate: the font system could not load the file");
  EXPECT_TRUE(library_files().empty());
}

TEST_F(LibraryTest, ImportThatStillDrawsInAnotherFaceIsUndone) {
  // Between the name check and the verification an installed font of the same name appears and keeps drawing.
  int matches = 0;
  // Match 1 is the name check, which finds Other-Regular free; match 2 is the verification, which
  // then meets the added face. Another lookup during an import would shift this count.
  fonts.onMatch = [&] {
    if (++matches == 2) fonts.installedFaces.push_back(face("Other-Regular", "Other", "Regular"));
  };
  fonts.installedFaces[0].file = "/usr/share/fonts/sans.ttf";
  EXPECT_EQ(refusal(outside.write("other.ttf", "other\n")),
            "the typeface activated but Other-Regular still draws in another face");
  EXPECT_EQ(fonts.unregisterCalls, 1);
  EXPECT_TRUE(library.registeredFamilies().empty());
  EXPECT_TRUE(library_files().empty());
}

TEST_F(LibraryTest, DestinationNamesAreSanitisedAndFree) {
  folder.write("Fonts/name.otf", "x\n");
  folder.write("Fonts/name-2.otf", "x\n");
  auto added = library.addFont(outside.write("name.otf", "other\n"));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->fileName, "name-3.otf");
}

TEST(CustomFontLibraryNames, Sanitized) {
  // Forbidden characters turn into hyphens, then hyphens, dots and spaces are trimmed at the ends:
  // the case with <a> becomes "-a--b----" and then "a--b". A stem with nothing left, or a Windows
  // device name, even one followed by a dot, becomes "typeface". Invisible and control characters
  // are dropped, not replaced. The limit of 64 counts a letter with its combining accent as one,
  // so the last case keeps 65 code points.
  struct Case {
    std::string stem, expected;
  } const cases[] = {
      {"a/b:c", "a-b-c"},
      {"...font...", "font"},
      {" -. .- ", "typeface"},
      {"con", "typeface"},
      {"Con.backup", "typeface"},
      {"LPT¹", "typeface"},
      {"com0", "com0"},
      {std::string(100, 'x'), std::string(64, 'x')},
      {"\u200D\u200D\u200D", "typeface"},
      {"a\u202Eb\u0007c", "abc"},
      {"<a>|b?*\"\\", "a--b"},
      {std::string(63, 'e') + "e\u0301" + "tail", std::string(63, 'e') + "e\u0301"},  // the accent stays with its e
  };
  for (const auto& c : cases) EXPECT_EQ(CustomFontLibrary::sanitized(c.stem), c.expected) << c.stem;
}

TEST_F(LibraryTest, ActivationTakesOnlyPlainNamesOfRegularFilesInTheFolder) {
  folder.write("Fonts/kiosk.ttf", "kiosk\n");
  const auto elsewhere = outside.write("other.ttf", "other\n");
  fs::create_symlink(elsewhere, library_folder() / "link.ttf");
  ASSERT_EQ(::mkfifo((library_folder() / "pipe.ttf").c_str(), 0600), 0);
  folder.write("Fonts/big.ttf", "other\n");
  fs::resize_file(library_folder() / "big.ttf", 67'108'865);
  folder.write("Fonts/other.woff", "other\n");
  // "../Fonts/kiosk.ttf" leads back to the good font in the folder, so its refusal shows that a
  // name with a path in it fails wherever it ends up.
  for (std::string name : {"", "../Fonts/kiosk.ttf", "/etc/passwd", "..", "link.ttf", "pipe.ttf", "big.ttf",
                           "other.woff", "missing.ttf"})
    EXPECT_FALSE(library.activate(name)) << name;
  EXPECT_EQ(fonts.registerCalls, 0);

  EXPECT_EQ(library.activate("kiosk.ttf"), (CustomFont{"kiosk.ttf", "Kiosk-Regular"}));
  EXPECT_EQ(library.activate("kiosk.ttf"), (CustomFont{"kiosk.ttf", "Kiosk-Regular"}));
  EXPECT_EQ(fonts.registerCalls, 1);  // never twice
}

TEST_F(LibraryTest, ActivationThatDoesNotDrawIsWithdrawn) {
  // The file's face is shadowed by an installed face of the same name, which keeps drawing.
  fonts.faceFiles["shadow"] = {face("Sans", "Shadow", "Book")};
  folder.write("Fonts/shadow.ttf", "shadow\n");
  fonts.installedFaces[0].file = "/usr/share/fonts/sans.ttf";
  EXPECT_FALSE(library.activate("shadow.ttf"));
  // Unlike an import, activation gets as far as registering despite the taken name, so the failed
  // verification has to be balanced by one unregister call.
  EXPECT_EQ(fonts.registerCalls, 1);
  EXPECT_EQ(fonts.unregisterCalls, 1);
  EXPECT_TRUE(library.registeredFamilies().empty());
}

TEST_F(LibraryTest, ActivatedFontIsGoneWithItsFile) {
  folder.write("Fonts/kiosk.ttf", "kiosk\n");
  ASSERT_TRUE(library.activate("kiosk.ttf"));
  fs::remove(library_folder() / "kiosk.ttf");
  // The file is looked for again on this call, so a font whose file was deleted from outside is no
  // longer offered.
  EXPECT_FALSE(library.activatedFont("kiosk.ttf"));
  EXPECT_EQ(library.registeredFamilies(), std::set<std::string>{"Kiosk"});  // the registration remains
}

TEST_F(LibraryTest, RemovalLetsWindowsGoFirstThenUnregistersAndDeletes) {
  folder.write("Fonts/kiosk.ttf", "kiosk\n");
  folder.write("Fonts/other.ttf", "other\n");
  auto kiosk = library.activate("kiosk.ttf");
  ASSERT_TRUE(kiosk);
  // Fills the cache, so that the zero after the removal means emptied and not never used.
  ASSERT_TRUE(faces.font(RegisteredFace::Query::postScript("Kiosk-Regular"), 16));
  std::vector<std::string> told;
  auto windows = library.onWillRemove([&](const CustomFont& font) {
    // Still registered and on disk while the windows let it go.
    told.push_back(font.fileName + (fs::exists(library_folder() / font.fileName) ? " present" : " gone") +
                   (fonts.registered.empty() ? "" : " registered"));
  });
  ASSERT_TRUE(library.remove(*kiosk));
  EXPECT_EQ(fonts.unregisterCalls, 1);
  EXPECT_EQ(faces.cachedFontCount(), 0u);

  // Never activated here: the file goes without anything being unregistered.
  ASSERT_TRUE(library.remove({"other.ttf", "Other-Regular"}));
  EXPECT_EQ(fonts.unregisterCalls, 1);
  // The second entry lacks "registered" because kiosk.ttf was unregistered by then. A callback run
  // after the deletion would have said "gone", so the texts pin the order too.
  EXPECT_EQ(told, (std::vector<std::string>{"kiosk.ttf present registered", "other.ttf present"}));
  EXPECT_TRUE(library_files().empty());

  auto missing = library.remove({"other.ttf", "Other-Regular"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(describe(missing.error()), "No such file or directory");
  EXPECT_FALSE(library.remove({"../escape.ttf", "X"}));
}

TEST_F(LibraryTest, ScanListsReadableFontFilesInNameOrder) {
  for (const char* name : {"font10.ttf", "font2.ttf", "a.ttf", "a.otf", "notes.txt", "blank.ttf", ".hidden.ttc"})
    folder.write(std::string("Fonts/") + name, std::string(name) == "blank.ttf" ? "?\n" : "kiosk\n");
  fs::create_symlink(outside.write("linked.ttf", "kiosk\n"), library_folder() / "linked.ttf");
  fs::create_directory(library_folder() / "dir.ttf");
  std::vector<std::string> names;
  for (const auto& font : library.scan()) names.push_back(font.fileName);
  // Numbers compare by value, which puts font2 before font10, and a leading dot does not hide a
  // file. The link and the directory stay out despite their .ttf names.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.ttc", "a.otf", "a.ttf", "font2.ttf", "font10.ttf"}));
  EXPECT_EQ(fonts.registerCalls, 0);
}

TEST(CustomFontLibraryFolder, AFolderThatCannotBeMadeFailsEveryStepQuietly) {
  platform::testing::MemoryFonts fonts;
  RegisteredFace faces(fonts);
  CustomFontLibrary library(fonts, faces, [] { return std::expected<fs::path, std::string>(std::unexpected("no home")); });
  EXPECT_EQ(library.directory().error(), "no home");
  EXPECT_TRUE(library.scan().empty());
  EXPECT_FALSE(library.activate("a.ttf"));
  testing::ScratchFolder outside;
  // Makes a.ttf a readable font, so that the folder is the one reason left for the import to fail.
  fonts.faceFiles["a"] = {face("A", "A", "Regular")};
  auto added = library.addFont(outside.write("a.ttf", "a\n"));
  ASSERT_FALSE(added);
  EXPECT_EQ(describe(added.error()), "no home");
}

}  // namespace
}  // namespace palvo::shell::fonts
