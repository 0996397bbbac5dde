/*
 * Builds one small syllable set as a transducer, then puts the same questions to a lookup over the
 * opened inventory file and to one over the transducer bytes held in memory. The inventory takes a
 * detour through a temporary file because it is opened from a mapped one. A memo can wrap either
 * lookup and must pass on the same answers. At the end the lookups serve the syllabifier, which
 * has to accept a final that the set spells differently.
 */
#include "engine/composing/syllable_lookup.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/composing/syllabifier.h"
#include "engine/lexicon/mapped_file.h"
#include "engine/lexicon/writer/transducer_writer.h"

namespace palvo::composing {
namespace {

// Both inventories must answer every probe alike: the installed one spells the pattern out, the transducer
// one streams it.
TEST(SyllableLookup, InstalledInventoryAnswersLikeTheTransducer) {
  const std::vector<std::string> keys = {"tps:ㄅㄚ", "tps:ㄚㆴ", "tps:ㄚㆴ\u0307", "tps:ㄇㄚ", "tps:ㄚㆭ", "tl:ang"};
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  auto bytes = lexicon::writer::build_transducer_set(sorted);
  ASSERT_TRUE(bytes);

  char path[] = "/tmp/palvo-syllables-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes->data(), bytes->size()), static_cast<ssize_t>(bytes->size()));
  close(fd);
  auto file = lexicon::MappedFile::open_readonly(path);
  ASSERT_TRUE(file);
  auto inventory = lexicon::syllable_inventory::SyllableInventory::open(std::move(*file), path);
  // The inventory is already open here, and on POSIX removing the name does not end an existing
  // mapping.
  std::remove(path);
  ASSERT_TRUE(inventory);
  auto fst = lexicon::transducer::Transducer::open(*bytes);
  ASSERT_TRUE(fst);

  const InventorySyllables installed(*inventory);
  const TransducerSyllables streamed(*fst);
  const std::vector<std::string> probes = {"ㄚㄅ", "ㄚㆴ", "ㄅㄚ", "ㆴㄚ", "ㄚㄥ", "ㄚㄇ", "ㄚㄅ\u0307", "ㄉㄚ", "ㄅㄅㄅㄅㄅㄅㄅㄅ"};
  int found = 0;
  for (const auto& probe : probes) {
    for (const std::uint32_t hint : {0u, 1u}) {
      std::vector<std::uint32_t> hints;
      // Offset of the last three-byte symbol behind the four bytes of "tps:". For ㄚㄅ that is 4 + 6
      // - 3 = 7, where ㄅ begins.
      if (hint) hints.push_back(static_cast<std::uint32_t>(4 + probe.size() - 3));
      const bool a = installed.any_tps_form("tps:" + probe, hints);
      const bool b = streamed.any_tps_form("tps:" + probe, hints);
      EXPECT_EQ(a, b) << probe << " hint " << hint;
      found += a ? 1 : 0;
    }
    EXPECT_EQ(installed.contains_prefixed("tps:", probe), streamed.contains_prefixed("tps:", probe)) << probe;
  }
  // Without this, two lookups that reject every probe would agree and pass.
  EXPECT_GT(found, 0);
  EXPECT_TRUE(installed.contains_prefixed("tl:", "ang"));
  EXPECT_FALSE(installed.contains_prefixed("tl:", "an"));
  // All syllable lengths in one question: "ang" is the third; a memo answers the same twice.
  const MemoSyllables remembered(installed);
  for (const SyllableLookup* lookup : {static_cast<const SyllableLookup*>(&installed),
                                       static_cast<const SyllableLookup*>(&streamed),
                                       static_cast<const SyllableLookup*>(&remembered),
                                       static_cast<const SyllableLookup*>(&remembered)}) {
    // Bit n - 1 stands for a syllable of n bytes at the start of the text, prefix not counted.
    // "ang" sets bit 2, and ㄅㄚ with its six bytes sets bit 5.
    EXPECT_EQ(lookup->prefixed_lengths("tl:", "angang"), 0b100u);
    EXPECT_EQ(lookup->prefixed_lengths("tl:", "ban"), 0u);
    EXPECT_EQ(lookup->prefixed_lengths("tps:", "ㄅㄚㄅ"), 0b100000u);
  }

  // The final-consonant form makes ㄚㄅ a syllable although the inventory spells it ㄚㆴ.
  EXPECT_TRUE(syllabifier::tps_is_syllable("ㄚㄅ", 0, 6, streamed, {}));
  const MemoSyllables memo(streamed);
  EXPECT_TRUE(syllabifier::tps_is_syllable("ㄚㄅ", 0, 6, memo, {}));
  EXPECT_TRUE(syllabifier::tps_is_syllable("ㄚㄅ", 0, 6, memo, {}));
  EXPECT_FALSE(syllabifier::tps_is_syllable("ㄉㄚ", 0, 6, memo, {}));
}

}  // namespace
}  // namespace palvo::composing
