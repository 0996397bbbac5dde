/*
 * Pairs each kind of refusal with its fixed text in one place, while internal takes its text from
 * the caller. The request tests compare some of these texts word for word, so rewording one can
 * break them.
 */
#include "engine/nextword/types.h"

#include <utility>

namespace palvo::nextword {

NextWordError NextWordError::missing_method() {
  return {NextWordErrorKind::MissingMethod, "nextword request missing method"};
}
NextWordError NextWordError::missing_decision_input() {
  return {NextWordErrorKind::MissingDecisionInput, "intent missing decision input"};
}
NextWordError NextWordError::invalid_source() {
  return {NextWordErrorKind::InvalidSource, "invalid Source on RawNextWordPrediction"};
}
NextWordError NextWordError::predict_next_not_expanded() {
  return {NextWordErrorKind::PredictNextNotExpanded, "PredictNext must be expanded by engine/dispatch"};
}
NextWordError NextWordError::internal(std::string text) { return {NextWordErrorKind::Internal, std::move(text)}; }

}  // namespace palvo::nextword
