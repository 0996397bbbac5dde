/*
 * Runs dictionary look-ups on a thread of its own and applies their answers on the main loop.
 * search() takes the settings snapshot on the calling thread, queues the look-up, and the worker
 * posts the answer back. Query, hits and observer are touched only on the main side; the lock
 * guards just the queue and the stop flag.
 */
#include "shell/user_data_pages/dictionary_search_model.h"

#include <pthread.h>

#include "shell/app/desktop_core_bridge.h"
#include "shell/app/desktop_core_runtime.h"
#include "shell/user_data_pages/sheets.h"

namespace palvo::shell::user_data_pages {
namespace {
// Compares the hits by their serialized bytes, position by position, so the same hits in another
// order count as different.
bool sameHits(const Hits& a, const Hits& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].SerializeAsString() != b[i].SerializeAsString()) return false;
  return true;
}
}  // namespace

std::optional<Hits> DictionarySearch::hits(const std::string& query, const desktop_shell::SettingsSnapshot& settings) {
  desktop_shell::DesktopRequest request;
  request.mutable_dictionary_search()->set_query(query);
  const auto reply = DesktopCoreBridge::roundtrip(std::move(request), settings, "dictionarySearch",
                                                  desktop_shell::DesktopResponse::kDictionarySearch);
  if (!reply) return std::nullopt;
  const auto& found = reply->dictionary_search().hits();
  // A reply without hits gives an empty list, which is distinct from the none of a failed request.
  return Hits(found.begin(), found.end());
}

DictionarySearchModel::LookUp DictionarySearchModel::defaultLookUp() { return &DictionarySearch::hits; }

DictionarySearchModel::Settings DictionarySearchModel::defaultSettings() {
  return []() -> std::optional<desktop_shell::SettingsSnapshot> {
    // Looked up on each call, so a runtime configured after the model was built is still found.
    const auto runtime = DesktopCoreRuntime::configured();
    if (!runtime) return std::nullopt;
    return DesktopCoreRuntime::settingsSnapshot(runtime->settings, runtime->userDefaults);
  };
}

// thread_ is the last member declared, so the queue, lock and flag exist before the loop starts
// using them.
DictionarySearchModel::DictionarySearchModel(platform::Scheduler& mainLoop, LookUp lookUp, Settings settings)
    : mainLoop_(mainLoop), lookUp_(std::move(lookUp)), settings_(std::move(settings)), thread_([this] { lookUpLoop(); }) {}

DictionarySearchModel::~DictionarySearchModel() {
  {
    // Setting the flag under the lock keeps the worker from missing the wake-up between testing
    // its condition and going to sleep.
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DictionarySearchModel::lookUpLoop() {
  // Linux allows 15 characters plus the terminator for a thread name, and a longer one would be
  // refused.
  pthread_setname_np(pthread_self(), "DictionarySearc");
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [&] { return stopping_ || !lookUps_.empty(); });
      // Stopping counts only once the queue is empty: with two look-ups waiting, both run before
      // the thread ends.
      if (lookUps_.empty()) return;
      next = std::move(lookUps_.front());
      lookUps_.pop_front();
    }
    // Runs without the lock, so search() can queue more while a look-up blocks.
    next();
  }
}

void DictionarySearchModel::changed() {
  if (observer_) observer_();
}

void DictionarySearchModel::setQuery(const std::string& query) {
  if (query == query_) return;
  query_ = query;
  changed();
}

// After "cat" was answered, typing "cat " is not a new search, because only the trimmed text is
// compared.
bool DictionarySearchModel::isSearching() const {
  const std::string current = trimmed(query_);
  return !current.empty() && current != answeredQuery_;
}

// Notifies at most once per answer. Equal hits for a new query still notify, since isSearching()
// changes with answeredQuery_.
void DictionarySearchModel::apply(const std::string& query, Hits hits) {
  bool different = false;
  if (!sameHits(hits, hits_)) {
    hits_ = std::move(hits);
    different = true;
  }
  if (query != answeredQuery_) {
    answeredQuery_ = query;
    different = true;
  }
  if (different) changed();
}

void DictionarySearchModel::search(Done done) {
  const std::string query = trimmed(query_);
  auto finish = [done] {
    if (done) done();
  };
  // A blank query or missing settings clears the hits at once, and `done` runs before search
  // returns.
  if (query.empty()) {
    apply(query, {});
    return finish();
  }
  const auto snapshot = settings_();
  if (!snapshot) {
    apply(query, {});
    return finish();
  }
  {
    std::lock_guard guard(lock_);
    lookUps_.push_back([this, query, snapshot = *snapshot, alive = std::weak_ptr<char>(alive_), finish] {
      auto answer = lookUp_(query, snapshot);
      mainLoop_.post([this, query, answer = std::move(answer), alive, finish]() mutable {
        // The weak pointer expires with the model, so a late answer touches no member and does not
        // run `done`.
        if (!alive.lock()) return;
        // If "ca" was sent and "cat" is now typed, the answer for "ca" is dropped, though `done`
        // still runs. A failed look-up for the current query clears the hits.
        if (trimmed(query_) == query) apply(query, answer ? std::move(*answer) : Hits{});
        finish();
      });
    });
  }
  wake_.notify_one();
}

}  // namespace palvo::shell::user_data_pages
