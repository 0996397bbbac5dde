// The exact step's records kept by the lookup memo answer as a fresh look-up does, for every span key a buffer
// starts with (typed letters and phonetic symbols), under every filter, pin and set of barriers, also after the
// memo forgot them at its bound.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/composing/keys.h"
#include "engine/composing/lexicon_access.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/phonetics/tables.h"
#include "engine/ranking/continuous_fetch.h"

namespace palvo::composing {
namespace {

using lexicon::continuous::AdmittedRecord;

TEST(LookupMemo, KeptExactRecordsAnswerAsFreshLookUps) {
  std::mt19937 random(20261217);
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  const std::vector<std::string> syllables = {"tai", "ta", "uan", "tsi", "tsiu", "kok", "ka", "kau", "li", "lin"};
  const std::vector<std::string> hanji = {"臺", "代", "灣", "子", "國", "教", "理", "林"};
  std::vector<testing::Word> words;
  std::vector<std::string> inventory;
  for (const auto& s : syllables) {
    for (const auto& key : testing::builder_keys(s + "1")) inventory.push_back(key);
    for (int tone = 1; tone <= 8; ++tone) {
      for (const auto& key : testing::builder_keys(s + std::to_string(tone))) inventory.push_back(key);
    }
  }
  std::vector<std::string> typed;    // readings as typed: with and without tone digits
  std::vector<std::string> symbols;  // and in phonetic symbols, with and without tone marks
  for (int w = 0; w < 160; ++w) {
    const std::size_t length = 1 + pick(2);
    std::string roman;
    std::string bare;
    std::string han;
    for (std::size_t s = 0; s < length; ++s) {
      const std::string& syllable = syllables[pick(syllables.size())];
      const std::string tone = std::to_string(1 + pick(8));
      roman += (s > 0 ? "-" : "") + syllable + tone;
      bare += syllable + (pick(2) == 0 ? tone : "");
      han += hanji[pick(hanji.size())];
    }
    testing::Word word(roman, pick(5) == 0 ? std::nullopt : std::optional<std::string>(han),
                       static_cast<std::uint16_t>(1000 + pick(6000)));
    word.sources = static_cast<std::uint16_t>(1u << pick(3));
    const auto keys = testing::builder_keys(roman);
    symbols.push_back(keys[pick(2) == 0 ? 4 : 5].substr(4));
    words.push_back(word);
    typed.push_back(bare);
  }
  const testing::FixtureLexicon lexicon(words, inventory);
  const std::uint32_t filters[] = {0xFFFFFFFF, 0x1, 0x2, 0x5};

  LookupMemo memo;
  std::size_t asked = 0;
  std::size_t records_seen = 0;
  std::size_t pinned = 0;
  std::size_t with_barriers = 0;
  for (int round = 0; round < 400; ++round) {
    // Buffers of one or two words, so that the spans they start with are keys the memo met in other rounds.
    const bool tps = round % 2 == 1;
    const std::vector<std::string>& from = tps ? symbols : typed;
    std::string buffer = from[pick(from.size())];
    if (pick(2) == 0) buffer += (pick(3) == 0 && !tps ? "-" : "") + from[pick(from.size())];
    const std::uint8_t mode = tps ? phonetics::kModeTps : phonetics::kModeTl;
    const auto keys = shadow::keys::build_continuous_keys(buffer, lexicon.syllables(), mode);
    lexicon::continuous::ContinuousFetchCtx ctx;
    ctx.index = &lexicon.index();
    ctx.reader = &lexicon.reader();
    ctx.filter_mask = filters[pick(4)];
    ctx.input_mode = mode;
    const lexicon::continuous::TonePin no_pin;
    for (std::size_t i = 0; i < keys.keys.size(); ++i) {
      const std::string& key = keys.keys[i].second;
      const std::vector<std::uint32_t> none;
      const std::vector<std::uint32_t>& barriers = i < keys.key_barriers.size() ? keys.key_barriers[i] : none;
      // The buffer's pin, or none: a key asked under both must not answer one with the other's records.
      const lexicon::continuous::TonePin& pin = i < keys.pins.size() && pick(4) != 0 ? keys.pins[i] : no_pin;
      if (!pin.is_off()) ++pinned;
      if (!barriers.empty()) ++with_barriers;
      std::vector<AdmittedRecord> expected;
      lexicon::continuous::exact::exact_records_for_key(ctx, ctx.filter_mask, pin, key, barriers,
                                                        [&](AdmittedRecord&& a) { expected.push_back(std::move(a)); });
      const auto& got = memo.exact_records(key, barriers, ctx.filter_mask, pin, ctx);
      ASSERT_EQ(got.size(), expected.size()) << buffer << " key " << key << " filter " << ctx.filter_mask;
      for (std::size_t r = 0; r < got.size(); ++r) {
        EXPECT_EQ(got[r].record, expected[r].record) << buffer << " key " << key << " record " << r;
        EXPECT_EQ(got[r].sources, expected[r].sources) << buffer << " key " << key << " record " << r;
      }
      ++asked;
      records_seen += expected.size();
    }
  }
  // Worth something only when many keys found records, pins were asked and the memo passed its bound.
  EXPECT_GT(records_seen, 300u);
  EXPECT_GT(pinned, 100u);
  EXPECT_GT(with_barriers, 50u);
  EXPECT_GT(asked, 4 * LookupMemo::kKeptExactKeys);
}

}  // namespace
}  // namespace palvo::composing
