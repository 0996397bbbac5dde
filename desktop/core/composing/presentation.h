// The candidates behind the list on screen, and how each engine candidate becomes a cell under the user's
// display settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/core/engine/transition.h"
#include "desktop/core/engine_settings.h"

namespace palvo_desktop_core::composing::presentation {

struct PresentedCandidate {
  std::string text;
  std::optional<std::string> annotation;
  // Only a roman cell whose candidate has a Han text: committing it in the other script gives the Han text.
  bool has_han_form = false;

  bool operator==(const PresentedCandidate&) const = default;
};

struct Presentation {
  std::vector<PresentedCandidate> cells;  // one per candidate, same order
  bool leads_with_literal_roman = false;
};

// One cell per candidate under `settings` (the settings in force, not those of the composition), written over
// the cells of `storage` (nothing of them shows through), so their texts keep their buffers.
Presentation present(const std::vector<ContinuousCandidate>& candidates, const EngineSettings& settings,
                     std::vector<PresentedCandidate> storage = {});

// Index i of both lists is one candidate. The list counts as open while `presented` is not empty.
class CandidateSource {
 public:
  const std::vector<ContinuousCandidate>& continuous() const { return continuous_; }
  const std::vector<PresentedCandidate>& presented() const { return presented_; }
  bool leads_with_literal_roman() const { return leads_with_literal_roman_; }
  bool is_open() const { return !presented_.empty(); }
  // Below the length of both lists.
  bool holds(std::size_t index) const { return index < continuous_.size() && index < presented_.size(); }

  void replace(std::vector<ContinuousCandidate> continuous, Presentation presentation);
  void clear();
  // `clear`, handing out the lists held so far, whose storage a new list may reuse.
  struct Storage {
    std::vector<ContinuousCandidate> continuous;
    std::vector<PresentedCandidate> presented;
  };
  Storage clear_keeping_storage();

 private:
  std::vector<ContinuousCandidate> continuous_;
  std::vector<PresentedCandidate> presented_;
  bool leads_with_literal_roman_ = false;
};

}  // namespace palvo_desktop_core::composing::presentation

namespace palvo_desktop_core {
using composing::presentation::CandidateSource;
using composing::presentation::PresentedCandidate;
}  // namespace palvo_desktop_core
