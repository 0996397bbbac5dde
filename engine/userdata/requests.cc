/*
 * Routes one user-data request to the code that serves it and wraps the answer in the matching
 * response member. `serve` is the entry: it answers opening and usage recording itself, while the
 * rest first go through `handle.finish` and then `handle_page`. Page work runs against the stores
 * of the opened instance, and both imports also reload the handle's views. Errors that stop a
 * request come back as `PageFailure`, but a reset collects its per-store errors in the reply, so
 * one bad store leaves the others to be emptied.
 */
#include "engine/userdata/requests.h"

#include "engine/common/log.h"
#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/learning_records.h"
#include "engine/userdata/page_requests.h"

namespace palvo::userdata::requests {

namespace {

constexpr std::string_view kCategory = "userdata::requests";
constexpr std::string_view kNotServedYet = "this user-data method is not served yet";

}  // namespace

std::string store_error(const database::UserDataDatabaseError& error) { return error.text; }

// A success leaves the reply untouched, so an empty `failures` list is how the caller knows that
// the reset worked in full.
void emptied(std::string_view store_name, const std::expected<void, database::UserDataDatabaseError>& outcome,
             engine::UserDataReset& reply) {
  if (outcome) return;
  const std::string text = store_error(outcome.error());
  log::error(kCategory, "user_data.reset_failed store={} error={}", store_name, text);
  reply.add_failures(fmt::format("{}: {}", store_name, text));
}

// Takes the stores one at a time. Each selected one either gets a fresh file, when its own never
// opened, or has its rows deleted through `perform`; an error is noted and the loop goes on.
std::expected<engine::UserDataReset, PageFailure> reset(const stores::UserDataStores& stores,
                                                        const stores::StoreSetups& setups,
                                                        const engine::ResetUserData& request,
                                                        std::chrono::system_clock::time_point now) {
  // An empty selection would run the loop without work and return a reply with no failures, which
  // reads as a successful reset, so it is refused first.
  if (!request.frequency() && !request.association() && !request.custom_dictionary() &&
      !request.learned_phrases()) {
    return std::unexpected(PageFailure::refused(kResetSelectsNothing));
  }
  struct Selected {
    bool selected;
    std::string_view name;
    database::UserDataDatabase& db;
    const stores::StoreSetup& setup;
  };
  const Selected order[] = {
      {request.frequency(), stores::kFrequencyResetName, *stores.frequency, setups.frequency},
      {request.association(), stores::kAssociationResetName, *stores.association, setups.association},
      {request.custom_dictionary(), stores::kCustomDictionaryResetName, *stores.custom_dictionary,
       setups.custom_dictionary},
      {request.learned_phrases(), stores::kLearnedPhrasesResetName, *stores.learned_phrases, setups.learned_phrases},
  };
  engine::UserDataReset reply;
  for (const Selected& store : order) {
    if (!store.selected) continue;
    // A file that never opened cannot be emptied: the person gets a fresh one and keeps the old one aside.
    auto replaced = store.db.replace_damaged_file(now);
    // Three outcomes: an error means the replacement failed, true that a fresh file is in place,
    // and false that no replacement was made and the rows still need deleting.
    if (!replaced) {
      emptied(store.name, std::unexpected(std::move(replaced.error())), reply);
      continue;
    }
    if (*replaced) {
      // A fresh file has no rows to delete, so the job below is skipped. The custom dictionary has
      // one more step here, run only if a hook is set.
      if (&store.db == stores.custom_dictionary.get() && setups.finish_takeover) setups.finish_takeover(stores);
      continue;
    }
    stores::DeleteAll delete_all = store.setup.delete_all;
    auto outcome = store.db.perform([delete_all, name = store.db.name()](Connection& connection)
                                        -> std::expected<void, database::UserDataDatabaseError> {
      if (!delete_all) return {};  // a store without tables of its own has nothing to empty
      // A failed delete ends the job at once, before the log is touched.
      if (auto done = delete_all(connection); !done) return done;
      // The emptied pages would otherwise stay readable in the write-ahead log until it is reused.
      auto truncated = database::truncate_write_ahead_log(connection);
      // The rows are already deleted here, so a log that could not be truncated is only warned
      // about and the store still counts as emptied. An error and a log held by a reader take the
      // same path.
      if (!truncated || !*truncated) {
        log::warn(kCategory, "user_data.reset_log_kept name={} error={}", name,
                  truncated ? std::string("a reader held the log") : truncated.error().message);
      }
      return {};
    });
    // Runs only after a successful job. Its own error replaces the outcome, so a snapshot that
    // stays behind is listed as a failure of this store.
    if (outcome) outcome = database::remove_takeover_snapshot(store.db.path());
    emptied(store.name, outcome, reply);
  }
  return reply;
}

std::expected<engine::UserDataOpened, PageFailure> serve_open(handle::UserDataHandle& handle,
                                                              const engine::OpenUserData& request) {
  handle::OpenRequest open;
  open.directory = request.directory();
  open.association_path = request.association_path();
  open.journal = static_cast<std::int32_t>(request.journal());
  open.in_background = request.in_background();
  if (auto opened = handle.open(open); !opened) return std::unexpected(PageFailure::refused(opened.error()));
  return engine::UserDataOpened();
}

// A reply means that the pick was handed on, not that it was written: the outcome of `write_pick`
// is not looked at here.
std::expected<engine::UsageRecorded, PageFailure> serve_record_usage(const handle::UserDataHandle& handle,
                                                                     const engine::RecordUsage& request) {
  const auto opened = handle.instance();
  // Does not call `handle.finish`, so recording a pick is not held up by an opening still under
  // way.
  if (!opened) return std::unexpected(PageFailure::refused(kNotOpenYet));
  if (request.display_text().empty()) return std::unexpected(PageFailure::refused(kUsageWithoutText));
  const auto& write_pick = handle.setups().write_pick;
  // Answering "recorded" while nothing can take the pick would report a failure as success.
  if (!write_pick) {
    return std::unexpected(
        PageFailure::store_failed(fmt::format("{}: usage recording is not available", stores::kFrequencyStore)));
  }
  write_pick(*opened->stores, request.display_text(), request.canonical_tl());
  return engine::UsageRecorded();
}

// The caller must have run `handle.finish` on `opened`, as `serve` does. A `PageFailure` from a
// page function is passed on unchanged, so its kind and text reach the dispatcher.
std::expected<engine::UserDataResponse, PageFailure> handle_page(const handle::UserDataHandle& handle,
                                                                 const handle::Opened& opened,
                                                                 const engine::UserDataRequest& request) {
  engine::UserDataResponse response;
  switch (request.method_case()) {
    // These two belong to `serve`; this guards against a direct call.
    case engine::UserDataRequest::kOpen:
    case engine::UserDataRequest::kRecordUsage:
      return std::unexpected(PageFailure::refused(kNotAPageRequest));
    case engine::UserDataRequest::kReset: {
      // A reset where stores failed still arrives here as a reply; only an empty selection takes
      // the error path.
      auto reply = reset(*opened.stores, handle.setups(), request.reset(), handle.now());
      if (!reply) return std::unexpected(std::move(reply.error()));
      *response.mutable_reset() = std::move(*reply);
      return response;
    }
    case engine::UserDataRequest::kListCustomEntries: {
      auto reply = list_custom_entries(*opened.stores, request.list_custom_entries());
      if (!reply) return std::unexpected(std::move(reply.error()));
      *response.mutable_custom_entries() = std::move(*reply);
      return response;
    }
    case engine::UserDataRequest::kSaveCustomEntry: {
      auto reply = save_custom_entry(handle, *opened.stores, request.save_custom_entry());
      if (!reply) return std::unexpected(std::move(reply.error()));
      *response.mutable_custom_entry_saved() = std::move(*reply);
      return response;
    }
    case engine::UserDataRequest::kDeleteCustomEntry: {
      auto reply = delete_custom_entry(*opened.stores, request.delete_custom_entry());
      if (!reply) return std::unexpected(std::move(reply.error()));
      *response.mutable_custom_entry_deleted() = std::move(*reply);
      return response;
    }
    case engine::UserDataRequest::kImportCustomCsv: {
      auto reply = serve_import_custom_csv(*opened.stores, request.import_custom_csv(), handle.now());
      if (!reply) return std::unexpected(std::move(reply.error()));
      // Here rather than on the next key, which would read the imported rows whole.
      handle.load_views(opened);
      *response.mutable_custom_csv_imported() = std::move(*reply);
      return response;
    }
    case engine::UserDataRequest::kExportCustomCsv: {
      auto reply = serve_export_custom_csv(*opened.stores);
      if (!reply) return std::unexpected(std::move(reply.error()));
      *response.mutable_custom_csv_exported() = std::move(*reply);
      return response;
    }
    case engine::UserDataRequest::kExportBackup: {
      auto reply = serve_export_backup(*opened.stores, request.export_backup(), handle.now());
      if (!reply) return std::unexpected(std::move(reply.error()));
      *response.mutable_backup_exported() = std::move(*reply);
      return response;
    }
    case engine::UserDataRequest::kImportBackup: {
      auto reply = serve_import_backup(*opened.stores, request.import_backup(), handle.now());
      if (!reply) return std::unexpected(std::move(reply.error()));
      // A refused import is a normal reply too, so the views are reloaded after it as well; a
      // store failure has already returned.
      handle.load_views(opened);
      *response.mutable_backup_imported() = std::move(*reply);
      return response;
    }
    // The learning-record functions build the whole response themselves, so their result is
    // returned as it is.
    case engine::UserDataRequest::kListLearningRecords:
      return learning_records::serve_list(*opened.stores, request.list_learning_records());
    case engine::UserDataRequest::kSetLearningRecordCount:
      return learning_records::serve_set_count(*opened.stores, request.set_learning_record_count());
    case engine::UserDataRequest::kDeleteLearningRecord:
      return learning_records::serve_delete(*opened.stores, request.delete_learning_record());
    case engine::UserDataRequest::kAddLearningRecordToCustomDictionary:
      return learning_records::serve_add_to_custom_dictionary(*opened.stores,
                                                              request.add_learning_record_to_custom_dictionary());
    case engine::UserDataRequest::METHOD_NOT_SET:
      return std::unexpected(PageFailure::refused(kNoMethod));
    default:
      return std::unexpected(PageFailure::refused(kNotServedYet));
  }
}

std::expected<engine::UserDataResponse, PageFailure> serve(handle::UserDataHandle& handle,
                                                           const engine::UserDataRequest& request) {
  engine::UserDataResponse response;
  switch (request.method_case()) {
    case engine::UserDataRequest::METHOD_NOT_SET:
      return std::unexpected(PageFailure::refused(kNoMethod));
    case engine::UserDataRequest::kOpen: {
      auto opened = serve_open(handle, request.open());
      if (!opened) return std::unexpected(std::move(opened.error()));
      *response.mutable_opened() = std::move(*opened);
      return response;
    }
    case engine::UserDataRequest::kRecordUsage: {
      auto recorded = serve_record_usage(handle, request.record_usage());
      if (!recorded) return std::unexpected(std::move(recorded.error()));
      *response.mutable_usage_recorded() = std::move(*recorded);
      return response;
    }
    default: {
      // Without an earlier open there are no stores to work on, so a page method is refused rather
      // than opening anything itself.
      const auto opened = handle.instance();
      if (!opened) return std::unexpected(PageFailure::refused(kNotOpenYet));
      // Must come before `handle_page`, whose work uses the stores directly and does not check
      // that the opening is done.
      handle.finish(*opened);
      return handle_page(handle, *opened, request);
    }
  }
}

}  // namespace palvo::userdata::requests
