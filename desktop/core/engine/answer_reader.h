// A direct reader of the engine's composing answers into the desktop's own records. The generic road (strict
// decode into protobuf messages, then copying every text out of them) cost more than the rest of the desktop's
// work on a key once the answer carries a long candidate list. This reader builds each text once, straight
// from the bytes. It takes only answers it reads exactly as the generic road does: anything else (another id, an
// error, another member, a declared field with another wire type, a group, a next-word member, a commit
// resolution, cut-short input) is left to the generic road, which gives the answer or its diagnosis. Texts are
// not checked for UTF-8 again: they come from this process's own engine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "desktop/core/engine/transition.h"

namespace palvo_desktop_core::engine::answer_reader {

// The composing answer to request `id`, read as `ContinuousFetchResult::decode` reads the decoded message, or
// nothing when the answer must go the generic road. A candidate list is read over `storage` (nothing of it shows
// through), so a caller that hands back the last list spares the allocation of a new one and of most texts.
std::optional<ContinuousFetchResult> read_composing_answer(std::span<const std::uint8_t> bytes, std::uint32_t id,
                                                           std::vector<ContinuousCandidate> storage = {});

}  // namespace palvo_desktop_core::engine::answer_reader
