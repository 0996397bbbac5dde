/*
 * Checks a search model whose look-up is a scripted function and whose answers come back through a
 * loop run by the test. Setting the query marks the model as searching, search sends the trimmed
 * text, and an answer counts only if that text is still the current one. Blocking a look-up on a
 * gate lets a test change the query in between.
 */
#include "shell/user_data_pages/dictionary_search_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "shell/user_data_pages/tests/fake_client.h"

namespace palvo::shell::user_data_pages {
namespace {

using platform::testing::ManualClock;
using platform::testing::ManualLoop;
using testing::runUntil;

DictionarySearchHit hit(const std::string& key) {
  DictionarySearchHit h;
  h.set_key(key);
  h.set_roman(key);
  return h;
}

// A look-up that answers "<query>:1" unless told otherwise, and can be held until the test releases it.
struct ScriptedLookUp {
  // Look-ups run on another thread, so the list of queries is shared under this lock. `answers` is
  // atomic because it is read outside the lock.
  std::mutex lock;
  std::vector<std::string> queries;
  std::atomic<bool> answers{true};
  std::map<std::string, std::shared_future<void>> gates;

  DictionarySearchModel::LookUp function() {
    // Captures `this`, so the object has to outlive the model that holds the function; the fixture
    // declares it first for that.
    return [this](const std::string& query, const desktop_shell::SettingsSnapshot&) -> std::optional<Hits> {
      std::shared_future<void> gate;
      {
        std::lock_guard guard(lock);
        queries.push_back(query);
        // Tests for the key first, because indexing alone would add an empty future for every
        // query.
        if (gates.contains(query)) gate = gates[query];
      }
      // Waits after the lock is released, or sent() would block as long as the look-up is held. A
      // query without a gate leaves the future invalid, and waiting on that is undefined.
      if (gate.valid()) gate.wait();
      if (!answers) return std::nullopt;
      return Hits{hit(query + ":1")};
    };
  }
  std::vector<std::string> sent() {
    std::lock_guard guard(lock);
    return queries;
  }
};

struct SearchModel : ::testing::Test {
  ManualClock clock;
  ManualLoop loop{clock};
  ScriptedLookUp lookUp;
  bool configured = true;
  // Reads `configured` on each call, so a test can switch it after the model is built.
  DictionarySearchModel model{loop, lookUp.function(), [this]() -> std::optional<desktop_shell::SettingsSnapshot> {
                                if (!configured) return std::nullopt;
                                return desktop_shell::SettingsSnapshot{};
                              }};

  void search() {
    bool finished = false;
    model.search([&] { finished = true; });
    ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& h : model.hits()) out.push_back(h.key());
    return out;
  }
};

TEST_F(SearchModel, ABlankQuerySendsNothingAndClearsTheHits) {
  model.setQuery("tai");
  search();
  EXPECT_EQ(keys(), std::vector<std::string>{"tai:1"});
  model.setQuery(" \n\t ");
  // Whitespace alone trims to nothing, so there is nothing to wait for even before search is
  // called.
  EXPECT_FALSE(model.isSearching());
  search();
  EXPECT_TRUE(model.hits().empty());
  EXPECT_EQ(lookUp.sent(), std::vector<std::string>{"tai"});
}

TEST_F(SearchModel, SurroundingSpacesAreTheSameSearchAndAnswersCountOnlyForTheTextOnScreen) {
  model.setQuery("  tai ");
  // Searching begins with the new query, not with the call to search.
  EXPECT_TRUE(model.isSearching());
  bool finished = false;
  model.search([&] { finished = true; });
  model.setQuery("tai ");  // still the same trimmed query when the answer arrives
  ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  EXPECT_EQ(lookUp.sent(), std::vector<std::string>{"tai"});
  EXPECT_EQ(keys(), std::vector<std::string>{"tai:1"});
  EXPECT_FALSE(model.isSearching());

  // A to B while A's look-up runs: A's answer is dropped and the earlier hits stay until B answers.
  std::promise<void> release;
  lookUp.gates["a"] = release.get_future().share();
  model.setQuery("a");
  finished = false;
  model.search([&] { finished = true; });
  // The query changes before the gate opens, so the answer for "a" is certain to be outdated when
  // it arrives.
  model.setQuery("b");
  release.set_value();
  ASSERT_TRUE(runUntil(loop, [&] { return finished; }));
  EXPECT_EQ(keys(), std::vector<std::string>{"tai:1"});
  // The done callback of "a" has run, yet "b" is unanswered, so the model must still count as
  // searching.
  EXPECT_TRUE(model.isSearching());
  search();
  EXPECT_EQ(keys(), std::vector<std::string>{"b:1"});
}

TEST_F(SearchModel, NoRuntimeOrNoAnswerEndsAnsweredWithoutHits) {
  configured = false;
  model.setQuery("tai");
  search();
  // Without settings the look-up is never called, and the query still ends as answered.
  EXPECT_TRUE(lookUp.sent().empty());
  EXPECT_TRUE(model.hits().empty());
  EXPECT_FALSE(model.isSearching());

  configured = true;
  lookUp.answers = false;
  model.setQuery("tai5");
  search();
  EXPECT_TRUE(model.hits().empty());
  EXPECT_FALSE(model.isSearching());
}

TEST_F(SearchModel, AnEqualAnswerChangesNothingObservers) {
  int changes = 0;
  model.setQuery("tai");
  search();
  // Installed after the first search, so only what follows is counted: the same hits again, then
  // the same text again.
  model.setObserver([&] { ++changes; });
  search();
  EXPECT_EQ(changes, 0);
  model.setQuery("tai");
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace palvo::shell::user_data_pages
