// The initials a custom entry is matched under, worked out for one romanised family alone, are the ones the
// entry's full set of search keys holds for that family.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/common/unicode.h"
#include "engine/composing/abbreviation.h"
#include "engine/phonetics/custom_search.h"

namespace palvo::composing::continuous::abbreviation {
namespace {

// The family's "abbrev" keys among every key the reading derives, in their order.
std::vector<std::string> derived_initials(const std::string& roman, const std::string& family) {
  std::vector<std::string> keys;
  for (const auto& key : phonetics::custom_search::derive_custom_search_keys(roman)) {
    if (key.family == family && key.form == "abbrev") keys.push_back(key.key);
  }
  return keys;
}

// What the abbreviation step matches an entry under in one family: its initials, and in "tps" the same with
// U+311C written U+311B.
std::vector<std::string> own_initials(const std::string& roman, std::uint8_t family) {
  const std::string initials = custom_initials(roman, family);
  if (initials.empty()) return {};
  std::vector<std::string> keys = {initials};
  if (family == 2 && initials.find("\u311C") != std::string::npos) {
    keys.push_back(unicode::replace_all(initials, "\u311C", "\u311B"));
  }
  return keys;
}

TEST(CustomInitials, AreTheFamilysAbbreviationKeys) {
  const std::vector<std::string> readings = {
      "tsiânn-tsia",     "tsiann5-tsia1",  "Tâi-uân",       "TÂI-UÂN",        "tsa-bóo-lâng", "chiâⁿ-chia",
      "lâng  ke",        "a--ah",          "khuànn-bô",     "oo-á",           "ngóo",         "tâi",
      "ㄊㄞˊ ㄨㄢˊ",     "ㄗㄧㄚˋ ㄅㄥ˫", "",              "   ",            "-",            "tshiò-hî-hî",
      "sann-tsap-gō͘",    "ì-sù",           "M̄-koh",         "hm̍h-hm̍h",      "bmw-tsia",     "x1-y2",
      "tai\tuan",        "tsit8-e5",       "phah-tshiú-sī", "kóng-uē-ê-lâng", "o-ê",          "ô-lô-tsò-ôo",
      "sing-lo̍h",        "bô-ê",          "or5-a2",        "er7-ko1",        "ôr-lîm"};
  std::size_t with_initials = 0;
  std::size_t with_variant = 0;
  for (const std::string& reading : readings) {
    if (!derived_initials(reading, "tl").empty()) ++with_initials;
    if (derived_initials(reading, "tps").size() > 1) ++with_variant;
    EXPECT_EQ(own_initials(reading, 0), derived_initials(reading, "tl")) << reading;
    EXPECT_EQ(own_initials(reading, 1), derived_initials(reading, "poj")) << reading;
    EXPECT_EQ(own_initials(reading, 2), derived_initials(reading, "tps")) << reading;
  }
  EXPECT_GT(with_initials, readings.size() / 2);
  EXPECT_GT(with_variant, 0u);
}

}  // namespace
}  // namespace palvo::composing::continuous::abbreviation
