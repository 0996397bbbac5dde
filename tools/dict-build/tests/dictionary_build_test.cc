/*
 * Runs whole builds into scratch folders and reads the results back through the engine's own
 * readers, so writer and reader are tested against each other. The sample lexicon serves for
 * properties that must hold for every record, for equal output and for verification. Small
 * lexicons written by the tests serve for exact counts, which can be worked out by hand from their
 * few lines. Records are looked up by reading and Han form because ids are assigned by the build.
 * The last tests cover source folders, error texts and the replacing of files.
 */
#include "tools/dict-build/dictionary_build.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "engine/phonetics/tps.h"
#include "tools/dict-build/artefact_check.h"
#include "tools/dict-build/artefact_files.h"
#include "tools/dict-build/importers.h"
#include "tools/dict-build/index_keys.h"
#include "tools/dict-build/tests/build_fixture.h"

namespace palvo::dict_build {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::OpenedArtefacts;
using testing::ScratchDir;

namespace fs = std::filesystem;

BuildReport build_or_fail(const BuildInputs& inputs, const fs::path& out) {
  // A helper that returns a value cannot use ASSERT, so a failed build is recorded and an empty
  // report returned; the caller goes on and may fail again on its zeros.
  auto report = build_dictionary(inputs, out);
  EXPECT_TRUE(report) << (report ? "" : report.error().text);
  return report ? *report : BuildReport{};
}

BuildInputs sample_inputs() {
  BuildInputs in;
  in.tsv_files.push_back(testing::sample_data("sample-lexicon.tsv"));
  in.corpus_han = testing::sample_data("sample-corpus-han.txt");
  in.corpus_tl = testing::sample_data("sample-corpus-tl.txt");
  in.attribution = testing::sample_data("SAMPLE-ATTRIBUTION.md");
  return in;
}

// Ids whose record has this reading and Han form.
std::vector<std::uint32_t> ids_of(const OpenedArtefacts& a, std::string_view roman, std::optional<std::string_view> han) {
  std::vector<std::uint32_t> ids;
  // Ids run from 1 up to and including record_count, so a loop from 0 would miss the last record.
  for (std::uint32_t id = 1; id <= a.dictionary->record_count(); ++id) {
    auto r = a.dictionary->record(id);
    // Passing no Han form finds only the records without one; it does not mean any form.
    if (r && r->roman == roman && r->hanji == han) ids.push_back(id);
  }
  return ids;
}

TEST(SampleLexiconBuild, EveryRecordIsFoundUnderEveryKeyOfTheKeySet) {
  ScratchDir out;
  const auto report = build_or_fail(sample_inputs(), out.path());
  // Each sample row has to be accepted. The list of skipped rows is the failure message, so it
  // names the offending row at once.
  EXPECT_EQ(report.skipped.total(), 0u) << skipped_rows_tsv(report.skipped);
  EXPECT_GT(report.records, 300u);
  EXPECT_GT(report.bigram_pairs, 50u);
  EXPECT_GT(report.association_keys, 50u);

  auto a = testing::open_artefacts(out.path());
  ASSERT_TRUE(a);
  ASSERT_EQ(a->dictionary->record_count(), report.records);
  EXPECT_EQ(a->index->entry_count(), report.index_keys);
  for (std::uint32_t id = 1; id <= a->dictionary->record_count(); ++id) {
    const auto record = a->dictionary->record(id);
    ASSERT_TRUE(record) << id;
    // The entry is rebuilt from what was read back, not from the input. A field damaged on the way
    // to disk therefore yields keys that the index does not hold.
    const LexiconEntry entry{record->roman, record->hanji, record->sources, record->subcollections, 0};
    const auto keys = record_index_keys(entry);
    // Every family has its keys; words of two or more syllables have abbreviations too.
    for (std::string_view ns : {"tl:", "poj:", "tps:"}) {
      EXPECT_THAT(keys, Contains(::testing::StartsWith(ns))) << record->roman;
    }
    // One-syllable records are left out because the test asserts nothing about their
    // abbreviations.
    if (record->syllable_count >= 2) {
      EXPECT_THAT(keys, Contains(::testing::StartsWith("tl-abbrev:")));
    }
    if (record->hanji) {
      EXPECT_THAT(keys, Contains("hanzi:" + *record->hanji));
    }
    // Contains, not equality, because one key can lead to several records: homophones share their
    // TL key.
    for (const auto& key : keys) EXPECT_THAT(a->index->lookup_exact(key), Contains(id)) << key;
  }
}

TEST(SampleLexiconBuild, RecordsKeysAndInventoryHoldWhatTheEngineTypes) {
  ScratchDir out;
  build_or_fail(sample_inputs(), out.path());
  auto a = testing::open_artefacts(out.path());
  ASSERT_TRUE(a);

  const auto main_form = ids_of(*a, "tâi-uân", "臺灣");
  const auto variant = ids_of(*a, "tâi-uân", "台灣");
  // Exactly one each: both forms share a reading, yet they must neither merge into one record nor
  // be stored twice.
  ASSERT_EQ(main_form.size(), 1u);
  ASSERT_EQ(variant.size(), 1u);
  const auto dev = source_bit(SourceCode::dev);
  EXPECT_EQ(a->dictionary->record(main_form[0])->sources, dev);
  EXPECT_EQ(a->dictionary->record(variant[0])->sources, dev | kVariantBit);
  EXPECT_EQ(a->dictionary->record(main_form[0])->syllable_count, 2);
  EXPECT_EQ(a->dictionary->record(main_form[0])->frequency, 500u + 1u);  // own weight plus one corpus use

  // Each key is a face of "tâi-uân". The abbreviations take the first letter of each syllable, so
  // TL "tai uan" gives "tu" and POJ "tai oan" gives "to". The TL key with tone digits has to find
  // both records, while each hanzi key is tied to its own spelling. The TPS key is computed with
  // the phonetics library so that the two cannot drift apart.
  const std::pair<std::string, std::uint32_t> lookups[] = {
      {"tl:tai5uan5", main_form[0]},  {"tl:taiuan", main_form[0]},    {"poj:tai5oan5", main_form[0]},
      {"poj:taioan", main_form[0]},   {"tl-abbrev:tu", main_form[0]}, {"poj-abbrev:to", main_form[0]},
      {"hanzi:臺灣", main_form[0]},   {"tl:tai5uan5", variant[0]},    {"hanzi:台灣", variant[0]},
      {"tps:" + phonetics::tps::tps_num_collecting("tâi-uân"), main_form[0]},
  };
  for (const auto& [key, id] : lookups) EXPECT_THAT(a->index->lookup_exact(key), Contains(id)) << key;
  EXPECT_TRUE(a->index->lookup_exact("tl:tai5uan").empty());  // a face with a tone missing is no key

  // A Han form mixing in a romanised syllable keeps it in TL; a written form equal to the reading is no Han form.
  EXPECT_EQ(ids_of(*a, "á-bô", "á無").size(), 1u);
  EXPECT_EQ(ids_of(*a, "oo-too-bai", std::nullopt).size(), 1u);

  // Higher frequency, lower cost.
  const auto gua = ids_of(*a, "guá", "我");
  const auto tshng = ids_of(*a, "tshn̂g", "床");
  ASSERT_EQ(gua.size(), 1u);
  ASSERT_EQ(tshng.size(), 1u);
  // Compares two costs and leaves their values open, so the cost formula may change as long as the
  // order holds.
  EXPECT_LT(a->dictionary->record(gua[0])->cost, a->dictionary->record(tshng[0])->cost);

  // The inventory must hold a syllable both with its tone and without it, in each of the three
  // spellings, as with "tsiann" and "tsiann2". The prefix keeps the families apart: TL has
  // "tsiann2" where POJ has "chiann2".
  for (const auto& [prefix, syllable] : std::initializer_list<std::pair<std::string_view, std::string>>{
           {"tl:", "tsiann"}, {"tl:", "tsiann2"}, {"tl:", "tsit8"}, {"poj:", "chiann2"}, {"poj:", "chiann"},
           {"poj:", "hoo5"}, {"tps:", phonetics::tps::tps_num_collecting("tâi")},
           {"tps:", phonetics::tps::tps_notone_collecting("tâi")}}) {
    EXPECT_TRUE(a->syllables->contains_prefixed(prefix, syllable)) << prefix << syllable;
  }
  EXPECT_FALSE(a->syllables->contains_prefixed("tl:", "xyz"));
  // Starts with letters that could begin a syllable, so a look-up that accepted a mere beginning
  // would be caught here.
  EXPECT_FALSE(a->syllables->contains_prefixed("tl:", "tsit2x"));
}

TEST(SampleLexiconBuild, VerificationReadsTheBuildBackAndNamesFaults) {
  ScratchDir out;
  const auto report = build_or_fail(sample_inputs(), out.path());
  EXPECT_TRUE(verify_artefacts(out.path(), report));

  auto other = report;
  // The files are intact and only the expected count is off by one, which shows that verification
  // compares them with the report and does not merely open them.
  other.index_keys += 1;
  auto checked = verify_artefacts(out.path(), other);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text, "verify: the artefacts' counts differ from the build's");

  auto bin = testing::file_bytes(out.path() / kDictionaryBin);
  // Ten bytes is less than the 16 that the error text names, so the reader has to refuse the file
  // before it can read beyond its end. The unchanged report is passed again, so the damaged file
  // is the only cause of failure.
  bin.resize(10);
  ASSERT_TRUE(write_file_atomically(out.path() / kDictionaryBin, bin));
  checked = verify_artefacts(out.path(), report);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text, "verify: invalid binary format: dictionary.bin: file too small (10 < 16)");
}

TEST(SampleLexiconBuild, SameInputSameBytes) {
  ScratchDir first, second;
  build_or_fail(sample_inputs(), first.path());
  build_or_fail(sample_inputs(), second.path());
  for (std::string_view name :
       {kDictionaryFst, kDictionaryBin, kAssociationBin, kSyllablesFst, kEvaluationFile, kAttributionFile}) {
    const auto a = testing::file_bytes(first.path() / name);
    // file_bytes gives an empty vector for a missing file, so without this check two builds that
    // both failed to write it would count as equal.
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, testing::file_bytes(second.path() / name)) << name;
  }
}

// A small lexicon with a corpus: frequencies, bigrams, associations and the held-out lines.
TEST(CorpusBuild, CountsBecomeFrequenciesBigramsAndAssociations) {
  ScratchDir dir;
  const auto tsv = dir.write("words.tsv",
                             "gua2\t我\ttaihoa\n"
                             "tsiah8\t食\tipalvo\n"
                             "png7\t飯\tstti\n"
                             "mi7\t麵\tstti\n");
  std::string han, tl;
  for (int i = 1; i <= 100; ++i) {
    // Has to come before the test for multiples of 4, because 100 is both. These two lines are the
    // held-out ones, which leaves 25 - 1 = 24 lines for the second branch and 100 - 2 - 24 = 74
    // for the third.
    if (i % 50 == 0) {
      han += "我 食 麵\n";
      tl += "gua2 tsiah8 mi7\n";
    } else if (i % 4 == 0) {
      han += "我 食 麵 。\n";
      tl += "gua2 tsiah8 mi7 。\n";
    } else {
      han += "我 食 飯 ， 食\n";
      tl += "gua2 tsiah8 png7 ， tsiah8\n";
    }
  }
  BuildInputs in;
  in.tsv_files.push_back(tsv);
  in.corpus_han = dir.write("han.txt", han);
  in.corpus_tl = dir.write("tl.txt", tl);
  const auto out = dir.path() / "out";
  const auto report = build_or_fail(in, out);
  EXPECT_EQ(report.held_out_lines, 2u);
  // 98 counted lines: 24 with three words, 74 with four.
  EXPECT_EQ(report.corpus_tokens, 24u * 3 + 74u * 4);

  auto a = testing::open_artefacts(out);
  ASSERT_TRUE(a);
  const auto gua = ids_of(*a, "guá", "我")[0];
  const auto tsiah = ids_of(*a, "tsia̍h", "食")[0];
  const auto png = ids_of(*a, "pn̄g", "飯")[0];
  const auto mi = ids_of(*a, "mī", "麵")[0];
  EXPECT_EQ(a->dictionary->record(gua)->frequency, 98u);
  // 食 occurs once in each of the 24 lines and twice in each of the 74, where it also stands after
  // the comma: 24 + 148 = 172.
  EXPECT_EQ(a->dictionary->record(tsiah)->frequency, 24u + 74u * 2);

  const auto head = a->dictionary->bigram_head(tsiah);
  ASSERT_TRUE(head);
  EXPECT_EQ(a->dictionary->pair_count(*head, png), 74u);
  EXPECT_EQ(a->dictionary->pair_count(*head, mi), 24u);
  EXPECT_EQ(a->dictionary->pair_count(*head, tsiah), 0u);  // the comma breaks the pair
  EXPECT_FALSE(a->dictionary->bigram_head(mi));             // nothing ever follows 麵

  // The key joins Han form and reading with the byte 1. The escape ends at the t because that is
  // no hexadecimal digit; a reading starting with a to f would be swallowed by it and would need a
  // split literal.
  const auto full = a->associations->lookup("食\x01tsia̍h", 10, 0, true);
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0].next_word, "飯");
  EXPECT_EQ(full[0].next_tl, "pn̄g");
  EXPECT_EQ(full[0].weight, 74u);
  EXPECT_EQ(full[0].source_mask, source_bit(SourceCode::stti));
  // The Han form alone gives the same list, since 食 has only one reading in this lexicon.
  EXPECT_EQ(a->associations->lookup("食", 10, 0, true), full);
  // Source masks filter: 食 is only followed by stti words.
  EXPECT_TRUE(a->associations->lookup("食\x01tsia̍h", 10, source_bit(SourceCode::taihoa), false).empty());
  // The mask is matched against the word that follows, not the one looked up: 我 comes from taihoa,
  // yet the ipalvo mask finds its follower 食.
  EXPECT_EQ(a->associations->lookup("我\x01guá", 10, source_bit(SourceCode::ipalvo), false).size(), 1u);

  const auto evaluation = testing::file_bytes(out / kEvaluationFile);
  const std::string text(evaluation.begin(), evaluation.end());
  // Held-out lines are written as Han, a tab, TL and a newline, with the TL still in its numbered
  // spelling and not in canonical form.
  EXPECT_THAT(text, HasSubstr("我 食 麵\tgua2 tsiah8 mi7\n"));
}

TEST(CorpusBuild, CorpusWordsBecomeRecordsOnlyWhenAsked) {
  ScratchDir dir;
  BuildInputs in;
  in.tsv_files.push_back(dir.write("words.tsv", "gua2\t我\ttaihoa\n"));
  in.corpus_han = dir.write("han.txt", "我 的 冊\n我 的\n的\n");
  in.corpus_tl = dir.write("tl.txt", "gua2 e5 tsheh4\ngua2 e5\ne5\n");
  auto report = build_or_fail(in, dir.path() / "plain");
  // 的 and 冊 occur in the corpus but not in the word list, so without a corpus word source they get
  // no record.
  EXPECT_EQ(report.records, 1u);

  in.corpus_word_source = SourceCode::dev;
  report = build_or_fail(in, dir.path() / "every");
  EXPECT_EQ(report.records, 3u);  // 的 seen three times and 冊 once: every corpus word by default
  EXPECT_EQ(report.corpus_word_records, 2u);

  in.corpus_word_min_count = 2;
  // Each build has its own folder, so what is opened below can only come from this one.
  report = build_or_fail(in, dir.path() / "with");
  EXPECT_EQ(report.records, 2u);  // 冊, seen once, is below the minimum
  EXPECT_EQ(report.corpus_word_records, 1u);
  EXPECT_THAT(report.statistics_line(), HasSubstr("records=2 (from corpus 1) "));
  auto a = testing::open_artefacts(dir.path() / "with");
  ASSERT_TRUE(a);
  const auto e = ids_of(*a, "ê", "的");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(a->dictionary->record(e[0])->sources, source_bit(SourceCode::dev));
  EXPECT_EQ(a->dictionary->record(e[0])->frequency, 3u);
  const auto gua = ids_of(*a, "guá", "我")[0];
  // Only the first two lines put 的 after 我; the third holds 的 alone and adds to its frequency but
  // to no pair. The head is dereferenced unchecked, which relies on 我 having a follower.
  EXPECT_EQ(a->dictionary->pair_count(*a->dictionary->bigram_head(gua), e[0]), 2u);
}

// Words of multi-word rows and word pairs of the corpus become records; a romanised row below its Han spelling.
TEST(CorpusBuild, PhraseWordsAndCorpusPairsBecomeRecords) {
  ScratchDir dir;
  BuildInputs in;
  // The spaces in the first reading mark three words of 1, 2 and 1 syllables, which divide the
  // four characters of 我咧欲走 into 我, 咧欲 and 走. The second row has an empty Han column, so "teh-beh"
  // ends up both as a listed romanised record and as a Han record taken from the phrase.
  in.tsv_files.push_back(dir.write("words.tsv",
                                   "gua2 teh4-beh4 tsau2\t我咧欲走\tipalvo\n"
                                   "teh4-beh4\t\ttaihoa\n"
                                   "gua2\t我\ttaihoa\n"
                                   "e5\t的\ttaihoa\n"));
  in.corpus_han = dir.write("han.txt", "我 的\n我 的\n的 我\n");
  in.corpus_tl = dir.write("tl.txt", "gua2 e5\ngua2 e5\ne5 gua2\n");
  in.pair_min_count = 2;
  auto report = build_or_fail(in, dir.path() / "with");
  // 咧欲 and 走 out of the row (我 is listed already), 我的 seen twice; 的我 once is too rare.
  EXPECT_EQ(report.phrase_word_records, 2u);
  EXPECT_EQ(report.pair_records, 1u);
  EXPECT_THAT(report.statistics_line(), HasSubstr("(word pairs 1) (phrase words 2) "));
  auto a = testing::open_artefacts(dir.path() / "with");
  ASSERT_TRUE(a);
  const auto han = ids_of(*a, "teh-beh", "咧欲");
  const auto romanised = ids_of(*a, "teh-beh", std::nullopt);
  ASSERT_EQ(han.size(), 1u);
  ASSERT_EQ(romanised.size(), 1u);
  EXPECT_EQ(a->dictionary->record(han[0])->sources, source_bit(SourceCode::dev));
  // The Han spelling must cost less although only the romanised one is listed in its own right.
  EXPECT_LT(a->dictionary->record(han[0])->cost, a->dictionary->record(romanised[0])->cost);
  EXPECT_EQ(ids_of(*a, "guá-ê", "我的").size(), 1u);
  EXPECT_TRUE(ids_of(*a, "ê-guá", "的我").empty());

  in.phrase_word_records = false;
  in.pair_min_count = 0;
  report = build_or_fail(in, dir.path() / "without");
  // Both counts are unsigned, so a sum of 0 means that each is 0.
  EXPECT_EQ(report.phrase_word_records + report.pair_records, 0u);
  a = testing::open_artefacts(dir.path() / "without");
  ASSERT_TRUE(a);
  EXPECT_TRUE(ids_of(*a, "teh-beh", "咧欲").empty());
  EXPECT_TRUE(ids_of(*a, "guá-ê", "我的").empty());
}

TEST(LexiconFolderBuild, MissingOrBrokenSourcesFailWithAClearText) {
  ScratchDir dir;
  BuildInputs in;
  in.lexicon_dir = dir.path();
  // The folder exists but is empty, so the error has to name the first file that could not be
  // found.
  auto r = build_dictionary(in, dir.path() / "out");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().text, HasSubstr("palvotv.csv"));
  // A failed build must not leave a dictionary behind that a later step could take for a finished
  // one.
  EXPECT_FALSE(fs::exists(dir.path() / "out" / kDictionaryBin));

  dir.write("palvotv.csv", "id,漢字,KPL,POJ,對應華語,標籤,例句漢羅,例句KPL\n1,\"open\n");
  r = build_dictionary(in, dir.path() / "out");
  ASSERT_FALSE(r);
  // The file name is put in front of the parser's own message, which knows only the line.
  EXPECT_THAT(r.error().text, HasSubstr("palvotv.csv: line 2: quoted field opened on line 2 is never closed"));

  // Inputs that name no source at all are an error too, not an empty dictionary.
  EXPECT_FALSE(build_dictionary(BuildInputs{}, dir.path() / "out"));
}

// The five dictionaries in their own formats, unreadable rows among them, and the README's attribution.
TEST(LexiconFolderBuild, ImportsEverySourceAndCountsUnreadableRows) {
  ScratchDir dir;
  dir.write("palvotv.csv", "id,漢字,KPL,POJ,對應華語,標籤,例句漢羅,例句KPL\n3,矽砂,si̍k-sua,se̍k-soa,矽砂,科技,,\n");
  dir.write("ipalvo.csv",
            "\xEF\xBB\xBF\"DictWordID\",\"PojUnicode\",\"PojInput\",\"KipUnicode\",\"KipInput\",\"HanLoTaibunPoj\","
            "\"HanLoTaibunKip\",\"HoaBun\",\"DataProvidedBy\"\n"
            "\"1\",\"\",\"\",\"\",\"sian7-neh\",\"\",\"𤺪呢\",\"\",\"\"\n"
            "\"2\",\"\",\"\",\"\",\"it put tsok,ji7 put hiu\",\"\",\"一不作,二不休\",\"\",\"\"\n");
  dir.write("sitbut.csv",
            "\"DictWordID\",\"PojUnicode\",\"PojInput\",\"KipUnicode\",\"KipInput\",\"HanLoTaibunPoj\",\"PageNumber\"\n"
            "\"1\",\"\",\"\",\"\",\"Gia5-kang-tshau2\",\"蜈蚣草\",\"2\"\n");
  dir.write("taihoa.csv",
            "ID,台語羅馬字,台語羅馬字2,台語漢字,華語對譯,英文,freq,pos_h\n"
            "1,a2-bo5,,a2無,;不然;,,5447,\n"
            "12,a-bo2,a-bu2,阿母,;母親;,mother,1884,Na\n");
  dir.write("stti.csv", "編號,中文,分類,臺灣台語詞彙(漢字),KPL\n100006,AB邊,數學,AB邊,AB-pinn\n");
  dir.write("corpus/news-han.txt", "阿母 食 飯\n");
  // "a1-bo2" becomes "a-bó", since tone 1 carries no mark, and so meets the listed 阿母. The corpus
  // paths are not set in the inputs: the build finds these files in the lexicon folder, and the
  // frequency of 1 checked below depends on that.
  dir.write("corpus/news-tl.txt", "a1-bo2 tsiah8 png7\n");
  dir.write("README.md", "# Sources\n\n## Attribution (ships)\n- someone, CC BY 4.0.\n\n## Other\nx\n");
  BuildInputs in;
  in.lexicon_dir = dir.path();
  in.character_min_weight = 2;
  const auto report = build_or_fail(in, dir.path() / "out");
  // 1 + 2 + 1 + 2 + 1 rows over the five files. Two are skipped, for the comma inside a reading
  // and for "AB-pinn", which leaves five. The second reading of 阿母 adds a variant and the
  // characters add two more, making eight records.
  EXPECT_EQ(report.rows, 7u);
  // 矽砂 𤺪呢 蜈蚣草 á無 阿母 and its variant, and 阿 a and 母 bó read out of 阿母 (listed and in the corpus).
  EXPECT_EQ(report.records, 8u);
  EXPECT_EQ(report.character_records, 2u);
  EXPECT_EQ(report.skipped[SkipCause::unreadable_reading], 2u);
  EXPECT_EQ(report.skipped.total(), 2u);
  EXPECT_THAT(report.statistics_line(), HasSubstr("records=8 (characters 2) "));
  EXPECT_THAT(report.statistics_line(), HasSubstr("skipped=2 [unreadable_reading=2]"));
  EXPECT_THAT(skipped_rows_tsv(report.skipped), HasSubstr("stti.csv\t2\tunreadable_reading\tAB-pinn / AB邊\n"));

  auto a = testing::open_artefacts(dir.path() / "out");
  ASSERT_TRUE(a);
  const auto amu = ids_of(*a, "a-bó", "阿母");
  ASSERT_EQ(amu.size(), 1u);
  EXPECT_EQ(a->dictionary->record(amu[0])->sources, source_bit(SourceCode::taihoa));
  EXPECT_EQ(a->dictionary->record(amu[0])->frequency, 1u);
  const auto abu = ids_of(*a, "a-bú", "阿母");
  ASSERT_EQ(abu.size(), 1u);
  // The second romanisation column becomes a record of its own with the variant bit, not another
  // reading on the main record.
  EXPECT_EQ(a->dictionary->record(abu[0])->sources, source_bit(SourceCode::taihoa) | kVariantBit);

  const auto attribution = testing::file_bytes(dir.path() / "out" / kAttributionFile);
  // The copied section runs from its heading up to the next one, including the blank line before
  // it; the title and the other section stay out.
  EXPECT_EQ(std::string(attribution.begin(), attribution.end()), "## Attribution (ships)\n- someone, CC BY 4.0.\n\n");
}

TEST(AtomicWrite, ReplacesWithoutDisturbingAMappedReader) {
  ScratchDir dir;
  const auto path = dir.path() / "x.bin";
  ASSERT_TRUE(write_file_atomically(path, std::string_view("old contents")));
  auto mapped = lexicon::MappedFile::open_readonly(path.string());
  ASSERT_TRUE(mapped);
  ASSERT_TRUE(write_file_atomically(path, std::string_view("new")));
  // The mapping was made before the second write. Writing into the existing file would have
  // changed or cut short the bytes under this reader, so the new contents must arrive as a new
  // file under the old name.
  const auto old_bytes = mapped->bytes();
  EXPECT_EQ(std::string(old_bytes.begin(), old_bytes.end()), "old contents");
  EXPECT_EQ(testing::file_bytes(path), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary left behind

  // A missing folder is reported as a failure and not created on the way.
  EXPECT_FALSE(write_file_atomically(dir.path() / "missing" / "y.bin", std::string_view("z")));
  EXPECT_FALSE(read_file(dir.path()));  // a folder is no file
}

}  // namespace
}  // namespace palvo::dict_build
