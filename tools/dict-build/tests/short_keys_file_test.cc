#include "tools/dict-build/short_keys_file.h"

#include <gtest/gtest.h>

#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/short_keys.h"
#include "tools/dict-build/dictionary_build.h"
#include "tools/dict-build/tests/build_fixture.h"

namespace palvo::dict_build {
namespace {

namespace fs = std::filesystem;

// A build leaves its short-key table beside the four artefacts, and install takes it up; a table written for an
// earlier build is not taken up beside a later one.
TEST(ShortKeysFile, BuildWritesATableInstallTakesUp) {
  testing::ScratchDir out;
  BuildInputs in;
  in.tsv_files.push_back(testing::sample_data("sample-lexicon.tsv"));
  ASSERT_TRUE(build_dictionary(in, out.path()));
  ASSERT_TRUE(fs::exists(out.path() / lexicon::short_keys::kFileName));

  const auto load = [&] {
    auto paths = lexicon::handle::LexiconPaths::validate(
        (out.path() / kDictionaryFst).string(), (out.path() / kDictionaryBin).string(),
        (out.path() / kAssociationBin).string(), (out.path() / kSyllablesFst).string());
    EXPECT_TRUE(paths);
    auto state = lexicon::handle::load(*paths, 1);
    EXPECT_TRUE(state);
    return std::move(*state);
  };
  const auto built = load();
  ASSERT_TRUE(built->short_keys);
  EXPECT_GT(built->short_keys->entry_count(), 0u);

  // Another build in the same folder without its table: the old table stays on disk and goes unused.
  const fs::path kept = out.path() / "kept.bin";
  fs::rename(out.path() / lexicon::short_keys::kFileName, kept);
  in.tsv_files.push_back(testing::sample_data("sample-lexicon.tsv"));
  in.corpus_han = testing::sample_data("sample-corpus-han.txt");
  in.corpus_tl = testing::sample_data("sample-corpus-tl.txt");
  ASSERT_TRUE(build_dictionary(in, out.path()));
  fs::rename(kept, out.path() / lexicon::short_keys::kFileName);
  EXPECT_FALSE(load()->short_keys);
  ASSERT_TRUE(write_short_keys_file(out.path()));
  EXPECT_TRUE(load()->short_keys);
}

}  // namespace
}  // namespace palvo::dict_build
