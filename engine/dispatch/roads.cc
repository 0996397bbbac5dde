/*
 * Sends a decoded engine request to the handler for the payload member it carries, and words the
 * log line when that handler fails. The table from engine_roads holds one function pointer per
 * member; route picks an entry by the payload case and pairs the request member with the answer
 * member of the same name, and serve makes the call. Failures come back as a DispatchError value
 * and are not logged on the way; report_failure is a separate step that takes the same payload
 * case. A new member therefore needs a table entry and a case in both switches.
 */
#include "engine/dispatch/roads.h"

#include <string_view>

#include "engine/common/log.h"
#include "engine/dispatch/composing_road.h"
#include "engine/dispatch/lexicon_road.h"
#include "engine/dispatch/log_categories.h"
#include "engine/dispatch/nextword_road.h"
#include "engine/dispatch/phonetics_road.h"
#include "engine/dispatch/user_data_road.h"

namespace palvo::dispatch {
namespace {

// In and Out are deduced from the road and from both messages, so pairing a road with another
// member's request or answer does not compile.
template <class In, class Out>
RoadResult serve(Road<In, Out> road, std::string_view member, const RequestContext& context, const In& request,
                 Out& answer) {
  // An empty slot is answered here, which spares the cases in route a null check: with no lexicon
  // handler the text is "no engine serves lexicon yet" and nothing is called.
  if (road == nullptr) return std::unexpected(DispatchError::invariant(fmt::format("no engine serves {} yet", member)));
  return road(context, request, answer);
}

}  // namespace

// The table is a function-local static: it is built once, on the first call, and the reference
// stays valid for later callers.
const Roads& engine_roads() {
  // Each engine road plugs in here, one handler per payload member.
  static const Roads roads{
      .phonetics = &serve_phonetics,
      .composing = &serve_composing,
      .lexicon = &serve_lexicon,
      .nextword = &serve_nextword,
      .case_transform = &serve_case_transform,
      .user_data = &serve_user_data,
  };
  return roads;
}

RoadResult route(const Roads& roads, const RequestContext& context, const engine::Request& request,
                 engine::Response& answer) {
  switch (request.payload_case()) {
    case engine::Request::kPhonetics:
      // The mutable accessor runs before serve does, so the answer member is already present when
      // the slot is empty or the road fails. The answer has meaning only after a success.
      return serve(roads.phonetics, "phonetics", context, request.phonetics(), *answer.mutable_phonetics());
    case engine::Request::kComposing:
      return serve(roads.composing, "composing", context, request.composing(), *answer.mutable_composing());
    case engine::Request::kLexicon:
      return serve(roads.lexicon, "lexicon", context, request.lexicon(), *answer.mutable_lexicon());
    case engine::Request::kNextword:
      return serve(roads.nextword, "nextword", context, request.nextword(), *answer.mutable_nextword());
    case engine::Request::kCaseTransform:
      return serve(roads.case_transform, "case_transform", context, request.case_transform(),
                   *answer.mutable_case_transform());
    case engine::Request::kUserData:
      return serve(roads.user_data, "user_data", context, request.user_data(), *answer.mutable_user_data());
    // Leaves the switch for the error below. There is no default case, so the compiler can warn
    // about a payload member that has none.
    case engine::Request::PAYLOAD_NOT_SET: break;
  }
  return std::unexpected(DispatchError::invariant("engine request missing payload"));
}

void report_failure(engine::Request::PayloadCase member, std::uint32_t id, const DispatchError& error) {
  switch (member) {
    case engine::Request::kPhonetics:
      log::warn(kDispatchCategory, "phonetics dispatch failed (id={}): {}", id, error.text);
      return;
    case engine::Request::kComposing:
      log::warn(kDispatchCategory, "composing dispatch failed (id={}): {}", id, error.text);
      return;
    case engine::Request::kLexicon:
      // A missing method gets a line of its own without error.text; the id is enough to find the
      // request.
      if (error.missing_method) {
        log::warn(kDispatchCategory, "lexicon request missing method (id={})", id);
      } else {
        log::warn(kDispatchCategory, "lexicon dispatch failed (id={}): {}", id, error.text);
      }
      return;
    case engine::Request::kNextword:
      // Internal is a fault the next-word engine caught (and recovered from); faults log at error level.
      log::record(error.kind == ErrorKind::Internal ? log::Level::Error : log::Level::Warn, kDispatchCategory,
                  "nextword dispatch failed (id={}): {}", id, error.text);
      return;
    case engine::Request::kCaseTransform:
      if (error.missing_method) {
        log::warn(kDispatchCategory, "case request missing method (id={})", id);
      } else {
        log::warn(kDispatchCategory, "case dispatch failed (id={}): {}", id, error.text);
      }
      return;
    case engine::Request::kUserData:
      // An Io failure means the store itself failed and is logged as an error; other kinds count
      // as a refused request and stay warnings.
      if (error.kind == ErrorKind::Io) {
        log::error(kUserDataCategory, "user-data store failed (id={}): {}", id, error.text);
      } else {
        log::warn(kUserDataCategory, "user-data request refused (id={}): {}", id, error.text);
      }
      return;
    case engine::Request::PAYLOAD_NOT_SET:
      log::warn(kDispatchCategory, "engine request missing payload (id={})", id);
      return;
  }
}

}  // namespace palvo::dispatch
