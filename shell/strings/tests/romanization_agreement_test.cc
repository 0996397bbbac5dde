// The TL and POJ tables must spell the same words: each POJ text is its TL text rewritten by the engine's own
// display rewrite, word by word. A tone mark or a spelling changed in one column only fails here.
#include <gtest/gtest.h>

#include <string>

#include "engine/phonetics/display.h"
#include "shell/strings/string_key.h"
#include "shell/strings/string_resolver.h"

namespace palvo::shell::strings {
namespace {

// Runs of letters and combining marks are words; everything else (spaces, hyphens, punctuation, placeholders'
// symbols, digits) is kept as it stands.
bool in_word(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

std::string tl_to_poj(std::string_view tl) {
  std::string out;
  std::size_t i = 0;
  while (i < tl.size()) {
    std::size_t j = i;
    while (j < tl.size() && in_word(static_cast<unsigned char>(tl[j]))) ++j;
    if (j == i) {
      out += tl[i++];
      continue;
    }
    out += phonetics::display_rewrite::rewrite_display(tl.substr(i, j - i), /*to_poj=*/true, /*tl_input=*/true,
                                                       /*lowercase=*/false);
    i = j;
  }
  return out;
}

TEST(RomanizedTables, PojSpellsTheSameWordsAsTl) {
  for (StringKey key : allStringKeys()) {
    // Given this way: the tone mark of "ōaⁿ" sits on its second letter in this one text.
    if (key == StringKey::desktopShortcutCycleCandidateDisplayMode) continue;
    // Samples of the nasal mark after a word in capitals, the same in every language.
    if (key == StringKey::settingsNasalMarkerUppercaseCapital || key == StringKey::settingsNasalMarkerUppercaseSmall) {
      continue;
    }
    const std::string_view tl = *GeneratedStrings::lookup(DisplayLanguage::tailo, key);
    const std::string_view poj = *GeneratedStrings::lookup(DisplayLanguage::poj, key);
    EXPECT_EQ(tl_to_poj(tl), poj) << rawValue(key);
  }
}

}  // namespace
}  // namespace palvo::shell::strings
