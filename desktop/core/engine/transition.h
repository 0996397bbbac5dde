// The desktop's reading of one composing answer: the preedit, the engine effects it keeps, and the candidates
// and commit resolution that some answers carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "composing.pb.h"

namespace palvo_desktop_core::engine::transition {

// One kept engine effect. Only update-preedit carries a text and a caret, only commit-text a text.
struct Effect {
  enum class Kind : std::uint8_t {
    UpdatePreedit,
    ClearPreedit,
    CommitText,
    ClearCandidates,
    RefreshCandidates,
    ResetCandidateContext,
    NextWordDecided,
  };
  Kind kind = Kind::ClearPreedit;
  std::string text;
  std::uint32_t caret_utf16 = 0;

  bool operator==(const Effect&) const = default;
};

struct ComposingTransition {
  std::string raw_input;
  std::string display_text;
  std::uint32_t caret_utf16 = 0;
  std::vector<Effect> effects;
  bool composing = false;

  // Never fails. The next-word handshake members should never reach the desktop: each is dropped with an
  // error log line; an effect without a member is skipped.
  static ComposingTransition decode(const palvo::engine::ComposingResponse& response);

  bool has(Effect::Kind kind) const;
  bool operator==(const ComposingTransition&) const = default;
};

// One candidate of the answer's continuous list, every field of the engine's candidate.
struct ContinuousCandidate {
  enum class CellScript : std::uint8_t { Paired = 0, Han = 1, Roman = 2 };

  std::string display_text;
  std::string roman;
  std::string canonical_tl;
  std::string tps_text;
  std::optional<std::string> hanji;
  CellScript cell_script = CellScript::Paired;
  std::uint32_t consumed_span_end = 0;  // a byte offset into the raw input
  std::uint32_t syllable_count = 0;

  static ContinuousCandidate decode(const palvo::engine::CandidateMessage& message);
  bool has_hanji() const { return hanji && !hanji->empty(); }
  bool operator==(const ContinuousCandidate&) const = default;
};

struct ContinuousFetchResult {
  ComposingTransition transition;
  std::optional<std::vector<ContinuousCandidate>> candidates;  // absent without a `continuous` member

  static ContinuousFetchResult decode(const palvo::engine::ComposingResponse& response);
  bool operator==(const ContinuousFetchResult&) const = default;
};

}  // namespace palvo_desktop_core::engine::transition

namespace palvo_desktop_core {
using engine::transition::ComposingTransition;
using engine::transition::ContinuousCandidate;
using engine::transition::ContinuousFetchResult;
}  // namespace palvo_desktop_core
