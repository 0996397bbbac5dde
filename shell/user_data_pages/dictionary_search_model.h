// The state behind the dictionary search panel: the typed query, the hits of the last answered query, and one
// search through the shell protocol that keeps its answer only while its query is still the one on screen.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_shell.pb.h"
#include "shell/platform/scheduler.h"

namespace palvo::shell::user_data_pages {

using DictionarySearchHit = desktop_shell::DictionarySearchHit;
using Hits = std::vector<DictionarySearchHit>;

struct DictionarySearch {
  // One dictionary_search request to the core under the snapshot; none when the crossing fails, the core answers
  // with an error or with another reply. Blocks while the core works.
  static std::optional<Hits> hits(const std::string& query, const desktop_shell::SettingsSnapshot& settings);
};

class DictionarySearchModel {
 public:
  // Called on the look-up thread.
  using LookUp = std::function<std::optional<Hits>(const std::string&, const desktop_shell::SettingsSnapshot&)>;
  // Called on the main thread; none while no core runtime is configured.
  using Settings = std::function<std::optional<desktop_shell::SettingsSnapshot>()>;
  using Done = std::function<void()>;

  // The defaults: DictionarySearch::hits, and the configured runtime's snapshot of the standard preferences.
  static LookUp defaultLookUp();
  static Settings defaultSettings();

  DictionarySearchModel(platform::Scheduler& mainLoop, LookUp lookUp = defaultLookUp(),
                        Settings settings = defaultSettings());
  // Look-ups already handed over run to their end; their answers are dropped.
  ~DictionarySearchModel();
  DictionarySearchModel(const DictionarySearchModel&) = delete;
  DictionarySearchModel& operator=(const DictionarySearchModel&) = delete;

  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  const std::string& query() const { return query_; }
  void setQuery(const std::string& query);
  const Hits& hits() const { return hits_; }
  // A query that is not blank and has not been answered yet.
  bool isSearching() const;

  // Searches the trimmed query; `done` runs once its answer has been applied or dropped.
  void search(Done done = {});

 private:
  void apply(const std::string& query, Hits hits);
  void changed();
  void lookUpLoop();

  platform::Scheduler& mainLoop_;
  LookUp lookUp_;
  Settings settings_;
  std::string query_;
  Hits hits_;
  std::string answeredQuery_;
  std::function<void()> observer_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();

  // The look-up thread: the core call never runs on the main thread.
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> lookUps_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace palvo::shell::user_data_pages
