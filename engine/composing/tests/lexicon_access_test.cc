#include "engine/composing/lexicon_access.h"

#include "engine/composing/abbreviation.h"
#include "engine/ranking/candidate.h"

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/composing/keys.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/composing/walk.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/transducer.h"
#include "engine/phonetics/display.h"
#include "engine/lexicon/writer/fixture_words.h"

namespace palvo::composing {
namespace {

namespace writer = lexicon::writer;

// Installs a one-word lexicon (tâi written `hanji`) into the process-wide state; the folder goes with the test.
class InstalledMemo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-memo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    lexicon::handle::state().replace(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void install(const std::string& hanji) {
    writer::FixtureLexicon small;
    small.records.push_back({.roman = "tâi", .hanji = hanji, .frequency = 10, .sources = 0x0001, .cost = 300,
                             .syllable_count = 1});
    small.index = {{"tl:tai5", 1}, {"tl:tai", 1}};
    small.syllables = {"tl:tai5", "tl:tai"};
    const auto paths = writer::write_fixture_lexicon(dir_, small, hanji);
    ASSERT_TRUE(paths) << paths.error().text;
    const auto installed =
        lexicon::handle::state().install(paths->trie, paths->dictionary, paths->association, paths->syllables, 1);
    ASSERT_TRUE(installed) << installed.error().text;
  }

  // The walk's word for "tai5" through the installed lexicon and its lent memo; the memo's size after it.
  std::pair<std::string, std::size_t> walk_tai5() {
    std::pair<std::string, std::size_t> out;
    InstalledLexicon::instance().with_lexicon([&](const LexiconView& view) {
      ASSERT_NE(view.memo, nullptr);
      lexicon::continuous::ContinuousFetchCtx ctx;
      ctx.index = view.index;
      ctx.reader = view.reader;
      const auto keys = shadow::keys::build_continuous_keys("tai5", *view.syllables, 0);
      const auto walked = continuous::walk::walk_buffer(keys, *view.syllables, ctx, &view.memo->edges);
      ASSERT_TRUE(walked && walked->choices.size() == 1 && walked->choices[0].hanji);
      out = {*walked->choices[0].hanji, view.memo->edges.size()};
    });
    return out;
  }

  std::string dir_;
};

TEST_F(InstalledMemo, ANewInstallStartsANewMemo) {
  install("臺");
  const auto first = walk_tai5();
  EXPECT_EQ(first.first, "臺");
  EXPECT_GT(first.second, 0u);
  // The same install lends the same memo: nothing new to learn.
  EXPECT_EQ(walk_tai5(), first);

  install("台");
  EXPECT_EQ(walk_tai5().first, "台") << "a remembered edge of the replaced lexicon answered";
}

TEST_F(InstalledMemo, LentToOneCallAtATime) {
  install("臺");
  InstalledLexicon::instance().with_lexicon([&](const LexiconView& outer) {
    EXPECT_NE(outer.memo, nullptr);
    InstalledLexicon::instance().with_lexicon([&](const LexiconView& inner) {
      EXPECT_EQ(inner.memo, nullptr);
      EXPECT_NE(inner.reader, nullptr);
    });
  });
  // Given back once the outer call is done.
  InstalledLexicon::instance().with_lexicon([&](const LexiconView& view) { EXPECT_NE(view.memo, nullptr); });
}

// A few TL and POJ syllables, for the keys the memo keeps of a buffer.
class LookupMemoKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    key_set = writer::build_key_set({"tl:tai5", "tl:tai", "tl:uan5", "tl:uan", "poj:tai5", "poj:tai"});
    ASSERT_TRUE(key_set);
    auto opened = lexicon::transducer::Transducer::open(*key_set);
    ASSERT_TRUE(opened);
    fst.emplace(std::move(*opened));
    syllables.emplace(*fst);
  }

  std::expected<std::vector<std::uint8_t>, writer::WriterError> key_set;  // the transducer reads these bytes
  std::optional<lexicon::transducer::Transducer> fst;
  std::optional<TransducerSyllables> syllables;
  LookupMemo memo;
};

// The remembered keys are those of the buffer and mode asked for, never the previous buffer's.
TEST_F(LookupMemoKeys, ContinuousKeysFollowTheBuffer) {
  const TransducerSyllables& inventory = *syllables;
  const std::pair<std::string_view, std::uint8_t> asks[] = {
      {"tai5", 0}, {"tai5", 0}, {"tai5", 1}, {"tai5uan", 1}, {"tai5uan", 0}, {"tai5-uan5", 0}, {"", 0}};
  for (const auto& [buffer, mode] : asks) {
    EXPECT_EQ(memo.continuous_keys(buffer, mode, inventory), shadow::keys::build_continuous_keys(buffer, inventory, mode))
        << buffer << " in mode " << int{mode};
  }
}

// The remembered whole-buffer keys are those of the buffer, mode and pins asked for: asking one kind never
// answers the other, nor the previous buffer's.
TEST_F(LookupMemoKeys, WholeBufferKeysFollowTheBufferModeAndPins) {
  const TransducerSyllables& inventory = *syllables;
  struct Ask {
    std::string_view buffer;
    std::uint8_t mode;
    bool pinned;
  };
  const Ask asks[] = {{"tai5-uan5", 0, true},  {"tai5-uan5", 0, false}, {"tai5-uan5", 0, true},
                      {"tai5-uan5", 1, true},  {"tai5-uan5", 1, false}, {"tai5uan", 1, false},
                      {"tai5uan", 0, false},   {"tai5uan", 0, true},    {"tai5-uan5", 0, true},
                      {"tai5-uan5", 0, false}, {"", 0, true},           {"", 0, false}};
  for (const auto& [buffer, mode, pinned] : asks) {
    const SyllableLookup* pins = pinned ? &inventory : nullptr;
    const auto expected = shadow::keys::whole_buffer_span_key(buffer, mode, pins);
    EXPECT_EQ(memo.whole_buffer_key(buffer, mode, pins), expected)
        << buffer << " in mode " << int{mode} << (pinned ? " with pins" : " without pins");
  }
  // The two kinds differ for a buffer with a typed syllable break (its syllables are pinned unbroken), so a mix-up
  // would show.
  EXPECT_NE(shadow::keys::whole_buffer_span_key("tai5-uan5", 0, &inventory),
            shadow::keys::whole_buffer_span_key("tai5-uan5", 0, nullptr));
}

// The kept lead reading answers as the rewrite does, asked in an order where a reading or mode kept from the call
// before would show.
TEST(LookupMemo, LeadReadingFollowsTheReadingAndMode) {
  LookupMemo memo;
  // Tone digits become marks in TL and stay in phonetic-symbol mode.
  ASSERT_NE(phonetics::display_rewrite::canonical_tl_form("gua2 beh4", phonetics::kModeTps),
            phonetics::display_rewrite::canonical_tl_form("gua2 beh4", phonetics::kModeTl));
  const std::pair<std::string_view, std::uint8_t> asked[] = {
      {"gua2 beh4 khi3", phonetics::kModeTl}, {"gua2 beh4 khi3", phonetics::kModeTl}, {"gua2 beh4", phonetics::kModeTl},
      {"gua2 beh4", phonetics::kModeTps},     {"tai5-uan5", phonetics::kModeTl},      {"gua2 beh4 khi3", phonetics::kModeTl}};
  for (const auto& [roman, mode] : asked) {
    EXPECT_EQ(memo.lead_canonical(roman, mode), phonetics::display_rewrite::canonical_tl_form(roman, mode))
        << roman << " " << int{mode};
  }
}

// Remembered records are those of the kind, key, filter, pin and khinsiann setting asked for, de-duplicated, also
// past the memo's bound.
TEST(LookupMemo, RememberedRecordsFollowKindKeyFilterPinAndSetting) {
  std::vector<testing::Word> words = {{"tai5", "臺", 3000},      {"tai5", "臺", 3000},   {"tai5-uan5", "臺灣", 2000},
                                      {"tai7", "代", 4000},      {"ta1", "焦", 5000},    {"uan5", "員", 3000},
                                      {"tai5--a2", "臺--仔", 4000}, {"tai5--a2", "臺仔", 4000}};
  words[1].sources = 0x0002;  // the same word from a second source
  words[2].keys = {"tl:tai5uan5", "tl:taiuan", "tl-abbrev:tu"};
  words[5].keys = {"tl:uan5", "tl:uan", "tl-abbrev:u"};
  words[6].keys = {"tl:tai5a2", "tl:taia", "tl-abbrev:ta"};
  words[7].keys = {"tl:tai5a2", "tl:taia", "tl-abbrev:ta"};  // one Han form with the join, one without
  const testing::FixtureLexicon lexicon(words,
                                        {"tl:tai5", "tl:tai", "tl:tai7", "tl:ta1", "tl:ta", "tl:uan5", "tl:uan", "tl:a2", "tl:a"});
  lexicon::continuous::ContinuousFetchCtx toned;
  toned.index = &lexicon.index();
  toned.reader = &lexicon.reader();
  const auto pinned = shadow::keys::whole_buffer_span_key("tai5", 0, &lexicon.syllables());
  ASSERT_TRUE(pinned);
  toned.pin = pinned->pin;
  lexicon::continuous::ContinuousFetchCtx plain = toned;
  plain.pin = {};
  lexicon::continuous::ContinuousFetchCtx filtered = plain;
  filtered.filter_mask = 0x0002;
  lexicon::continuous::ContinuousFetchCtx khinsiann = plain;
  khinsiann.khinsiann = true;

  const auto ids = [](const std::vector<lexicon::continuous::AdmittedRecord>& records) {
    std::vector<std::uint32_t> out;
    for (const auto& a : records) out.push_back(a.record.id);
    return out;
  };
  const auto fresh = [&](bool abbreviation, const std::string& key, const lexicon::continuous::ContinuousFetchCtx& ctx) {
    auto records = abbreviation ? continuous::abbreviation::abbreviation_records(key, ctx)
                                : lexicon::continuous::partial_prefix::partial_prefix_records(key, ctx);
    lexicon::continuous::candidate::dedupe_records(records, ctx.khinsiann);
    return ids(records);
  };
  struct Ask {
    bool abbreviation;
    std::string key;
    const lexicon::continuous::ContinuousFetchCtx* ctx;
  };
  std::vector<Ask> asks = {{false, "tl:ta", &plain},        {false, "tl:tai", &plain},    {false, "tl:tai", &toned},
                           {false, "tl:tai", &filtered},    {false, "tl:taia", &khinsiann}, {false, "tl:taia", &plain}, {true, "tl-abbrev:ta", &plain},
                           {true, "tl-abbrev:ta", &khinsiann}, {true, "tl-abbrev:ta", &filtered}, {false, "tl:ta", &plain},
                           {true, "tl:ta", &plain}};
  for (int k = 0; k < 10; ++k) asks.push_back({k % 2 == 0, "tl:u" + std::to_string(k), &plain});
  asks.push_back({false, "tl:ta", &plain});
  asks.push_back({false, "tl:tai", &toned});
  asks.push_back({true, "tl-abbrev:ta", &khinsiann});
  asks.push_back({false, "tl:ta", &plain});
  // The default bounds, then a bound of keys and one of records that the table goes past.
  for (const auto& [keys, records] : {std::pair<std::size_t, std::size_t>{LookupMemo::kRememberedKeys,
                                                                          LookupMemo::kRememberedRecords},
                                     {4, 1000}, {1000, 5}}) {
    LookupMemo memo(keys, records);
    for (const auto& [abbreviation, key, ctx] : asks) {
      const auto& remembered =
          abbreviation ? memo.abbreviation_records(key, *ctx) : memo.partial_prefix_records(key, *ctx);
      EXPECT_EQ(ids(remembered), fresh(abbreviation, key, *ctx))
          << key << " abbreviation " << abbreviation << " bounds " << keys << "/" << records;
    }
  }
  // The table asks things that differ: a repeat dropped, a neutral-tone join kept apart or not, a pin, a filter.
  EXPECT_EQ(fresh(false, "tl:tai", plain).size() + 1,
            lexicon::continuous::partial_prefix::partial_prefix_records("tl:tai", plain).size());
  EXPECT_NE(fresh(false, "tl:taia", khinsiann), fresh(false, "tl:taia", plain));
  EXPECT_NE(fresh(true, "tl-abbrev:ta", khinsiann), fresh(true, "tl-abbrev:ta", plain));
  EXPECT_NE(fresh(false, "tl:tai", toned), fresh(false, "tl:tai", plain));
  EXPECT_NE(fresh(true, "tl-abbrev:ta", filtered), fresh(true, "tl-abbrev:ta", plain));
}

// Answers kept as ids past the memo's record bound and made again from them are the plain look-up's answers,
// record for record: over a random dictionary and a random run of keys, kinds, filters and settings.
TEST(LookupMemo, AnswersMadeAgainFromKeptIdsEqualPlainLookUps) {
  std::mt19937 random(20261217);
  const auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  const std::vector<std::string> syllables = {"tai", "ta", "uan", "tsi", "tsiu", "kok", "ka", "kau", "li", "lin"};
  const std::vector<std::string> hanji = {"臺", "代", "灣", "子", "國", "教", "理", "林"};
  std::vector<testing::Word> words;
  std::vector<std::string> toneless;  // each word's reading without tones or hyphens, for the keys asked
  std::vector<std::string> initials;
  for (int w = 0; w < 120; ++w) {
    const std::size_t length = 1 + pick(3);
    std::string roman;
    std::string bare;
    std::string first_letters;
    std::string han;
    for (std::size_t s = 0; s < length; ++s) {
      const std::string& syllable = syllables[pick(syllables.size())];
      roman += (s > 0 ? "-" : "") + syllable + std::to_string(1 + pick(8));
      bare += syllable;
      first_letters += syllable[0];
      han += hanji[pick(hanji.size())];
    }
    testing::Word word(roman, pick(5) == 0 ? std::nullopt : std::optional<std::string>(han),
                       static_cast<std::uint16_t>(1000 + pick(6000)));
    word.sources = static_cast<std::uint16_t>(1u << pick(3));
    if (length > 1) word.keys = {"tl:" + bare, "tl-abbrev:" + first_letters};
    words.push_back(word);
    if (pick(4) == 0) words.push_back(word);  // the same word again, as from a second source
    toneless.push_back(bare);
    initials.push_back(first_letters);
  }
  std::vector<std::string> inventory;
  for (const auto& s : syllables) inventory.push_back("tl:" + s);
  const testing::FixtureLexicon lexicon(words, inventory);
  lexicon::continuous::ContinuousFetchCtx plain;
  plain.index = &lexicon.index();
  plain.reader = &lexicon.reader();
  lexicon::continuous::ContinuousFetchCtx filtered = plain;
  filtered.filter_mask = 0x0002;
  lexicon::continuous::ContinuousFetchCtx khinsiann = plain;
  khinsiann.khinsiann = true;
  const lexicon::continuous::ContinuousFetchCtx* contexts[] = {&plain, &filtered, &khinsiann};

  const auto fresh = [&](bool abbreviation, const std::string& key, const lexicon::continuous::ContinuousFetchCtx& ctx) {
    auto records = abbreviation ? continuous::abbreviation::abbreviation_records(key, ctx)
                                : lexicon::continuous::partial_prefix::partial_prefix_records(key, ctx);
    lexicon::continuous::candidate::dedupe_records(records, ctx.khinsiann);
    return records;
  };
  // Records and bounds: a few keys with records, a few more as ids, the rest forgotten.
  LookupMemo memo(4, 60, 12, 400);
  std::size_t records_seen = 0;
  for (int ask = 0; ask < 600; ++ask) {
    const bool abbreviation = pick(3) == 0;
    const std::size_t w = pick(toneless.size() < 12 ? toneless.size() : 12 + pick(toneless.size() - 12));
    std::string key;
    if (abbreviation) {
      key = "tl-abbrev:" + initials[w].substr(0, 1 + pick(initials[w].size()));
    } else {
      key = "tl:" + toneless[w].substr(0, 1 + pick(toneless[w].size()));
    }
    const auto& ctx = *contexts[pick(3)];
    const auto expected = fresh(abbreviation, key, ctx);
    const auto& got = abbreviation ? memo.abbreviation_records(key, ctx) : memo.partial_prefix_records(key, ctx);
    ASSERT_EQ(got.size(), expected.size()) << key << " ask " << ask;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].record, expected[i].record) << key << " ask " << ask << " record " << i;
      EXPECT_EQ(got[i].sources, expected[i].sources) << key << " ask " << ask << " record " << i;
    }
    records_seen += expected.size();
  }
  // The run went through every tier: answers with records, answers made from ids, and forgotten ones.
  EXPECT_GT(records_seen, 1000u);
  EXPECT_GT(memo.answers_from_ids(), 50u);
}

// The memo keeps syllable conversions from one look-up to the next: answers through them (records under a key
// and the custom entries a key takes) equal a fresh look-up's, key after key and after the memo forgets them
// past its bound.
TEST(LookupMemo, KeptSyllableConversionsAnswerAsFreshOnes) {
  const std::vector<testing::Word> words = {{"tai5", "臺"},        {"tai5-uan5", "臺灣"}, {"tai7", "代"},
                                            {"tsoo2-sian1", "祖先"}, {"to7-li2", "道理"},  {"kor3", "過"},
                                            {"kor3-khi3", "過去"},  {"ta1", "焦"},         {"tai5-pak4", "臺北"}};
  const testing::FixtureLexicon lexicon(words, {"tl:tai5", "tl:tai"});
  lexicon::continuous::ContinuousFetchCtx fresh;
  fresh.index = &lexicon.index();
  fresh.reader = &lexicon.reader();
  const std::vector<lexicon::CustomEntry> customs = {
      {"臺", "tai5"}, {std::nullopt, "tsoo2-sian1"}, {"過", "ㄍㄜ˪"}, {"道理", "tō-lí"}, {"代", "tāi"}};
  fresh.custom = customs;
  LookupMemo memo;
  const auto entries = [](const lexicon::continuous::ContinuousFetchCtx& ctx, const std::string& key,
                          std::uint8_t match_kind) {
    std::vector<std::string> out;
    for (const auto& c : lexicon::continuous::candidate::user_entries_for_key(ctx, 9, key, match_kind)) {
      out.push_back(c.text);
    }
    return out;
  };
  const auto ids = [](const lexicon::continuous::ContinuousFetchCtx& ctx, const std::string& key) {
    std::vector<std::uint32_t> out;
    for (const auto& a : lexicon::continuous::partial_prefix::partial_prefix_records(key, ctx)) {
      out.push_back(a.record.id);
    }
    return out;
  };
  const std::string keys[] = {"tps:ㄉ", "tps:ㄉㄞ", "tps:ㄉㄞˊ", "tps:ㄍㄛ", "tps:ㄍㄜ", "tps:ㄍㄜ˪ㄎ",
                              "tl:tai5", "tl:taiu", "tl:kor3k", "poj:to", "tps:ㄉㄞˊㄅ"};
  std::size_t found = 0;
  std::size_t entries_found = 0;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& key : keys) {
      lexicon::continuous::ContinuousFetchCtx kept = fresh;
      kept.lent_forms = &memo.syllable_forms();
      const auto expected = ids(fresh, key);
      EXPECT_EQ(ids(kept, key), expected) << key << " round " << round;
      found += expected.size();
      for (const std::uint8_t kind : {ranking::sort_key::kMatchExact, ranking::sort_key::kMatchPartial}) {
        const auto taken = entries(fresh, key, kind);
        EXPECT_EQ(entries(kept, key, kind), taken) << key << " round " << round;
        entries_found += taken.size();
      }
    }
    // Past the bound the memo forgets every kept syllable at its next lending.
    auto& kept_forms = memo.syllable_forms();
    for (std::size_t i = 0; kept_forms.size() <= LookupMemo::kKeptSyllables; ++i) {
      (void)kept_forms.token("ta" + std::to_string(i));
    }
    EXPECT_EQ(memo.syllable_forms().size(), 0u);
  }
  EXPECT_GT(found, 10u);
  EXPECT_GT(entries_found, 6u);
}

}  // namespace
}  // namespace palvo::composing
