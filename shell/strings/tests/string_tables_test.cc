/*
 * Checks the compiled string tables and the functions that read them. Keys are turned into raw
 * names and back, looked up in each language's table, and compared with texts written out here.
 * StringResolver is then tested on top of those tables, including its choice of table for the
 * system language and the filling of counts into a sentence. The last tests cover placeholder
 * filling by itself and the step from a stored choice and a device subtag to the language shown.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "shell/strings/display_language.h"
#include "shell/strings/string_key.h"
#include "shell/strings/string_resolver.h"

namespace palvo::shell::strings {
namespace {

// The system choice is left out because it has no table of its own; it has to be resolved to one
// of these five first.
constexpr std::array<DisplayLanguage, 5> kTableLanguages = {DisplayLanguage::hanji, DisplayLanguage::tailo,
                                                            DisplayLanguage::poj, DisplayLanguage::japanese,
                                                            DisplayLanguage::english};

TEST(StringKeys, TheClosedSetOf212KeysInSixAreas) {
  // Adding or removing a key means changing this number and the count of its area below. The areas
  // add up to it: 27 + 77 + 65 + 11 + 30 + 2 = 212.
  ASSERT_EQ(allStringKeys().size(), 212u);
  std::map<std::string, int> per_area;
  for (StringKey key : allStringKeys()) {
    const std::string_view raw = rawValue(key);
    ASSERT_TRUE(raw.starts_with("i18n_")) << raw;
    // The area lies between the prefix of five characters and the next underscore. In
    // "i18n_common_cancel" that underscore is at index 11, so 11 - 5 = 6 characters are taken,
    // giving "common".
    ++per_area[std::string(raw.substr(5, raw.find('_', 5) - 5))];
    // The round trip also shows that no two keys share a raw name, since a shared name could lead
    // back to only one of them.
    EXPECT_EQ(stringKey(raw), key) << raw;
  }
  const std::map<std::string, int> expected = {{"common", 27},   {"desktop", 77},  {"dictionary", 65},
                                               {"home", 11},     {"settings", 30}, {"theme", 2}};
  EXPECT_EQ(per_area, expected);
  // The first and last keys pin down the order of the list as well as its contents.
  EXPECT_EQ(rawValue(allStringKeys().front()), "i18n_common_cancel");
  EXPECT_EQ(rawValue(allStringKeys().back()), "i18n_theme_editorResetAll");
}

TEST(StringKeys, FromRawValueByExactMatchOnly) {
  EXPECT_EQ(stringKey("i18n_settings_displayLanguage"), StringKey::settingsDisplayLanguage);
  EXPECT_EQ(stringKey("i18n_dictionary_supplementSectionTitle"), StringKey::dictionarySupplementSectionTitle);
  // Each input misses a real key in one way: nothing at all, a different case, a trailing space,
  // no prefix, or an area without a name. None of them may be trimmed or folded into a match.
  for (std::string_view raw : {"", "i18n_settings_displaylanguage", "i18n_settings_displayLanguage ",
                               "settings_displayLanguage", "i18n_settings_"}) {
    EXPECT_FALSE(stringKey(raw).has_value()) << raw;
  }
}

TEST(GeneratedStrings, EveryKeyHasItsOwnNonEmptyTextInEveryLanguage) {
  for (StringKey key : allStringKeys()) {
    for (DisplayLanguage language : kTableLanguages) {
      const auto text = GeneratedStrings::lookup(language, key);
      // This has to stop the test on failure, because the next lines dereference the optional.
      ASSERT_TRUE(text.has_value());
      EXPECT_FALSE(text->empty()) << rawValue(key);
      // A text equal to its raw name would put the bare key on the screen in place of a
      // translation.
      EXPECT_NE(*text, rawValue(key));
    }
    // The tables give no answer for system; the fallback to hanji belongs to StringResolver, not
    // to lookup.
    EXPECT_FALSE(GeneratedStrings::lookup(DisplayLanguage::system, key).has_value());
  }
}

// The texts the shell's own logic relies on, exactly as given for each language.
TEST(GeneratedStrings, FixedTextsAsGiven) {
  // The texts stand in the order hanji, english, japanese, tailo, poj, which is not the column
  // order of the TSV file (hanji, tailo, poj, ja, en). Take care when copying a row from one to
  // the other.
  struct Row {
    StringKey key;
    std::string_view hanji, english, japanese, tailo, poj;
  };
  const Row rows[] = {
      {StringKey::settingsDisplayLanguageAutomatic, "自動", "Automatic", "自動", "Tsū-tōng", "Chū-tōng"},
      {StringKey::dictionaryImportBackupResult, "匯入 %1$lld 項自訂詞、%2$lld 項詞頻、%3$lld 項詞關聯",
       "Imported %1$lld custom entries, %2$lld frequency records, %3$lld association records",
       "%1$lld 件のカスタム単語、%2$lld 件の単語頻度、%3$lld 件の単語連携をインポートしました",
       "Huē-ji̍p %1$lld hāng tsū-tīng-sû,%2$lld hāng sû pîn,%3$lld hāng sû kuan-liân",
       "Hōe-ji̍p %1$lld hāng chū-tēng-sû,%2$lld hāng sû pîn,%3$lld hāng sû koan-liân"},
      {StringKey::dictionaryImportResult, "成功匯入 %1$lld 項，跳過 %2$lld 項", "Imported %1$lld, skipped %2$lld",
       "%1$lld 件をインポート、%2$lld 件をスキップ", "Sîng-kong huē-ji̍p %1$lld hāng, thiàu-kuè %2$lld hāng",
       "Sêng-kong hōe-ji̍p %1$lld hāng, thiàu-kòe %2$lld hāng"},
      {StringKey::desktopTelexGuideTone, "第 %1$@ 調", "Tone %1$@", "第%1$@声", "Tē %1$@ tiāu", "Tē %1$@ tiāu"},
      {StringKey::desktopUpdateCurrentVersionLabel, "目前版本 %1$@", "Current version %1$@", "現在のバージョン %1$@",
       "Ba̍k-tsîng pán-pún %1$@", "Ba̍k-chêng pán-pún %1$@"},
      {StringKey::desktopUpdatePendingVersionLabel, "有新版本 %1$@", "Version %1$@ is available",
       "バージョン %1$@ があります", "Ū sin pán-pún %1$@", "Ū sin pán-pún %1$@"},
      {StringKey::desktopUpdateAvailableMessage, "PalvoKeyboard %1$@ 會使 táng-lóo。",
       "PalvoKeyboard %1$@ is available for download.", "PalvoKeyboard %1$@ がダウンロードできます。",
       "PalvoKeyboard %1$@ ē-sái táng-lóo.", "PalvoKeyboard %1$@ ē-sái táng-ló͘."},
      {StringKey::desktopMenuSettings, "PalvoKeyboard設定", "PalvoKeyboard Settings", "PalvoKeyboardの設定",
       "PalvoKeyboard Siat-tīng", "PalvoKeyboard Siat-tēng"},
      {StringKey::desktopShortcutUnbound, "無設定", "None", "未設定", "Bô siat-tīng", "Bô siat-tēng"},
      {StringKey::desktopShortcutOpenSettings, "拍開設定選單", "Open Settings Menu", "設定メニューを開く",
       "Phah-khui siat-tīng suán-tuann", "Phah-khui siat-tēng soán-toaⁿ"},
      {StringKey::desktopShortcutToggleRomanization, "切換台羅/白話字", "Switch Tâi-lô or Pe̍h-ōe-jī",
       "台羅／白話字を切り替える", "Tshiat-uānn Tâi-lô / Pe̍h-ōe-jī", "Chhiat-ōaⁿ Tâi-lô / Pe̍h-ōe-jī"},
      {StringKey::desktopShortcutToggleTps, "切換方音符號", "Switch Phonetic Symbols", "方音符号を切り替える",
       "Tshiat-uānn Hong-im-hû-hō", "Chhiat-ōaⁿ Hong-im-hû-hō"},
      {StringKey::commonToggleTranslateSwapped, "切換漢字/羅馬字", "Switch Hanji or Romanization",
       "漢字／ローマ字を切り替える", "Tshiat-uānn hàn-jī / lô-má-jī", "Chhiat-ōaⁿ hàn-jī / lô-má-jī"},
      {StringKey::desktopShortcutCycleCandidateDisplayMode, "切換羅馬字顯示", "Switch Candidate Display",
       "候補の表示を切り替え", "Tshiat-uānn Lô-má-jī hián-sī", "Chhiat-oāⁿ Lô-má-jī hián-sī"},
      {StringKey::desktopShortcutShowSymbolPicker, "拍開符號選單", "Open Symbol Menu", "記号メニューを開く",
       "Phah-khui hû-hō suán-tuann", "Phah-khui hû-hō soán-toaⁿ"},
      {StringKey::desktopShortcutShowTelexGuide, "拍開 Telex 說明", "Open Telex Guide", "Telex の説明を開く",
       "Phah-khui Telex suat-bîng", "Phah-khui Telex soat-bêng"},
      {StringKey::desktopShortcutShowTpsKeyboard, "顯示方音符號小齒盤", "Show Phonetic Symbols Mini Keyboard",
       "方音符号ミニキーボードを表示", "Hián-sī Hong-im-hû-hō sió khí-puânn", "Hián-sī Hong-im-hû-hō sió khí-pôaⁿ"},
      {StringKey::settingsOutputScriptRoman, "羅馬字", "Romanization", "ローマ字", "Lô-má-jī", "Lô-má-jī"},
      {StringKey::settingsTpsMode, "方音符號", "Phonetic Symbols", "方音符号", "Hong-im-hû-hō", "Hong-im-hû-hō"},
      {StringKey::commonOther, "其他", "Other", "その他", "Kî-thann", "Kî-thaⁿ"},
  };
  for (const Row& row : rows) {
    // An optional is compared with a plain text here. An empty optional equals no text, so a
    // missing entry fails the check without being dereferenced.
    EXPECT_EQ(GeneratedStrings::lookup(DisplayLanguage::hanji, row.key), row.hanji) << rawValue(row.key);
    EXPECT_EQ(GeneratedStrings::lookup(DisplayLanguage::english, row.key), row.english) << rawValue(row.key);
    EXPECT_EQ(GeneratedStrings::lookup(DisplayLanguage::japanese, row.key), row.japanese) << rawValue(row.key);
    EXPECT_EQ(GeneratedStrings::lookup(DisplayLanguage::tailo, row.key), row.tailo) << rawValue(row.key);
    EXPECT_EQ(GeneratedStrings::lookup(DisplayLanguage::poj, row.key), row.poj) << rawValue(row.key);
  }
}

TEST(StringResolver, SystemFallsBackToTheHanTable) {
  const StringResolver system{DisplayLanguage::system};
  EXPECT_EQ(system.text(StringKey::commonOther), "其他");
  EXPECT_EQ(StringResolver{DisplayLanguage::english}.text(StringKey::commonOther), "Other");
  EXPECT_EQ(StringResolver{DisplayLanguage::poj}.text(StringKey::commonOther), "Kî-thaⁿ");
  // hanjiDefault reads the Han table whatever language the resolver holds.
  EXPECT_EQ(StringResolver{DisplayLanguage::english}.hanjiDefault(StringKey::commonOther), "其他");
  // A key outside the compiled set (only reachable by a cast) reads as nothing rather than past the tables.
  EXPECT_FALSE(GeneratedStrings::lookup(DisplayLanguage::hanji, static_cast<StringKey>(kStringKeyCount)));
}

TEST(StringResolver, EnglishBackupSummaryTakesSingularsForOne) {
  struct Case {
    std::int64_t custom, frequency, association;
    std::string_view text;
  };
  // Each count picks its own singular or plural, and only exactly 1 takes the singular: 0, -1 and
  // 21 are all plural. The last count does not fit in 32 bits, so it also shows that the numbers
  // stay 64 bits wide and are written without separators.
  const Case cases[] = {
      {1, 2, 1, "Imported 1 custom entry, 2 frequency records, 1 association record"},
      {0, 0, 0, "Imported 0 custom entries, 0 frequency records, 0 association records"},
      {1, 1, 1, "Imported 1 custom entry, 1 frequency record, 1 association record"},
      {-1, 21, 9'000'000'000, "Imported -1 custom entries, 21 frequency records, 9000000000 association records"},
  };
  // The English table entry has only plural nouns, so filling its placeholders could not give "1
  // custom entry"; the resolver has to word this sentence by itself.
  const StringResolver english{DisplayLanguage::english};
  for (const Case& c : cases) {
    EXPECT_EQ(english.dictionaryImportBackupResult(c.custom, c.frequency, c.association), c.text);
  }
}

TEST(StringResolver, OtherLanguagesFillTheirTableFormat) {
  // The same counts as in the first English case, but here the wording stays the same for 1 and 2,
  // so filling the table's format is enough.
  EXPECT_EQ(StringResolver{DisplayLanguage::hanji}.dictionaryImportBackupResult(1, 2, 1),
            "匯入 1 項自訂詞、2 項詞頻、1 項詞關聯");
  // The system choice goes through the Han format, just as it does for plain texts.
  EXPECT_EQ(StringResolver{DisplayLanguage::system}.dictionaryImportBackupResult(3, 0, 5),
            "匯入 3 項自訂詞、0 項詞頻、5 項詞關聯");
  EXPECT_EQ(StringResolver{DisplayLanguage::japanese}.dictionaryImportBackupResult(1, 2, 3),
            "1 件のカスタム単語、2 件の単語頻度、3 件の単語連携をインポートしました");
  EXPECT_EQ(StringResolver{DisplayLanguage::poj}.dictionaryImportBackupResult(1, 2, 3),
            "Hōe-ji̍p 1 hāng chū-tēng-sû,2 hāng sû pîn,3 hāng sû koan-liân");
}

TEST(FillPlaceholders, PositionalTextsAndIntegers) {
  struct Case {
    std::string_view format;
    std::string_view text;
  };
  // Argument 1 is a text, 2 an integer and 3 a text that itself looks like a placeholder. The
  // conversion must fit the kind: "$@" takes a text and "$lld" an integer.
  const std::array<FormatArgument, 3> arguments = {std::string_view("3.9.1"), std::int64_t{-42},
                                                   std::string_view("%1$@")};
  // Whatever can't be filled stays in the output unchanged, be it a wrong kind, a number out of
  // range, a cut-off placeholder or a lone percent sign. Numbers count from 1, so "%0$@" names no
  // argument. A doubled percent sign becomes one: "100%% %2$lld" gives "100% -42".
  const Case cases[] = {
      {"Version %1$@ is available", "Version 3.9.1 is available"},
      {"%2$lld then %1$@", "-42 then 3.9.1"},
      {"%1$@%1$@", "3.9.13.9.1"},
      {"100%% %2$lld", "100% -42"},
      {"%3$@", "%1$@"},           // an argument's own text is not read again
      {"%1$lld", "%1$lld"},       // wrong kind: left as it is
      {"%2$@", "%2$@"},
      {"%4$@ and %0$@", "%4$@ and %0$@"},  // no such argument
      {"50% off %", "50% off %"},
      {"%1$", "%1$"},
  };
  for (const Case& c : cases) EXPECT_EQ(fillPlaceholders(c.format, arguments), c.text) << c.format;
}

TEST(DisplayLanguage, RawValuesAndTheEffectiveLanguageOfEachSubtag) {
  // Each selectable language must survive being written as its raw value and read back, since that
  // value is what the preference stores.
  for (DisplayLanguage language : selectableLanguages) {
    EXPECT_EQ(displayLanguage(rawValue(language)), language);
  }
  EXPECT_EQ(rawValue(DisplayLanguage::japanese), "ja");
  EXPECT_EQ(rawValue(DisplayLanguage::english), "en");
  // Matching is exact and sensitive to case. "JA" is refused although "ja" is valid, and names of
  // languages are not accepted in place of raw values.
  for (std::string_view raw : {"fr", "JA", "English", "", "Hanji"}) EXPECT_FALSE(displayLanguage(raw)) << raw;

  struct Case {
    DisplayLanguage choice;
    std::string_view subtag;
    DisplayLanguage effective;
  };
  // The subtag matters only while the choice is system. Anything that does not begin like Japanese
  // or English falls back to hanji, including "nan" and an empty subtag. An explicit choice wins
  // over any subtag: tailo with "en" stays tailo.
  const Case cases[] = {
      {DisplayLanguage::system, "ja", DisplayLanguage::japanese},
      {DisplayLanguage::system, "en", DisplayLanguage::english},
      {DisplayLanguage::system, "zh", DisplayLanguage::hanji},
      {DisplayLanguage::system, "nan", DisplayLanguage::hanji},
      {DisplayLanguage::system, "", DisplayLanguage::hanji},
      {DisplayLanguage::system, "jav", DisplayLanguage::japanese},  // matched by its beginning, as given
      {DisplayLanguage::english, "ja", DisplayLanguage::english},
      {DisplayLanguage::tailo, "en", DisplayLanguage::tailo},
      {DisplayLanguage::poj, "zh", DisplayLanguage::poj},
      {DisplayLanguage::hanji, "ja", DisplayLanguage::hanji},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effectiveLanguage(c.choice, c.subtag), c.effective) << rawValue(c.choice) << " " << c.subtag;
  }
}

}  // namespace
}  // namespace palvo::shell::strings
