/*
 * Answers a composing request and turns the engine's failures into dispatch errors. A fetch at a
 * position fills the answer by its own path. Other requests go to the engine, with a port over the
 * stored rows when stores are open and without one otherwise. What a commit taught is queued only
 * once the engine has succeeded, so a failed request leaves the stores as they were. The next-word
 * handshake comes last on both paths because it works on the filled answer.
 */
#include "engine/dispatch/composing_road.h"

#include "engine/dispatch/fetch_at_position.h"
#include "engine/dispatch/nextword_road.h"
#include "engine/dispatch/stored_rows_port.h"
#include "engine/userdata/handle.h"
#include "engine/userdata/learned_phrases.h"
#include "engine/userdata/read_round.h"

namespace palvo::dispatch {
namespace {

// Only Internal keeps its kind; any other composing failure becomes Invariant, which `error_code`
// maps to FAIL_INVARIANT.
DispatchError composing_failure(const composing::ComposingError& error) {
  if (error.kind == composing::ComposingErrorKind::Internal) return DispatchError::internal(error.text);
  return DispatchError::invariant(error.text);
}

// Queued in this order: the learned phrase, then the usage (which may refresh that phrase).
void write_what_the_commit_taught(const userdata::stores::UserDataStores& stores, const composing::Applied& applied) {
  if (applied.learned && stores.learned_phrases) {
    userdata::learned_phrases::LearnedPhraseStore::of(stores).learn_phrase(applied.learned->hanji,
                                                                           applied.learned->canonical_tl);
  }
  // `learned_text` is a view into `applied`, so `applied` has to outlive the `record_usage` call.
  if (applied.usage) {
    const auto& usage = applied.usage;
    std::optional<std::string_view> learned_text;
    if (usage->learned_text) learned_text = *usage->learned_text;
    stores.record_usage(usage->hanji, usage->canonical_tl, learned_text, usage->listed);
  }
}

}  // namespace

RoadResult serve_composing_on(composing::EngineHandle& engine, const userdata::handle::UserDataHandle& user_data,
                              const nextword::NextWordHandler& next_word, const RequestContext& context,
                              const engine::ComposingRequest& request, engine::ComposingResponse& answer) {
  // The stores stay alive for the whole request, writes included, even if user data is reopened meanwhile.
  const auto opened = user_data.instance();
  // An instance can be open without stores, hence both tests; either way the else branch passes no
  // port and queues no writes.
  if (opened && opened->stores) {
    user_data::StoredRows port(*opened->stores, context.config);
    auto applied = engine.handle_ranked(request, context.config, context.generation, &port);
    if (!applied) return std::unexpected(composing_failure(applied.error()));
    write_what_the_commit_taught(*opened->stores, *applied);
    answer = std::move(applied->response);
  } else {
    auto response = engine.handle(request, context.config, context.generation);
    if (!response) return std::unexpected(composing_failure(response.error()));
    answer = std::move(*response);
  }
  nextword::run_next_word_handshake(request, context.config, answer, next_word);
  return {};
}

RoadResult serve_composing(const RequestContext& context, const engine::ComposingRequest& request,
                           engine::ComposingResponse& answer) {
  // The key's look-ups ask each store's reader once whether the file changed.
  userdata::read_round::ReadRound round;
  if (request.has_fetch_at_pos()) {
    // A failed fetch returns here, before the handshake could run on an unfinished answer.
    if (auto fetched = fetch_at_position(context, request, answer); !fetched) return fetched;
    nextword::run_next_word_handshake(request, context.config, answer, &user_data::handle_nextword);
    return {};
  }
  return serve_composing_on(composing::EngineHandle::instance(), userdata::handle::UserDataHandle::process(),
                            &user_data::handle_nextword, context, request, answer);
}

}  // namespace palvo::dispatch
