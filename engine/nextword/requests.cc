/*
 * Translates between protocol messages and the engine's own types, and runs a whole next-word
 * request. A predict_next is first expanded into a filter request holding dictionary and user
 * rows, because the engine has no intent for it. The request then becomes an intent or a refusal,
 * the engine handle decides, learned associations are queued, and the result is converted back.
 * Enum values cross the boundary as plain integers, so both sides must number them alike.
 */
#include "engine/nextword/requests.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "engine/nextword/filter.h"

namespace palvo::nextword {
namespace {

std::vector<CommittedWord> committed_words(const google::protobuf::RepeatedPtrField<engine::CommittedWord>& words) {
  std::vector<CommittedWord> out;
  out.reserve(static_cast<std::size_t>(words.size()));
  for (const auto& word : words) out.push_back(CommittedWord{word.text(), word.roman()});
  return out;
}

// Copies the rows in request order, which has to survive because ranking falls back on it for
// ties.
FilterPredictions filter_intent(const engine::FilterPredictions& request) {
  FilterPredictions intent{
      .raw = {}, .query_generation = request.query_generation(), .now_ms = request.now_ms(), .limit = request.limit()};
  intent.raw.reserve(static_cast<std::size_t>(request.raw_size()));
  for (const auto& row : request.raw()) {
    intent.raw.push_back(RawNextWordPrediction{.hanji = row.hanji(),
                                               .tl = row.tl(),
                                               .count = row.count(),
                                               .last_used_ms = row.last_used_ms(),
                                               .source = static_cast<std::int32_t>(row.source())});
  }
  return intent;
}

void fill_effect(const NextWordEffect& effect, engine::NextWordEffect& out) {
  std::visit(
      [&](const auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, RescheduleContextTimeout>) {
          out.mutable_reschedule_context_timeout()->set_after_ms(kind.after_ms);
        } else if constexpr (std::is_same_v<T, CancelContextTimeout>) {
          // This effect carries no data; calling the mutable accessor is what marks it as present
          // in the message.
          out.mutable_cancel_context_timeout();
        } else if constexpr (std::is_same_v<T, QueryPredictions>) {
          auto* query = out.mutable_query_predictions();
          query->set_word(kind.word);
          query->set_roman(kind.roman);
          query->set_generation(kind.generation);
          query->set_now_ms(kind.now_ms);
        } else {
          static_assert(std::is_same_v<T, ClearPredictionsUI>);
          out.mutable_clear_predictions_ui()->set_generation(kind.generation);
        }
      },
      effect);
}

}  // namespace

PredictionConfig prediction_config(const engine::AppConfig& config) {
  return PredictionConfig{.input_mode = config.input_mode(),
                          .candidate_display_mode = static_cast<std::int32_t>(config.candidate_display_mode()),
                          .syllable_separator = static_cast<std::int32_t>(config.syllable_separator()),
                          .is_hanji_first = config.is_hanji_first(),
                          .khinsiann_in_hanji = config.khinsiann_in_hanji()};
}

RequestMethod intent_from_request(const engine::NextWordRequest& request) {
  using M = engine::NextWordRequest;
  // An absent input would read as time 0, so the request is refused instead of being decided at a
  // false moment.
  const auto missing_input = [] { return std::unexpected(NextWordError::missing_decision_input()); };
  switch (request.method_case()) {
    case M::kWordSelected: {
      const auto& m = request.word_selected();
      if (!m.has_input()) return missing_input();
      return WordSelected{.text = m.text(),
                          .roman = m.roman(),
                          .require_roman_mode = m.require_roman_mode(),
                          .trigger_prediction = m.trigger_prediction(),
                          .now_ms = m.input().now_ms(),
                          .preceding = committed_words(m.preceding())};
    }
    case M::kBackspace: {
      const auto& m = request.backspace();
      if (!m.has_input()) return missing_input();
      return Backspace{.last_char = m.last_char(), .now_ms = m.input().now_ms()};
    }
    case M::kContextTimeoutFired:
      if (!request.context_timeout_fired().has_input()) return missing_input();
      return ContextTimeoutFired{.now_ms = request.context_timeout_fired().input().now_ms()};
    case M::kClearForNewComposing:
      if (!request.clear_for_new_composing().has_input()) return missing_input();
      return ClearForNewComposing{.now_ms = request.clear_for_new_composing().input().now_ms()};
    case M::kResetAll:
      if (!request.reset_all().has_input()) return missing_input();
      return ResetAll{.now_ms = request.reset_all().input().now_ms()};
    case M::kUpdateLastSelectedWord: {
      const auto& m = request.update_last_selected_word();
      if (!m.has_input()) return missing_input();
      return UpdateLastSelectedWord{.text = m.text(), .roman = m.roman(), .now_ms = m.input().now_ms()};
    }
    // Neither this method nor the filter below checks for an input: visibility needs no time, and
    // a filter request carries its own now_ms.
    case M::kSetPredictionsVisible:
      return SetPredictionsVisible{.visible = request.set_predictions_visible().visible()};
    case M::kFilterPredictions:
      return filter_intent(request.filter_predictions());
    // handle_nextword expands this method before converting, so the refusal is reached only by
    // callers that skip expand_predict_next.
    case M::kPredictNext:
      return std::unexpected(NextWordError::predict_next_not_expanded());
    case M::METHOD_NOT_SET:
      break;
  }
  return std::unexpected(NextWordError::missing_method());
}

// A switch's position in the array is its bit number, so the order is part of the contract with
// the continuation source. With only kautian and ipalvo on, bits 0 and 2 give 1 + 4 = 5.
std::uint32_t association_source_mask(const engine::PredictNext& predict) {
  if (!predict.has_toggles()) return 0;
  const auto& t = predict.toggles();
  const bool switches[] = {t.kautian(), t.palvotv(), t.ipalvo(), t.sitbut(), t.taihoa(),
                           t.taijit(),  t.kungge(),  t.stti(),   t.khpoo()};
  std::uint32_t mask = 0;
  for (std::uint32_t bit = 0; bit < std::size(switches); ++bit) {
    if (switches[bit]) mask |= 1u << bit;
  }
  // Nine set bits make 0x1FF, which is swapped for kAllSources. With khpoo alone switched off the
  // mask is 0xFF and passes through as it is.
  return mask == 0x1FFu ? kAllSources : mask;
}

// Works on a copy and leaves the request untouched. For any method other than predict_next,
// user_rows is ignored.
engine::NextWordRequest expand_predict_next(const engine::NextWordRequest& request,
                                            std::vector<RawNextWordPrediction> user_rows,
                                            const ContinuationSource& continuations) {
  if (!request.has_predict_next()) return request;
  const auto& predict = request.predict_next();
  engine::NextWordRequest expanded;
  auto* filter = expanded.mutable_filter_predictions();
  filter->set_query_generation(predict.query_generation());
  filter->set_now_ms(predict.now_ms());
  filter->set_limit(predict.limit());
  // An empty word still yields a filter request, only without rows, so it goes through the engine
  // and its generation check like any other.
  if (predict.word().empty()) return expanded;

  // effective_limit turns 0 and negative limits into 30, so the unsigned cast never receives a
  // negative number. Twice that amount is requested, since merging by word can shorten the list:
  // limit 0 asks for 60 rows, limit 500 is capped at 100 and asks for 200.
  const auto wanted = static_cast<std::uint64_t>(effective_limit(predict.limit()));
  for (auto& hit : continuations.bundled_continuations(predict.word(), predict.roman(), 2 * wanted,
                                                       association_source_mask(predict))) {
    auto* row = filter->add_raw();
    row->set_hanji(std::move(hit.hanji));
    row->set_tl(std::move(hit.tl));
    // The dictionary weight travels in the count field, so a row's source decides how its count is
    // to be read. No last-used time is set for these rows.
    row->set_count(hit.weight);
    row->set_source(engine::SOURCE_DICT);
  }
  // Appending these after the dictionary rows is deliberate; swapping the two loops would change
  // which row wins a tie.
  for (auto& user : user_rows) {
    auto* row = filter->add_raw();
    row->set_hanji(std::move(user.hanji));
    row->set_tl(std::move(user.tl));
    row->set_count(user.count);
    row->set_last_used_ms(user.last_used_ms);
    row->set_source(static_cast<engine::Source>(user.source));
  }
  return expanded;
}

engine::DecideResult to_proto(const DecideResult& result) {
  engine::DecideResult out;
  for (const auto& effect : result.effects) fill_effect(effect, *out.add_effects());
  out.set_current_generation(result.current_generation);
  out.set_predictions_visible(result.predictions_visible);
  return out;
}

engine::FilterResult to_proto(const FilterResult& result) {
  engine::FilterResult out;
  for (const auto& p : result.predictions) {
    auto* prediction = out.add_predictions();
    prediction->set_text(p.text);
    prediction->set_subtitle(p.subtitle);
    prediction->set_hanji(p.hanji);
    prediction->set_tl(p.tl);
    prediction->set_score(p.score);
    prediction->set_cell_script(static_cast<engine::CellScript>(p.cell_script));
  }
  out.set_was_stale(result.was_stale);
  return out;
}

// Relies on the result being one of exactly two types: whatever is not a decision is read as a
// filter result, and std::get would throw for a third type.
engine::NextWordResponse to_response(const NextWordResult& result) {
  engine::NextWordResponse response;
  if (const auto* decide = std::get_if<DecideResult>(&result)) {
    *response.mutable_decide() = to_proto(*decide);
  } else {
    *response.mutable_filter() = to_proto(std::get<FilterResult>(result));
  }
  return response;
}

// The order of steps matters: rows are gathered before the engine is entered, and associations are
// stored only after it has accepted the request.
std::expected<engine::NextWordResponse, NextWordError> handle_nextword(const engine::NextWordRequest& request,
                                                                       const engine::AppConfig& config,
                                                                       std::uint64_t generation,
                                                                       const NextWordServices& services) {
  std::vector<RawNextWordPrediction> user_rows;
  // The empty-word test mirrors the one in expand_predict_next, which would discard the rows
  // anyway, so the look-up is spared.
  if (services.user_associations != nullptr && request.has_predict_next() && !request.predict_next().word().empty()) {
    const auto& predict = request.predict_next();
    // The same doubled amount is asked of the user's data as of the dictionary, so a limit of 100
    // requests up to 200 rows from each.
    const auto wanted = static_cast<std::uint64_t>(effective_limit(predict.limit()));
    for (auto& row : services.user_associations->rows_following(predict.word(), predict.roman(), 2 * wanted)) {
      user_rows.push_back(RawNextWordPrediction{.hanji = std::move(row.next_word),
                                                .tl = std::move(row.next_tl),
                                                .count = row.count,
                                                .last_used_ms = row.last_used,
                                                .source = static_cast<std::int32_t>(Source::User)});
    }
  }
  const engine::NextWordRequest expanded = expand_predict_next(request, std::move(user_rows), services.continuations);
  // The converted method may itself be a refusal. It is passed on unexamined so that the engine
  // still moves to the new generation before returning the error.
  auto recorded = services.engine.handle_recording(intent_from_request(expanded), prediction_config(config), generation,
                                                   services.readings);
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  // The engine's locks are already released here, so storing the associations does not hold up
  // other requests. An empty list is not sent at all.
  if (services.user_associations != nullptr && !recorded->associations.empty()) {
    services.user_associations->record(std::move(recorded->associations));
  }
  return to_response(recorded->result);
}

}  // namespace palvo::nextword
