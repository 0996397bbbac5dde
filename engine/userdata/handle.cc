/*
 * Opens four databases for one set of paths and brings them to a usable state in two stages. The
 * first stage, under the mutex, turns an accepted request into a shared record and starts the
 * stores opening; the second runs outside the mutex through the record's guard, on the caller's
 * thread or on a started one. Stores and setups are held by shared pointers, so the second stage
 * does not depend on the handle object. A store that fails to open is logged and left closed while
 * the others carry on.
 */
#include "engine/userdata/handle.h"

#include "engine/common/log.h"
#include "engine/userdata/paths.h"

namespace palvo::userdata::handle {

namespace {

constexpr std::string_view kCategory = "userdata::handle";
constexpr std::string_view kOpeningThreadName = "palvo-user-data-open";
constexpr std::string_view kOtherPaths = "user data is already open at other paths or with another journal";

bool same_paths(const UserDataPaths& a, const UserDataPaths& b) {
  return paths::same_path(a.frequency, b.frequency) && paths::same_path(a.association, b.association) &&
         paths::same_path(a.custom_dictionary, b.custom_dictionary) &&
         paths::same_path(a.learned_phrases, b.learned_phrases);
}

void report_closed_store(const database::UserDataDatabase& db) {
  if (db.ready()) return;
  const auto failure = db.open_failure();
  log::warn(kCategory, "user_data.store_closed name={} error={}", db.name(),
             failure ? *failure : std::string("the store did not open"));
}

}  // namespace

void finish_open(const UserDataStores& stores, const StoreSetups& setups) {
  // All four are asked to open before the loop below waits for the first, so a slow store does not
  // delay the start of the others.
  stores.frequency->open();
  stores.association->open();
  stores.custom_dictionary->open();
  stores.learned_phrases->open();
  for (database::UserDataDatabase* db : {stores.frequency.get(), stores.association.get(),
                                          stores.learned_phrases.get(), stores.custom_dictionary.get()}) {
    db->open();
    // Without this wait the ready() checks below could look at a store whose open job is still
    // queued and take it for closed.
    db->wait_for_queued_writes();
  }
  // Only this store's readiness is tested although the hook receives all four, so a hook must
  // allow for the other three being closed.
  if (stores.custom_dictionary->ready() && setups.finish_takeover) setups.finish_takeover(stores);
  // After the adoption, which may still fill the custom dictionary.
  load_views(stores, setups);
  for (const auto& db : {stores.frequency, stores.association, stores.custom_dictionary, stores.learned_phrases}) {
    report_closed_store(*db);
  }
  log::info(kCategory, "user_data.open frequency={} association={} custom_dictionary={} learned_phrases={}",
            stores.frequency->ready(), stores.association->ready(), stores.custom_dictionary->ready(),
            stores.learned_phrases->ready());
}

void load_views(const UserDataStores& stores, const StoreSetups& setups) {
  // A store takes part in view loading only by being listed here; the association store is not.
  for (const auto& [db, setup] : {std::pair{stores.frequency.get(), &setups.frequency},
                                  std::pair{stores.custom_dictionary.get(), &setups.custom_dictionary},
                                  std::pair{stores.learned_phrases.get(), &setups.learned_phrases}}) {
    if (db->ready() && setup->load_views) setup->load_views(*db);
  }
}

UserDataHandle::UserDataHandle(Options options)
    : setups_(std::make_shared<const StoreSetups>(std::move(options.setups))),
      start_thread_(std::move(options.start_thread)),
      clock_(std::move(options.clock)) {}

UserDataHandle::~UserDataHandle() {
  std::vector<std::thread> threads;
  {
    // The threads are taken out under the lock but joined after it is released. A hook on such a
    // thread that called instance() would otherwise block on the mutex while this destructor
    // waited for it.
    std::lock_guard lock(mutex_);
    threads.swap(opening_threads_);
  }
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

UserDataHandle& UserDataHandle::process() {
  // Never destroyed: worker threads may still run while the process exits.
  static UserDataHandle* const handle = new UserDataHandle();
  return *handle;
}

// A record can be returned while finish_open is still running on another thread; its guard's
// done() tells the two states apart. The returned pointer keeps the stores alive.
std::shared_ptr<const Opened> UserDataHandle::instance() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void UserDataHandle::finish(const Opened& opened) const {
  opened.finished->run([&] { finish_open(*opened.stores, *setups_); });
}

// The qualifier is needed: a plain load_views would find this member and not the free function.
// This bypasses the guard, so it can run many times.
void UserDataHandle::load_views(const Opened& opened) const { handle::load_views(*opened.stores, *setups_); }

// Runs with mutex_ held by `open`, so it must not call anything that locks that mutex again.
std::shared_ptr<const Opened> UserDataHandle::create(const UserDataPaths& paths, JournalMode journal) const {
  auto make = [&](std::string_view name, const std::filesystem::path& path, const stores::StoreSetup& setup) {
    return std::make_shared<database::UserDataDatabase>(std::string(name), path, journal, setup.schema,
                                                        start_thread_);
  };
  auto stores = std::make_shared<UserDataStores>();
  stores->frequency = make(stores::kFrequencyStore, paths.frequency, setups_->frequency);
  stores->association = make(stores::kAssociationStore, paths.association, setups_->association);
  stores->custom_dictionary =
      make(stores::kCustomDictionaryStore, paths.custom_dictionary, setups_->custom_dictionary);
  stores->learned_phrases = make(stores::kLearnedPhraseStore, paths.learned_phrases, setups_->learned_phrases);
  stores->frequency->open();
  stores->association->open();
  stores->custom_dictionary->open();
  stores->learned_phrases->open();
  auto opened = std::make_shared<Opened>();
  opened->paths = paths;
  opened->stores = std::move(stores);
  opened->finished = std::make_shared<FinishGuard>();
  opened->journal = journal;
  return opened;
}

std::expected<void, std::string_view> UserDataHandle::open(const OpenRequest& request) {
  auto directory = paths::request_path(request.directory);
  // Both path checks come before anything is created, so a refused request leaves the handle as it
  // was.
  if (!directory) return std::unexpected(directory.error());
  UserDataPaths paths{*directory / paths::kFrequencyFile, *directory / paths::kAssociationFile,
                      *directory / paths::kCustomDictionaryFile, *directory / paths::kLearnedPhrasesFile};
  if (!request.association_path.empty()) {
    auto association = paths::request_path(request.association_path);
    if (!association) return std::unexpected(association.error());
    paths.association = std::move(*association);
  }
  const JournalMode journal = request.journal == 1 ? JournalMode::Delete : JournalMode::Wal;

  std::shared_ptr<const Opened> opened;
  {
    std::lock_guard lock(mutex_);
    // Test and creation share one lock, so two first requests arriving together end up with the
    // same record.
    if (!opened_) opened_ = create(paths, journal);
    opened = opened_;
  }
  if (!same_paths(opened->paths, paths) || opened->journal != journal) return std::unexpected(kOtherPaths);

  if (request.in_background) {
    start_opening_thread(opened);
  } else {
    finish(*opened);
  }
  // Success means the request was accepted, not that every store opened; in the background case
  // the work may still be going on.
  return {};
}

void UserDataHandle::start_opening_thread(const std::shared_ptr<const Opened>& opened) {
  // The lambda holds the record and the setups themselves, not `this`.
  auto started = start_thread_([opened, setups = setups_] {
    database::set_current_thread_name(kOpeningThreadName);
    opened->finished->run([&] { finish_open(*opened->stores, *setups); });
  });
  if (!started) {
    log::error(kCategory, "user_data.open_thread_failed error={}", started.error().message());
    // With no thread to use, the work is done here, so a background request then blocks its
    // caller.
    finish(*opened);
    return;
  }
  // The thread object must be kept: destroying a std::thread that is still joinable ends the
  // process.
  std::lock_guard lock(mutex_);
  opening_threads_.push_back(std::move(*started));
}

}  // namespace palvo::userdata::handle
