#pragma once
// The user's choice of dictionary sources as one 32-bit mask, and the test that admits a record under it. The
// bit layout is shared with the records' `sources` field: codes 1 to 10 use bit (code - 1), dev bit 10, lkk
// bit 11, the variant mark bit 12; bits 13 and 14 say a kautian sub-collection choice is in force and bits 15
// to 26 are the twelve sub-collections.
#include <array>
#include <cstdint>
#include <vector>

#include "envelope.pb.h"
#include "lexicon.pb.h"

namespace palvo::lexicon::dictionary_filters {

// Switches filtering off; never built from toggles.
inline constexpr std::uint32_t kNoFilter = 0xFFFFFFFF;

inline constexpr std::uint32_t kKautianBit = 0x0001;
inline constexpr std::uint32_t kKhiinBit = 0x0200;
inline constexpr std::uint32_t kDevBit = 0x0400;
inline constexpr std::uint32_t kLkkBit = 0x0800;
inline constexpr std::uint32_t kVariantBit = 0x1000;
inline constexpr std::uint32_t kSubcollectionChoiceBits = 0x6000;
inline constexpr std::uint32_t kSourceBits = 0x0FFF;
inline constexpr std::uint32_t kCustomSourceCode = 13;

struct SourceRow {
  std::uint32_t code;
  std::uint32_t bit;
};

// In ascending bit order, so dev (12) comes before lkk (11). The one place that turns bits into codes.
inline constexpr std::array<SourceRow, 12> SOURCES{{
    {1, 0x0001},
    {2, 0x0002},
    {3, 0x0004},
    {4, 0x0008},
    {5, 0x0010},
    {6, 0x0020},
    {7, 0x0040},
    {8, 0x0080},
    {9, 0x0100},
    {10, 0x0200},
    {12, 0x0400},
    {11, 0x0800},
}};

std::uint32_t dictionary_filter_bitmask(const engine::DictionarySourceToggles& toggles);

// A dictionary search without toggles searches nothing (mask 0).
std::uint32_t search_mask(const engine::DictionarySearchRequest& request);
// A configuration without dictionary sources filters nothing.
std::uint32_t composing_mask(const engine::AppConfig& config);

// The record's sources after the sub-collection rule: kautian counts only when one of the record's
// sub-collections is chosen (record bit 0 always is). The no-filter mask keeps every source.
std::uint16_t effective_sources(std::uint16_t sources, std::uint16_t subcollections, std::uint32_t mask);

bool admits(std::uint16_t sources, std::uint16_t subcollections, std::uint32_t mask);

// Codes of the source bits in `bits`, in SOURCES order; bits 12 and above yield none.
std::vector<std::uint32_t> source_codes(std::uint32_t bits);

}  // namespace palvo::lexicon::dictionary_filters
