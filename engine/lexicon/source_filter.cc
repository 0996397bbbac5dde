/*
 * Turns the dictionary switches of a request or configuration into one mask and tests records
 * against it. The mask builders set the source, variant and sub-collection bits; admits then
 * applies the variant and khiin vetoes and asks effective_sources which sources still count. When
 * the switches are missing, a search gets an empty mask and composing gets the no-filter mask.
 */
#include "engine/lexicon/source_filter.h"


namespace palvo::lexicon::dictionary_filters {
namespace {

// Mask bit of sub-collection k (1..12) is 14 + k; record bit k matches it.
constexpr int kSubcollectionShift = 14;
// Thirteen record bits: bit 0 plus sub-collections 1 to 12.
constexpr std::uint32_t kRecordSubcollectionBits = 0x1FFF;

std::uint32_t subcollection_bits(const engine::KautianSubcollectionToggles& t) {
  const bool on[] = {t.accent_lukang(),  t.accent_sansia(),    t.accent_taipak(), t.accent_gilan(),
                     t.accent_tainan(),  t.accent_kaohsiung(), t.accent_kinmen(), t.accent_makung(),
                     t.accent_sintik(),  t.accent_taichung(),  t.name_appendix(), t.alt_reading()};
  // These two bits go in even when no sub-collection is on. Bit 14 lands on record bit 0 after the
  // shift, so a record with bit 0 set keeps kautian under every choice.
  std::uint32_t bits = kSubcollectionChoiceBits;
  for (int k = 1; k <= 12; ++k) {
    if (on[k - 1]) bits |= std::uint32_t{1} << (kSubcollectionShift + k);
  }
  return bits;
}

}  // namespace

std::uint32_t dictionary_filter_bitmask(const engine::DictionarySourceToggles& toggles) {
  const bool first_nine[] = {toggles.kautian(), toggles.palvotv(), toggles.ipalvo(),
                             toggles.sitbut(),  toggles.taihoa(),  toggles.taijit(),
                             toggles.kungge(),  toggles.stti(),    toggles.khpoo()};
  std::uint32_t mask = 0;
  for (int bit = 0; bit < 9; ++bit) {
    if (first_nine[bit]) mask |= std::uint32_t{1} << bit;
  }
  if (toggles.khiin()) mask |= kKhiinBit;
  if (toggles.dev()) mask |= kDevBit;
  if (toggles.lkk()) mask |= kLkkBit;
  if (toggles.variant()) mask |= kVariantBit;
  if (toggles.kautian() && toggles.has_kautian_subcollections()) {
    mask |= subcollection_bits(toggles.kautian_subcollections());
  }
  return mask;
}

std::uint32_t search_mask(const engine::DictionarySearchRequest& request) {
  return request.has_toggles() ? dictionary_filter_bitmask(request.toggles()) : 0;
}

std::uint32_t composing_mask(const engine::AppConfig& config) {
  return config.has_dictionary_sources() ? dictionary_filter_bitmask(config.dictionary_sources()) : kNoFilter;
}

std::uint16_t effective_sources(std::uint16_t sources, std::uint16_t subcollections, std::uint32_t mask) {
  if (mask == kNoFilter) return sources;
  const bool choice_in_force = (mask & 0x2000) != 0;
  // With only kautian and sub-collection 3 on, the mask is 0x26001 and chosen is 9 (bits 0 and 3),
  // so subcollections 0x0008 keeps kautian and 0x0004 loses it.
  const std::uint32_t chosen = (mask >> kSubcollectionShift) & kRecordSubcollectionBits;
  if (choice_in_force && (sources & kKautianBit) != 0 && (subcollections & chosen) == 0) {
    return static_cast<std::uint16_t>(sources & ~kKautianBit);
  }
  return sources;
}

bool admits(std::uint16_t sources, std::uint16_t subcollections, std::uint32_t mask) {
  if ((sources & kVariantBit) != 0 && (mask & kVariantBit) == 0) return false;
  // A khiin record stays out while khiin is off, whichever other source holds it.
  if ((sources & kKhiinBit) != 0 && (mask & kKhiinBit) == 0) return false;
  if (mask == kNoFilter) return true;
  // kSourceBits leaves out the variant mark, so that mark alone never admits a record; sources of
  // 0 pass only under kNoFilter.
  return (effective_sources(sources, subcollections, mask) & mask & kSourceBits) != 0;
}

std::vector<std::uint32_t> source_codes(std::uint32_t bits) {
  std::vector<std::uint32_t> codes;
  for (const SourceRow& row : SOURCES) {
    if ((bits & row.bit) != 0) codes.push_back(row.code);
  }
  return codes;
}

}  // namespace palvo::lexicon::dictionary_filters
