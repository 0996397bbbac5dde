/*
 * Holds the behaviour shared by the pages that list user data: filter, page, selection, loading,
 * and file export and import. Setters change the state and notify the observer only if the value
 * is new. Loads go through the request queue with a ticket, so an answer to an outdated query is
 * dropped. Exports and imports take turns through the activity, which must be idle to start and
 * returns to idle at the end.
 */
#include "shell/user_data_pages/user_data_page_model.h"

namespace palvo::shell::user_data_pages {

template <class Row>
UserDataPageModel<Row>::UserDataPageModel(UserDataRequests& requests, UserDataFilePresenting& panels,
                                          const platform::Clock& clock, StringKey readFailed)
    : requests_(requests), panels_(panels), clock_(clock), readFailed_(readFailed) {}

template <class Row>
void UserDataPageModel<Row>::changed() {
  if (observer_) observer_();
}

template <class Row>
void UserDataPageModel<Row>::setActivity(UserDataPageActivity activity) {
  if (activity == activity_) return;
  activity_ = activity;
  changed();
}

template <class Row>
void UserDataPageModel<Row>::setMessage(std::optional<UserDataPageMessage> message) {
  if (message == message_) return;
  message_ = std::move(message);
  changed();
}

template <class Row>
void UserDataPageModel<Row>::setFilter(const std::string& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  // Makes tickets already given out stale, so rows for the old filter cannot land. No load is
  // started here; that is up to the caller.
  ++list_.loadGeneration;
  changed();
}

template <class Row>
void UserDataPageModel<Row>::setSelectedRowID(std::optional<ID> id) {
  if (id == list_.selectedID) return;
  list_.selectedID = std::move(id);
  changed();
}

// Leaves the generation alone, so a load still under way can land and set the page to the offset
// it was served from. Call load afterwards to fetch the new page.
template <class Row>
void UserDataPageModel<Row>::setPage(std::int64_t page) {
  if (page == list_.page) return;
  list_.page = page;
  changed();
}

template <class Row>
void UserDataPageModel<Row>::load(Done done) {
  // Takes the offset and generation now, so a later load or filter change makes this request
  // outdated.
  const auto ticket = list_.beginLoad();
  requests_.run(listRequest(ticket.offset),
                guarded([this, ticket, done](UserDataResult<UserDataListing<Row>> answer) {
                  if (answer) {
                    // An outdated answer is refused and changes nothing, so there is nothing to
                    // announce.
                    if (list_.land(*answer, ticket)) changed();
                  } else if (ticket.generation == list_.loadGeneration) {
                    // Reached only while the query is still current; a failure of an outdated load
                    // stays silent. The rows already listed are kept.
                    setMessage(UserDataPageMessage::failure(readFailed_, answer.error()));
                  }
                  // Runs for landed, refused and failed answers alike, so a caller waiting on done
                  // is not left hanging.
                  finish(done);
                }));
}

template <class Row>
void UserDataPageModel<Row>::movePage(std::int64_t step, Done done) {
  // A step past the first or last page changes nothing and loads nothing, but still completes.
  if (!list_.movePage(step)) return finish(done);
  changed();
  load(std::move(done));
}

// The prefix, extension and types are views that the callback reads later, after this call has
// returned. The caller must pass storage that lives at least that long, such as constants.
template <class Row>
void UserDataPageModel<Row>::exportFile(ExportRequest work, std::string_view prefix, std::string_view extension,
                                        std::span<const ContentType> types, Done done) {
  // A second export or import while one is under way completes at once without doing anything.
  if (!activity_.isIdle()) return finish(done);
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  requests_.run(std::move(work),
                guarded([this, prefix, extension, types, done](UserDataResult<std::vector<std::uint8_t>> bytes) {
                  if (!bytes) {
                    setMessage(UserDataPageMessage::failure(StringKey::commonExportFailed, bytes.error()));
                  } else {
                    // The name is made once the bytes are there, so its time is that of the save
                    // and not of the request.
                    const auto name = exportFileName(prefix, extension, clock_.now());
                    const auto written = panels_.write(*bytes, name, types);
                    // A cancelled panel is a success without a path, so it produces no message;
                    // only a real write error does.
                    if (!written)
                      setMessage(UserDataPageMessage::failure(StringKey::commonExportFailed, written.error()));
                  }
                  setActivity(UserDataPageActivity::idle());
                  finish(done);
                }));
}

template <class Row>
void UserDataPageModel<Row>::importChosenFile(std::span<const ContentType> types,
                                              std::function<void(const std::filesystem::path&, Done)> importAt,
                                              Done done) {
  if (!activity_.isIdle()) return finish(done);
  // Set before the panel opens, so no other export or import can start while the user is choosing.
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  const auto chosen = panels_.chooseFileToOpen(types);
  if (!chosen) {
    setActivity(UserDataPageActivity::idle());
    return finish(done);
  }
  // The activity goes back to idle only when importAt calls the callback it is given. An importer
  // that skipped it on some path would leave the page busy and block later exports and imports.
  importAt(*chosen, guarded([this, done] {
             setActivity(UserDataPageActivity::idle());
             finish(done);
           }));
}

// The member templates are defined in this source file, so other files can link only against the
// row types instantiated here. A page with a new row type needs its own line.
template class UserDataPageModel<CustomDictionaryRow>;
template class UserDataPageModel<engine::LearningRecord>;

}  // namespace palvo::shell::user_data_pages
