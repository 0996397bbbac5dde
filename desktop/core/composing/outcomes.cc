#include "desktop/core/composing/outcomes.h"

namespace palvo_desktop_core::composing::outcomes {
namespace {

std::string_view flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string debug_form(const CandidateCommitOutcome& outcome) {
  struct Form {
    std::string operator()(const Unavailable&) const { return "Unavailable"; }
    std::string operator()(const Ignored&) const { return "Ignored"; }
    std::string operator()(const Nailed& nailed) const {
      return "Nailed { refetch: " + std::string(flag(nailed.refetch)) + " }";
    }
    std::string operator()(const Finalized& finalized) const {
      return "Finalized { earns_auto_space: " + std::string(flag(finalized.earns_auto_space)) + " }";
    }
  };
  return std::visit(Form{}, outcome);
}

}  // namespace palvo_desktop_core::composing::outcomes
