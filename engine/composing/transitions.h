#pragma once
// The state machine of the one composition: every intent in the idle and the composing state.
#include <memory>

#include "engine/composing/handle.h"
#include "engine/composing/lexicon_access.h"

namespace palvo::composing::transition {

// The transitions over `lexicon` (the installed lexicon in production; tests hand in their own). The listing
// query is the candidate listing of this build.
std::unique_ptr<Transitions> make_transitions(const LexiconAccess& lexicon = InstalledLexicon::instance());

}  // namespace palvo::composing::transition
