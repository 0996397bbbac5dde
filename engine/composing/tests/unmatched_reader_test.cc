/*
 * Checks UnmatchedReader against a slow reference search that is simple enough to trust by
 * reading. Both take the same built keys and the same syllable inventory, and both give the number
 * of syllables a byte span splits into, or nothing when it does not split. Random buffers are
 * typed from small alphabets in two input families, and each non-empty span is put to the
 * reference, to a reader starting from nothing and to a reader handed the stretches kept from a
 * shorter buffer.
 */
#include "engine/composing/unmatched_reader.h"

#include <algorithm>
#include <deque>
#include <random>

#include <gtest/gtest.h>

#include "engine/composing/keys.h"
#include "engine/composing/lattice.h"
#include "engine/composing/syllabifier.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/tables.h"

namespace palvo::composing::continuous::walk {
namespace {

using shadow::keys::ContinuousKeys;

// The reading as first written: a breadth-first search from the span's start that tries every byte within a
// syllable's reach as the next syllable's end.
std::optional<std::uint8_t> searched(const ContinuousKeys& keys, const SyllableLookup& inventory, std::uint8_t family,
                                     std::size_t start, std::size_t end) {
  const bool tps = family == phonetics::kModeTps;
  // The search runs on this text but takes its start and end from keys.text, so both must line up
  // byte for byte.
  const std::string text = tps ? syllabifier::tps_search_text(keys.text) : keys.text;
  const std::size_t window = tps ? syllabifier::kTpsSyllableBytes : syllabifier::kRomanSyllableBytes;
  const auto contained = [&](std::size_t a, std::size_t b) {
    return tps ? syllabifier::tps_is_syllable(text, a, b, inventory, {})
               : inventory.contains_prefixed(syllabifier::family_prefix(family), text.substr(a, b - a));
  };
  // A syllable may not end just before its own tone digit: in "ang5" the end after "ang" is
  // refused and the one after "5" stands. In "ang52" the end after "5" is allowed, since a digit
  // already closes it. The span's own end is exempt from this.
  const auto step = [&](std::size_t p, std::size_t e) {
    if (!text::is_char_boundary(text, e) || !contained(p, e)) return false;
    if (e == end) return true;
    if (tps) return !text::is_tps_tone_mark(text::decode_at(text, e));
    return text::is_tone_digit(static_cast<unsigned char>(text[e - 1])) ||
           !text::is_tone_digit(static_cast<unsigned char>(text[e]));
  };
  const std::size_t length = end - start;
  if (!tps) {
    const auto local = shadow::keys::span_local_barriers(keys.barriers, start, end);
    // Offsets here count from the span's start, so a barrier at the span's end equals length and
    // does not refuse it.
    if (std::any_of(local.begin(), local.end(), [&](std::size_t b) { return b < length; })) return std::nullopt;
    if (!local.empty() && contained(start, end)) return 1;
  }
  // Indexed from the span's start; -1 marks an end not reached yet. The first visit is the
  // shallowest, so the count is the fewest syllables: "ang" gives 1, not 2 for "a" and "ng".
  std::vector<int> depth(length + 1, -1);
  std::deque<std::size_t> queue{start};
  depth[0] = 0;
  while (!queue.empty()) {
    const std::size_t p = queue.front();
    queue.pop_front();
    for (std::size_t e = p + 1; e <= std::min(p + window, end); ++e) {
      if (depth[e - start] >= 0 || !step(p, e)) continue;
      depth[e - start] = depth[p - start] + 1;
      if (e == end) return static_cast<std::uint8_t>(std::clamp(depth[e - start], 1, 255));
      queue.push_back(e);
    }
  }
  return std::nullopt;
}

struct Family {
  std::uint8_t mode;
  std::vector<std::string> inventory;
  std::vector<std::string> pieces;  // what buffers are typed from
};

// Every span of random buffers, asked in random order, by a reader on its own and by one that takes up what a
// reader of a shorter buffer found.
TEST(UnmatchedReader, ReadsSpansAsTheSearchOverEveryByte) {
  const std::vector<Family> families = {
      {phonetics::kModeTps,
       {"tps:ㄅㄚ", "tps:ㄚ", "tps:ㄍㄚ", "tps:ㄧ", "tps:ㄧㄚ", "tps:ㄅㄧ", "tps:ㄚㄧ"},
       {"ㄅ", "ㄚ", "ㄍ", "ㄧ", "ˋ", "ˊ", "˫", "ㄆ"}},
      {phonetics::kModeTl,
       {"tl:ang", "tl:ang5", "tl:ai", "tl:ai5", "tl:a", "tl:ng", "tl:an"},
       {"a", "n", "g", "i", "5", "2", "-", "x"}},
  };
  std::mt19937 rng(41);
  int readable = 0;
  for (const Family& family : families) {
    const testing::FixtureLexicon lexicon({}, family.inventory);
    const SyllableLookup& inventory = lexicon.syllables();
    for (int round = 0; round < 300; ++round) {
      std::string buffer;
      for (std::size_t n = 1 + rng() % 14; n > 0; --n) buffer += family.pieces[rng() % family.pieces.size()];
      // The cut counts bytes, not characters, so it can split a phonetic symbol; buffers of three
      // bytes or fewer become empty.
      const std::string shorter = buffer.substr(0, buffer.size() - std::min<std::size_t>(buffer.size(), 3));
      const ContinuousKeys before = shadow::keys::build_continuous_keys(shorter, inventory, family.mode);
      const ContinuousKeys keys = shadow::keys::build_continuous_keys(buffer, inventory, family.mode);
      KnownStretches kept;
      UnmatchedReader earlier(before, inventory, family.mode, &kept);
      for (std::size_t e = 1; e <= before.text.size(); ++e) earlier.read(0, e);
      // Must come before taking_up is built on kept. Only spans from byte 0 were read, so later
      // starts are new to it.
      earlier.keep(kept);
      UnmatchedReader alone(keys, inventory, family.mode);
      UnmatchedReader taking_up(keys, inventory, family.mode, &kept);

      const std::size_t n = keys.text.size();
      std::vector<std::pair<std::size_t, std::size_t>> spans;
      for (std::size_t s = 0; s < n; ++s) {
        for (std::size_t e = s + 1; e <= n; ++e) spans.emplace_back(s, e);
      }
      // Readers carry state from one read to the next, and answers must not depend on which spans
      // came earlier.
      std::shuffle(spans.begin(), spans.end(), rng);
      for (const auto& [s, e] : spans) {
        const auto expected = searched(keys, inventory, family.mode, s, e);
        EXPECT_EQ(alone.read(s, e), expected) << buffer << " [" << s << ", " << e << ")";
        EXPECT_EQ(taking_up.read(s, e), expected) << buffer << " [" << s << ", " << e << ")";
        readable += expected.has_value();
      }
      EXPECT_EQ(alone.read(n, n), std::nullopt);
    }
  }
  EXPECT_GT(readable, 1000);  // spans that read as syllables, not only refusals
}

}  // namespace
}  // namespace palvo::composing::continuous::walk
