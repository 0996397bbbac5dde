// First-key setup through the byte entry: the artefact checks, the install, the user data opened in the
// background, and a second prepare that sends nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/ffi/answer.h"
#include "desktop/ffi/routes.h"
#include "desktop/ffi/runtime.h"
#include "desktop/ffi/tests/desktop_fixture.h"
#include "engine/common/tests/log_capture.h"
#include "user_data.pb.h"

namespace palvo_macos_ffi::testing {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;
using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The user data is never really opened here: the engine's answer is scripted, so no store is left open behind
// a removed folder.
struct Prepared {  // one configured server over its own dictionaries folder
  // The files are in place before any request is sent. The script answers user-data requests only;
  // an install falls through to the real dispatcher, and the record counts in the tests come from
  // actually reading these files.
  Prepared() {
    write_small_lexicon(dictionaries.path());
    engine->script = [](const palvo::engine::Request& request) -> std::optional<palvo::engine::Response> {
      if (!request.has_user_data()) return std::nullopt;
      palvo::engine::Response answer;
      answer.mutable_user_data()->mutable_opened();
      return answer;
    };
  }

  // Expects an OK reply to each request, so the tests that report missing statistics also show
  // that prepare itself does not fail.
  DesktopResponse send(const DesktopRequest& request) {
    const std::string bytes = request.SerializeAsString();
    const auto out = answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), shell);
    DesktopResponse response;
    EXPECT_TRUE(response.ParseFromArray(out.data(), static_cast<int>(out.size())));
    EXPECT_EQ(response.error(), palvo::engine::OK);
    return response;
  }
  // Joined with a plain slash because the tests compare the result, character for character, with
  // the paths in the install request and the log.
  std::string artefact(std::string_view name) const { return dictionaries.path() + "/" + std::string(name); }

  // Declared first and so destroyed last: the folder is still there while the shell and the engine
  // are taken down.
  TempDir dictionaries;
  // Nothing creates this folder. With the open scripted, the path only has to arrive unchanged in
  // the request.
  std::string data = "/nonexistent/palvo-data";
  std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
  runtime::Shell shell{runtime::routes(), std::make_shared<palvo_desktop_core::EngineBridge>(*engine)};
};

// Each test gets its own server and folder this way. Prepared stays a separate struct so that a
// test can also build further servers of its own, one for each case.
class Prepare : public ::testing::Test, protected Prepared {};

// Follows two prepares on one server. The first sends exactly two requests, the install before the
// user data; the second sends none and has to return the same bytes, so the statistics are kept
// from the first.
TEST_F(Prepare, InstallsAndOpensOnceAndKeepsTheStatistics) {
  ASSERT_EQ(send(configure(data, dictionaries.path())).error(), palvo::engine::OK);
  Capture logs;
  const DesktopResponse first = send(prepare());
  EXPECT_THAT(engine->methods(), ElementsAre("lexicon.install", "user_data.open"));
  ASSERT_TRUE(first.prepare().has_lexicon());
  EXPECT_EQ(first.prepare().lexicon().dictionary_record_count(), 3u);
  EXPECT_GT(first.prepare().lexicon().prefix_index_entry_count(), 0u);

  // These references point into the recorded requests and end with the clear further down, so all
  // checks on them come before it.
  const auto& install = engine->requests[0].lexicon().install();
  EXPECT_EQ(install.trie_path(), artefact("dictionary.fst"));
  EXPECT_EQ(install.dictionary_bin_path(), artefact("dictionary.bin"));
  EXPECT_EQ(install.association_bin_path(), artefact("association.bin"));
  EXPECT_EQ(install.syllable_inventory_path(), artefact("syllables.fst"));
  EXPECT_EQ(install.dictionary_version(), 3u);
  EXPECT_FALSE(engine->requests[0].has_config_snapshot());
  EXPECT_EQ(engine->requests[0].generation(), 0u);
  const auto& open = engine->requests[1].user_data().open();
  EXPECT_EQ(open.directory(), data);
  EXPECT_EQ(open.association_path(), "");
  EXPECT_EQ(open.journal(), palvo::engine::USER_DATA_JOURNAL_DELETE);
  EXPECT_TRUE(open.in_background());
  EXPECT_THAT(logs.records(),
              Contains(Record{Level::Info, "palvo_desktop_core::runtime",
                              "lexicon.installed records=3 prefix_entries=" +
                                  std::to_string(first.prepare().lexicon().prefix_index_entry_count()) +
                                  " version=3"}));

  engine->requests.clear();
  const DesktopResponse second = send(prepare());
  EXPECT_THAT(engine->requests, IsEmpty()) << "a second prepare sends nothing";
  EXPECT_EQ(second.SerializeAsString(), first.SerializeAsString());
}

// The artefacts are checked before the engine is asked: one bad file is enough to keep the install
// from being sent, and the user data is opened all the same. An empty file and a directory under
// the right name count as bad, just as a missing file does.
TEST_F(Prepare, ABadArtefactInstallsNothingButTheUserDataStillOpens) {
  struct Case {
    std::string name;
    // Gets the whole server so that it can find the files by name, and runs before configure and
    // prepare, which then meet the damage already done.
    std::function<void(Prepared&)> damage;
    std::string named;
  };
  const Case cases[] = {
      {"empty records", [](Prepared& p) { std::ofstream(p.artefact("dictionary.bin"), std::ios::trunc); },
       "dictionary.bin"},
      {"two missing", [](Prepared& p) {
         // Two files go, but the log names only dictionary.fst, so the message reports the first
         // bad artefact and not a list.
         std::filesystem::remove(p.artefact("dictionary.fst"));
         std::filesystem::remove(p.artefact("syllables.fst"));
       }, "dictionary.fst"},
      {"a directory", [](Prepared& p) {
         std::filesystem::remove(p.artefact("association.bin"));
         std::filesystem::create_directory(p.artefact("association.bin"));
       }, "association.bin"},
  };
  for (const Case& c : cases) {
    // Separate from the server the test class already holds; each case needs an undamaged folder
    // to start from.
    Prepared fresh;
    c.damage(fresh);
    ASSERT_EQ(fresh.send(configure(fresh.data, fresh.dictionaries.path())).error(), palvo::engine::OK);
    Capture logs;
    const DesktopResponse prepared = fresh.send(prepare());
    EXPECT_FALSE(prepared.prepare().has_lexicon()) << c.name;
    EXPECT_THAT(fresh.engine->methods(), ElementsAre("user_data.open")) << c.name;
    EXPECT_THAT(logs.records(),
                Contains(Record{Level::Error, "palvo_desktop_core::runtime",
                                "lexicon.not_installed directory=" + fresh.dictionaries.path() +
                                    " error=dictionary artefact missing or empty: " + fresh.artefact(c.named)}))
        << c.name;
    // That message belongs to an install the engine answered without a result. Here the engine was
    // not asked, so it must not appear.
    EXPECT_THAT(logs.records(), Not(Contains(Record{Level::Error, "palvo_desktop_core::runtime",
                                                    "lexicon.install_returned_nothing"})))
        << c.name;
  }
}

// User data needs a configured directory. Without one, prepare leaves that step out, and the
// lexicon is installed as usual.
TEST_F(Prepare, WithoutADataDirectoryNothingIsOpened) {
  ASSERT_EQ(send(configure(std::nullopt, dictionaries.path())).error(), palvo::engine::OK);
  EXPECT_TRUE(send(prepare()).prepare().has_lexicon());
  EXPECT_THAT(engine->methods(), ElementsAre("lexicon.install"));
}

// Replaces the script so that the install gets a search result and the user data a payload with
// nothing in it. Each gives its own error record, and the reply has no statistics.
TEST_F(Prepare, AnAnswerWithoutStatisticsLeavesNoneAndIsNotRetried) {
  engine->script = [](const palvo::engine::Request& request) -> std::optional<palvo::engine::Response> {
    palvo::engine::Response answer;
    if (request.has_lexicon()) answer.mutable_lexicon()->mutable_dictionary_search_result();
    if (request.has_user_data()) answer.mutable_user_data();  // no result
    return answer;
  };
  ASSERT_EQ(send(configure(data, dictionaries.path())).error(), palvo::engine::OK);
  Capture logs;
  EXPECT_FALSE(send(prepare()).prepare().has_lexicon());
  EXPECT_THAT(logs.records(), Contains(Record{Level::Error, "palvo_desktop_core::engine::bridge",
                                              "[lexiconInstall] response carried no install result"}));
  EXPECT_THAT(logs.records(), Contains(Record{Level::Error, "palvo_desktop_core::runtime",
                                              "lexicon.install_returned_nothing"}));
  EXPECT_THAT(logs.records(), Contains(Record{Level::Error, "palvo_desktop_core::engine::bridge",
                                              "[userDataOpen] response carried no user-data result"}));
  // A prepare that failed still counts as done: the second one sends nothing and again reports no
  // statistics.
  engine->requests.clear();
  EXPECT_FALSE(send(prepare()).prepare().has_lexicon());
  EXPECT_THAT(engine->requests, IsEmpty());
}

}  // namespace
}  // namespace palvo_macos_ffi::testing
