/*
 * Serves a lexicon request by giving the lexicon layer the request, the lexicon and a callback for
 * the user's custom entries, then either moves the result into the answer or turns the failure
 * into a dispatch error. The callback reads the user-data handle only when it is invoked, and its
 * own failures end as an empty hit list instead of a failed request. The answer is written only on
 * success.
 */
#include "engine/dispatch/lexicon_road.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/common/log.h"
#include "engine/dispatch/log_categories.h"
#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/requests.h"

namespace palvo::dispatch {
namespace {

// The default takes every code not listed, so a code added later is reported as Internal until it
// gets its own case.
ErrorKind kind_of(engine::ErrorCode code) {
  switch (code) {
    case engine::FAIL_PARSE: return ErrorKind::Parse;
    case engine::FAIL_IO: return ErrorKind::Io;
    case engine::FAIL_INVARIANT: return ErrorKind::Invariant;
    default: return ErrorKind::Internal;
  }
}

}  // namespace

lexicon::requests::CustomHitSource custom_hits(const userdata::handle::UserDataHandle& handle) {
  // The lambda holds a reference to the handle, so the handle must outlive every copy of the
  // returned source.
  return [&handle](std::string_view query, std::string_view input_mode, std::uint32_t limit) {
    std::vector<lexicon::api::CustomHit> hits;
    auto entries = userdata::handle::custom_entries_matching(handle, query, input_mode, limit);
    if (!entries) {
      if (entries.error() == userdata::requests::kNotOpenYet) {
        log::debug(kUserDataCategory, "dictionary search without custom entries: {}", entries.error());
      } else {
        log::warn(kUserDataCategory, "dictionary search: custom entries failed: {}", entries.error());
      }
      return hits;
    }
    hits.reserve(entries->size());
    // The loop variable is a non-const reference so that the three strings can be moved out; the
    // entries are local and not read again.
    for (engine::CustomDictionaryEntry& entry : *entries) {
      hits.push_back(lexicon::api::CustomHit{std::move(*entry.mutable_id()), std::move(*entry.mutable_roman()),
                                             std::move(*entry.mutable_hanji())});
    }
    return hits;
  };
}

RoadResult serve_lexicon_on(lexicon::handle::Lexicon& lexicon, const userdata::handle::UserDataHandle& user_data,
                            const engine::LexiconRequest& request, engine::LexiconResponse& answer) {
  auto served = lexicon::requests::handle(request, lexicon, custom_hits(user_data));
  if (!served) {
    lexicon::requests::RequestError& failure = served.error();
    // Tested before the code mapping, because a missing method gets its own kind of dispatch error
    // and a fixed text.
    if (failure.missing_method) return std::unexpected(DispatchError::no_method("lexicon request missing method"));
    return std::unexpected(
        DispatchError{kind_of(lexicon::requests::error_code(failure)), std::move(failure.error.text)});
  }
  answer = std::move(*served);
  return {};
}

RoadResult serve_lexicon(const RequestContext&, const engine::LexiconRequest& request,
                         engine::LexiconResponse& answer) {
  return serve_lexicon_on(lexicon::handle::state(), userdata::handle::UserDataHandle::process(), request, answer);
}

}  // namespace palvo::dispatch
