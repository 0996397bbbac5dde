/*
 * Turns each port call into one next-word request and passes it to the bridge's decide with the
 * settings and generation. The time travels inside the request, in the chosen method's input.
 */
#include "desktop/core/engine/next_word.h"

#include <string>

#include "nextword.pb.h"

namespace palvo_desktop_core::engine::next_word {

void EngineNextWord::character_typed(std::string_view text, const EngineSettings& settings,
                                     std::uint64_t generation, std::int64_t now_ms) {
  palvo::engine::NextWordRequest method;
  auto* selected = method.mutable_word_selected();
  // The text is copied into the request, which therefore does not depend on the caller's buffer.
  selected->set_text(std::string(text));
  selected->mutable_input()->set_now_ms(now_ms);
  bridge_->decide(std::move(method), "nextwordWordSelected", settings, generation);
}

void EngineNextWord::forget_context(const EngineSettings& settings, std::uint64_t generation,
                                    std::int64_t now_ms) {
  palvo::engine::NextWordRequest method;
  method.mutable_reset_all()->mutable_input()->set_now_ms(now_ms);
  bridge_->decide(std::move(method), "nextwordResetAll", settings, generation);
}

}  // namespace palvo_desktop_core::engine::next_word
