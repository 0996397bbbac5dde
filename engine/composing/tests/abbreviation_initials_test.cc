// The initials a custom entry is matched under, worked out for one romanised family alone, are the ones the
// entry's full set of search keys holds for that family.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/composing/abbreviation.h"
#include "engine/phonetics/custom_search.h"

namespace palvo::composing::continuous::abbreviation {
namespace {

std::string derived_initials(const std::string& roman, const std::string& family) {
  for (const auto& key : phonetics::custom_search::derive_custom_search_keys(roman)) {
    if (key.family == family && key.form == "abbrev") return key.key;
  }
  return "";
}

TEST(CustomLatinInitials, AreTheFamilysAbbreviationKey) {
  const std::vector<std::string> readings = {
      "tsiânn-tsia",     "tsiann5-tsia1",  "Tâi-uân",       "TÂI-UÂN",        "tsa-bóo-lâng", "chiâⁿ-chia",
      "lâng  ke",        "a--ah",          "khuànn-bô",     "oo-á",           "ngóo",         "tâi",
      "ㄊㄞˊ ㄨㄢˊ",     "ㄗㄧㄚˋ ㄅㄥ˫", "",              "   ",            "-",            "tshiò-hî-hî",
      "sann-tsap-gō͘",    "ì-sù",           "M̄-koh",         "hm̍h-hm̍h",      "bmw-tsia",     "x1-y2",
      "tai\tuan",        "tsit8-e5",       "phah-tshiú-sī", "kóng-uē-ê-lâng"};
  std::size_t with_initials = 0;
  for (const std::string& reading : readings) {
    if (!derived_initials(reading, "tl").empty()) ++with_initials;
    EXPECT_EQ(custom_latin_initials(reading, false), derived_initials(reading, "tl")) << reading;
    EXPECT_EQ(custom_latin_initials(reading, true), derived_initials(reading, "poj")) << reading;
  }
  EXPECT_GT(with_initials, readings.size() / 2);
}

}  // namespace
}  // namespace palvo::composing::continuous::abbreviation
