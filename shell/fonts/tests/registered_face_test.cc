/*
 * Tests the lookup that turns a name into a face, where the font system may answer an unknown name
 * with some other face. A result is accepted when its names read back as asked; it is then cached
 * as a descriptor, with one font per size built on top. Refusals are not cached, and emptying the
 * caches makes the next lookup ask the system again. The later tests cover the sorted lists of
 * families and styles and the comparison behind their order.
 */
#include "shell/fonts/registered_face.h"

#include <gtest/gtest.h>

#include "shell/fonts/tests/font_fixture.h"

namespace palvo::shell::fonts {
namespace {

using testing::face;
using Query = RegisteredFace::Query;

// The bold face stands first on purpose: a family query that took the first match would return
// Sans-Bold instead of the regular face.
struct RegisteredFaceTest : ::testing::Test {
  RegisteredFaceTest() {
    fonts.installedFaces = {
        face("Sans-Bold", "Sans", "Bold", 0.4),
        face("Sans", "Sans", "Book"),
        face("Sans-Oblique", "Sans", "Oblique", 0, true),
        face("Serif", "Serif", "Regular"),
    };
  }
  platform::testing::MemoryFonts fonts;
  RegisteredFace faces{fonts};
};

TEST_F(RegisteredFaceTest, AcceptsOnlyWhatReadsBackAsAsked) {
  // The style is compared as a name when one is asked for: Serif has a regular face, but it is
  // called "Regular", so asking for "Book" is refused. A query by family alone accepts Sans
  // although its style is "Book".
  struct Case {
    Query query;
    std::optional<std::string> postScript;  // of the accepted face; none when refused
  } const cases[] = {
      {Query::postScript("Sans-Bold"), "Sans-Bold"},
      {Query::postScript("jf-openhuninn-2.1"), std::nullopt},  // the system offers Sans-Bold instead
      {Query::family("Sans"), "Sans"},                           // the regular face, whatever its style name
      {Query::family("Mono"), std::nullopt},
      {Query::face("Sans", "Oblique"), "Sans-Oblique"},
      {Query::face("Sans", "Condensed"), std::nullopt},  // the family exists, the style does not
      {Query::face("Serif", "Book"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = faces.descriptor(c.query);
    EXPECT_EQ(got ? std::optional(got->postScriptName) : std::nullopt, c.postScript) << c.query.name << c.query.style;
  }
}

// The system may hand back its names decomposed where the user's were precomposed.
TEST_F(RegisteredFaceTest, NamesReadBackCanonicallyEqualButCaseCounts) {
  fonts.substitute = face("Cafe-Regular", "Cafe\u0301", "Re\u0301gular");
  fonts.installedFaces.clear();
  // U+00E9 and e followed by U+0301 are canonically equal, so this is accepted. The next two
  // differ in substance: a capital letter in one, no accent in the other.
  EXPECT_TRUE(faces.descriptor(Query::face("Caf\u00e9", "R\u00e9gular")));
  EXPECT_FALSE(faces.descriptor(Query::face("Caf\u00c9", "R\u00e9gular")));
  EXPECT_FALSE(faces.descriptor(Query::face("Cafe", "Regular")));
}

TEST_F(RegisteredFaceTest, RefusalIsNotRememberedSoALaterFontIsFound) {
  EXPECT_FALSE(faces.descriptor(Query::postScript("Late")));
  fonts.installedFaces.push_back(face("Late", "Late", "Regular"));
  EXPECT_TRUE(faces.descriptor(Query::postScript("Late")));
}

TEST_F(RegisteredFaceTest, FontsAreCachedPerSizeOverOneDescriptor) {
  ASSERT_TRUE(faces.font(Query::family("Sans"), 13));
  ASSERT_TRUE(faces.font(Query::family("Sans"), 20));
  // 0.0 and -0.0 compare equal and must share an entry, so the four calls leave three fonts: sizes
  // 13, 20 and 0.
  ASSERT_TRUE(faces.font(Query::family("Sans"), 0.0));
  ASSERT_TRUE(faces.font(Query::family("Sans"), -0.0));
  EXPECT_EQ(faces.cachedFontCount(), 3u);
  EXPECT_EQ(faces.cachedDescriptorCount(), 1u);
  const int asked = fonts.matchCalls;
  EXPECT_EQ(faces.font(Query::family("Sans"), 13)->face.postScriptName, "Sans");
  EXPECT_EQ(fonts.matchCalls, asked);

  faces.emptyCaches();
  EXPECT_EQ(faces.cachedFontCount(), 0u);
  EXPECT_EQ(faces.cachedDescriptorCount(), 0u);
  // With the caches emptied the system is asked again, and what it offers in place of the lost
  // face does not read back as Sans.
  fonts.installedFaces.erase(fonts.installedFaces.begin() + 1);  // the Book face went away
  EXPECT_FALSE(faces.font(Query::postScript("Sans"), 13));
}

// A resolution that overlaps an emptying would otherwise put a face of the old set of fonts back in the cache.
TEST(RegisteredFaceGeneration, AResultFoundWhileTheFontsChangedIsNotKept) {
  platform::testing::MemoryFonts fonts;
  fonts.installedFaces = {face("Sans", "Sans", "Book")};
  RegisteredFace faces(fonts);
  // Empties the caches in the middle of a lookup, as a font change would. The lookup still returns
  // its result but must notice the emptying and store nothing; without the hook the same query is
  // cached again.
  fonts.onMatch = [&] { faces.emptyCaches(); };
  EXPECT_TRUE(faces.font(Query::family("Sans"), 12));  // the caller still draws with it
  EXPECT_EQ(faces.cachedDescriptorCount(), 0u);
  EXPECT_EQ(faces.cachedFontCount(), 0u);
  fonts.onMatch = nullptr;
  EXPECT_TRUE(faces.font(Query::family("Sans"), 12));
  EXPECT_EQ(faces.cachedFontCount(), 1u);
}

TEST_F(RegisteredFaceTest, FileOfAPostScriptName) {
  fonts.installedFaces[0].file = "/usr/share/fonts/Sans-Bold.ttf";
  EXPECT_EQ(faces.fileURL("Sans-Bold"), std::filesystem::path("/usr/share/fonts/Sans-Bold.ttf"));
  EXPECT_FALSE(faces.fileURL("Sans"));        // resolves, but the system names no file
  EXPECT_FALSE(faces.fileURL("NotThere"));    // does not resolve
}

TEST(RegisteredFaceListing, InstalledFamiliesSortedWithoutHiddenOrExcluded) {
  platform::testing::MemoryFonts fonts;
  for (const char* family : {"font10", ".Hidden", "beta", "Font2", "Alpha", "Imported", "beta"})
    fonts.installedFaces.push_back(face(family, family, "Regular"));
  RegisteredFace faces(fonts);
  // "beta" is installed twice and listed once, a family with a leading dot is left out, and Font2
  // precedes font10 because digits compare by value and case is ignored.
  EXPECT_EQ(faces.installedFamilies({"Imported"}),
            (std::vector<std::string>{"Alpha", "beta", "Font2", "font10"}));
}

TEST(RegisteredFaceListing, FacesOfAFamilyUprightNormalWidthByWeight) {
  platform::testing::MemoryFonts fonts;
  fonts.installedFaces = {
      face("F-Bold", "F", "Bold", 0.4),
      face("F-BoldItalic", "F", "Bold Italic", 0.4, true),
      face("F-CondBold", "F", "Condensed Bold", 0.4, false, true),
      face("F-Italic", "F", "Italic", 0, true),
      face("F-Regular", "F", "Regular"),
      face("F-Book", "F", "Book"),
      face("F-Regular2", "F", "Regular"),  // a second file with the same style
      face("F-Light", "F", "Light", -0.4),
      face("G-Regular", "G", "Regular"),
  };
  RegisteredFace faces(fonts);
  // Slanted and condensed faces are left out, and the second "Regular" merges with the first.
  // Equal weights are ordered by style name, so Book precedes Regular although it was installed
  // after it; the default style is still Regular.
  EXPECT_EQ(faces.faces("F"), (std::vector<RegisteredFace::Face>{
                                  {"Light", -0.4}, {"Book", 0}, {"Regular", 0}, {"Bold", 0.4}}));
  EXPECT_TRUE(faces.faces("Missing").empty());
  EXPECT_EQ(faces.defaultStyle("F"), "Regular");
  EXPECT_FALSE(faces.defaultStyle("Missing"));
}

TEST(LocalizedStandardCompare, NumbersByValueLettersWithoutCase) {
  struct Case {
    std::string a, b;
    int sign;
  } const cases[] = {
      {"font2", "font10", -1}, {"Font", "font", 0}, {"a", "B", -1}, {"x007", "x7", 0}, {"a", "a1", -1},
  };
  for (const auto& c : cases) {
    // Just the sign of the result matters, so it is folded to -1, 0 or 1: a result of -3 becomes 0
    // - 1 = -1.
    const int got = localizedStandardCompare(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace palvo::shell::fonts
