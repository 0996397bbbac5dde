// What committing one candidate came to.
#pragma once

#include <string>
#include <variant>

namespace palvo_desktop_core::composing::outcomes {

struct Unavailable {
  bool operator==(const Unavailable&) const = default;
};
struct Ignored {
  bool operator==(const Ignored&) const = default;
};
struct Nailed {
  bool refetch = false;
  bool operator==(const Nailed&) const = default;
};
struct Finalized {
  bool earns_auto_space = false;
  bool operator==(const Finalized&) const = default;
};

using CandidateCommitOutcome = std::variant<Unavailable, Ignored, Nailed, Finalized>;

// "Unavailable", "Ignored", "Nailed { refetch: true }", "Finalized { earns_auto_space: false }".
std::string debug_form(const CandidateCommitOutcome& outcome);

}  // namespace palvo_desktop_core::composing::outcomes

namespace palvo_desktop_core {
using composing::outcomes::CandidateCommitOutcome;
}  // namespace palvo_desktop_core
