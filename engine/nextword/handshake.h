// The next-word handshake: after the composing engine answered, every next-word input in the answer becomes one
// next-word request, and the effect is replaced in place by the decision (or removed when there is none).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "composing.pb.h"
#include "engine/nextword/types.h"
#include "envelope.pb.h"
#include "nextword.pb.h"

namespace palvo::nextword {

inline constexpr std::string_view kHandshakeLogCategory = "dispatch::next_word_handshake";

// Serves one next-word request (normally handle_nextword with the dispatcher's services). May throw: a throw is
// caught per effect and the composing answer still stands.
using NextWordHandler = std::function<std::expected<engine::NextWordResponse, NextWordError>(
    const engine::NextWordRequest& request, const engine::AppConfig& config, std::uint64_t generation)>;

bool is_next_word_input(const engine::Effect& effect);

// Rewrites `response` for `request`, which carried `config` (the all-default snapshot when it had none). Without a
// next-word context the inputs are dropped and the commit no longer claims a taught next word.
void run_next_word_handshake(const engine::ComposingRequest& request, const engine::AppConfig& config,
                             engine::ComposingResponse& response, const NextWordHandler& handler);

}  // namespace palvo::nextword
