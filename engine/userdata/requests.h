// The user-data methods as plain functions over the protocol messages: open, usage recording and reset, with
// their refusals. The dispatcher turns a `PageFailure` into the engine's error code and log line.
#pragma once

#include <chrono>

#include <expected>
#include <string>
#include <string_view>

#include "engine/userdata/database.h"
#include "engine/userdata/handle.h"
#include "user_data.pb.h"

namespace palvo::userdata::requests {

inline constexpr std::string_view kNoMethod = "user-data request has no method";
inline constexpr std::string_view kNotOpenYet = "user data is not open yet";
inline constexpr std::string_view kUsageWithoutText = "usage without a display text";
inline constexpr std::string_view kResetSelectsNothing = "reset selects no store";
inline constexpr std::string_view kNotAPageRequest = "not a page request";

struct PageFailure {
  enum class Kind {
    Refused,      // the request breaks the protocol's rules: FAIL_INVARIANT
    StoreFailed,  // a store could not do its work: FAIL_IO
  };
  Kind kind = Kind::Refused;
  std::string text;

  static PageFailure refused(std::string_view text) { return {Kind::Refused, std::string(text)}; }
  static PageFailure store_failed(std::string_view text) { return {Kind::StoreFailed, std::string(text)}; }
};

// The whole user-data payload: refuses a request without a method, serves `open` and `record_usage`, and
// hands every other method to `handle_page` once the opening has finished (running it here when no other
// thread has begun it).
std::expected<engine::UserDataResponse, PageFailure> serve(handle::UserDataHandle& handle,
                                                           const engine::UserDataRequest& request);

std::expected<engine::UserDataOpened, PageFailure> serve_open(handle::UserDataHandle& handle,
                                                              const engine::OpenUserData& request);
// Queues one plain pick on the frequency store; never waits for the opening or for the write.
std::expected<engine::UsageRecorded, PageFailure> serve_record_usage(const handle::UserDataHandle& handle,
                                                                     const engine::RecordUsage& request);

// The page methods, on an open handle whose opening has finished.
std::expected<engine::UserDataResponse, PageFailure> handle_page(const handle::UserDataHandle& handle,
                                                                 const handle::Opened& opened,
                                                                 const engine::UserDataRequest& request);

// Empties each selected store on its worker, in the order frequency, association, custom dictionary, learned
// phrases; a store that fails is listed in `failures` and does not stop the others. An emptied store's
// write-ahead log is truncated, so the cleared text is gone from the disk too. A store whose file did not open
// gets a fresh file, the old one moved aside under "<name>.damaged-<UTC time at `now`>".
std::expected<engine::UserDataReset, PageFailure> reset(const stores::UserDataStores& stores,
                                                        const stores::StoreSetups& setups,
                                                        const engine::ResetUserData& request,
                                                        std::chrono::system_clock::time_point now =
                                                            std::chrono::system_clock::now());

// A store error's display text.
std::string store_error(const database::UserDataDatabaseError& error);

// Notes the outcome of one store's reset job: a failure is logged and listed as "{store}: {error}".
void emptied(std::string_view store_name, const std::expected<void, database::UserDataDatabaseError>& outcome,
             engine::UserDataReset& reply);

}  // namespace palvo::userdata::requests
