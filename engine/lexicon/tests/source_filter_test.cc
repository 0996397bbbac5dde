/*
 * Checks how source toggles become a 32-bit mask and how that mask admits or rejects a record. The
 * first two tests turn toggle messages into masks, the third feeds masks with a record's source
 * and sub-collection bits to the admission functions, and the last turns source bits into an
 * ordered list of codes. The tests share no state, but the masks written by hand in the third have
 * to keep the bit layout that the first one pins.
 */
#include "engine/lexicon/source_filter.h"

#include <gtest/gtest.h>

namespace palvo::lexicon::dictionary_filters {
namespace {

// Leaves the sub-collection message absent, which differs from a present message with every flag
// off: kautian then sets only 0x1 and not 0x6000. The thirteen sources fill bits 0 to 12, hence
// 0x1FFF.
engine::DictionarySourceToggles all_sources_on() {
  engine::DictionarySourceToggles t;
  t.set_kautian(true);
  t.set_palvotv(true);
  t.set_ipalvo(true);
  t.set_sitbut(true);
  t.set_taihoa(true);
  t.set_taijit(true);
  t.set_kungge(true);
  t.set_stti(true);
  t.set_khpoo(true);
  t.set_variant(true);
  t.set_khiin(true);
  t.set_lkk(true);
  t.set_dev(true);
  return t;
}

// These twelve flags take mask bits 15 to 26 in the order set here, from Lukang at bit 15 to
// alternative readings at bit 26.
void all_subcollections_on(engine::KautianSubcollectionToggles& s) {
  s.set_accent_lukang(true);
  s.set_accent_sansia(true);
  s.set_accent_taipak(true);
  s.set_accent_gilan(true);
  s.set_accent_tainan(true);
  s.set_accent_kaohsiung(true);
  s.set_accent_kinmen(true);
  s.set_accent_makung(true);
  s.set_accent_sintik(true);
  s.set_accent_taichung(true);
  s.set_name_appendix(true);
  s.set_alt_reading(true);
}

TEST(DictionaryFilterBitmask, MaskTable) {
  struct Case {
    const char* name;
    engine::DictionarySourceToggles toggles;
    std::uint32_t mask;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing on", {}, 0});
  {
    auto t = all_sources_on();
    all_subcollections_on(*t.mutable_kautian_subcollections());
    cases.push_back({"everything on", t, 0x07FFFFFF});
  }
  cases.push_back({"all sources, no sub-collection message", all_sources_on(), 0x00001FFF});
  {
    engine::DictionarySourceToggles t;
    t.set_kautian(true);
    // Calling the mutable accessor is enough to make the message present, and presence alone adds
    // 0x6000.
    t.mutable_kautian_subcollections();
    cases.push_back({"kautian with every sub-collection off", t, 0x00006001});
  }
  {
    // Sub-collections refine kautian, so without it they leave no bits at all, not even 0x6000.
    engine::DictionarySourceToggles t;
    all_subcollections_on(*t.mutable_kautian_subcollections());
    cases.push_back({"sub-collections without kautian", t, 0});
  }
  {
    engine::DictionarySourceToggles t;
    // lkk has bit 11 and dev bit 10, the reverse of the order in which the helper sets them.
    t.set_lkk(true);
    cases.push_back({"only lkk", t, 0x0800});
  }
  {
    engine::DictionarySourceToggles t;
    t.set_dev(true);
    cases.push_back({"only dev", t, 0x0400});
  }
  {
    engine::DictionarySourceToggles t;
    t.set_kautian(true);
    t.mutable_kautian_subcollections()->set_accent_lukang(true);
    t.mutable_kautian_subcollections()->set_alt_reading(true);
    cases.push_back({"first and last sub-collection", t, 0x1 | 0x6000 | (1u << 15) | (1u << 26)});
  }
  {
    // The settings defaults: kautian, palvotv, kungge, stti, khpoo, lkk, dev and every sub-collection.
    engine::DictionarySourceToggles t;
    t.set_kautian(true);
    t.set_palvotv(true);
    t.set_kungge(true);
    t.set_stti(true);
    t.set_khpoo(true);
    t.set_lkk(true);
    t.set_dev(true);
    all_subcollections_on(*t.mutable_kautian_subcollections());
    cases.push_back({"desktop defaults", t, 0x1 | 0x2 | 0x40 | 0x80 | 0x100 | 0x400 | 0x800 | 0x07FFE000});
  }
  for (const auto& c : cases) EXPECT_EQ(dictionary_filter_bitmask(c.toggles), c.mask) << c.name;
}

TEST(DictionaryFilterBitmask, AbsentTogglesPerCarrier) {
  // A missing toggle message means the opposite in the two carriers: a search then admits nothing,
  // while composing runs unfiltered. Once the message is present but empty, composing gets 0 too.
  engine::DictionarySearchRequest search;
  EXPECT_EQ(search_mask(search), 0u);
  search.mutable_toggles()->set_kautian(true);
  EXPECT_EQ(search_mask(search), 0x1u);

  engine::AppConfig config;
  EXPECT_EQ(composing_mask(config), kNoFilter);
  config.mutable_dictionary_sources();
  EXPECT_EQ(composing_mask(config), 0u);
}

TEST(SourceFilter, AdmissionTable) {
  constexpr std::uint32_t kKautianNoSub = 0x00006001;            // kautian, sub-collections chosen: none
  constexpr std::uint32_t kKautianPalvotvNoSub = 0x00006003;     // kautian + palvotv, no sub-collection on
  constexpr std::uint32_t kKautianLukang = 0x00006001 | 1u << 15;  // kautian, Lukang accent
  struct Case {
    const char* name;
    std::uint16_t sources;
    std::uint16_t subcollections;
    std::uint32_t mask;
    bool admitted;
    // Compared for rejected records as well. Only kautian is dropped here: 0x0003 with an unchosen
    // accent becomes 0x0002, while 0x0201 stays whole although khiin is off.
    std::uint16_t effective;
  };
  const Case cases[] = {
      {"regional kautian record, no sub-collection chosen", 0x0001, 0x0002, kKautianNoSub, false, 0x0000},
      {"kautian record with sub-collection bit 0", 0x0001, 0x0001, kKautianNoSub, true, 0x0001},
      {"regional record, its accent chosen", 0x0001, 0x0002, kKautianLukang, true, 0x0001},
      {"kautian and palvotv, accent not chosen", 0x0003, 0x0002, kKautianPalvotvNoSub, true, 0x0002},
      {"kautian and khiin with khiin off", 0x0201, 0, 0x0001, false, 0x0201},
      {"khiin record with khiin on", 0x0200, 0, 0x0200, true, 0x0200},
      {"variant with variant off", 0x1001, 0, 0x0001, false, 0x1001},
      {"variant with variant on", 0x1001, 0, 0x1001, true, 0x1001},
      {"variant with no filter", 0x1001, 0, kNoFilter, true, 0x1001},
      {"no sources, mask 0", 0x0000, 0, 0, false, 0x0000},
      {"no sources, no filter", 0x0000, 0, kNoFilter, true, 0x0000},
      {"kautian, mask 0", 0x0001, 0, 0, false, 0x0001},
      {"lkk record, lkk on dev off", 0x0800, 0, 0x0800, true, 0x0800},
      {"dev record, lkk on dev off", 0x0400, 0, 0x0800, false, 0x0400},
      // No filter keeps every source, also kautian of a record without sub-collection bits.
      {"kautian without sub-collections, no filter", 0x0001, 0, kNoFilter, true, 0x0001},
      {"kautian and stti without sub-collections, no filter", 0x0081, 0, kNoFilter, true, 0x0081},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admits(c.sources, c.subcollections, c.mask), c.admitted) << c.name;
    EXPECT_EQ(effective_sources(c.sources, c.subcollections, c.mask), c.effective) << c.name;
  }
}

TEST(SourceCodes, FollowTheTableOrder) {
  // A code is the bit position plus one, but lkk (bit 11, code 12) comes before dev (bit 10, code
  // 11).
  EXPECT_EQ(source_codes(0x0C01), (std::vector<std::uint32_t>{1, 12, 11}));
  EXPECT_EQ(source_codes(0x0FFF), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11}));
  // The variant bit 0x1000 and those above it have no code.
  EXPECT_TRUE(source_codes(0xFFFFF000).empty());
}

}  // namespace
}  // namespace palvo::lexicon::dictionary_filters
