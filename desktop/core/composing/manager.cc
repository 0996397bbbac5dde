#include "desktop/core/composing/manager.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "engine/common/log.h"

namespace palvo_desktop_core::composing::manager {
namespace {

constexpr std::string_view kTarget = "palvo_desktop_core::composing::manager";

using engine::transition::Effect;

// A letter or white space anywhere keeps the text from the next-word engine: it is a word, not a mark.
bool holds_letter_or_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) continue;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    if (c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return true;
  }
  return false;
}

}  // namespace

std::uint32_t utf16_length(std::string_view text) {
  std::uint32_t units = 0;
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    if ((b & 0xC0) == 0x80) continue;  // continuation bytes add nothing
    units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::uint32_t ComposingManager::candidate_anchor_utf16() const {
  if (composition_input_mode_ == InputMode::Tps) return caret_utf16_;
  return utf16_length(display_text_);
}

void log_action(std::string_view name) { palvo::log::debug(kTarget, "{}", name); }

ComposingManager::ComposingManager(std::shared_ptr<const SettingsProvider> settings, NextWordPort& next_word,
                                   const Clock& clock, const EngineBridge& bridge)
    : settings_(std::move(settings)), next_word_(&next_word), clock_(&clock), bridge_(&bridge) {}

void ComposingManager::reset() {
  raw_input_.clear();
  display_text_.clear();
  caret_utf16_ = 0;
  composition_settings_.reset();
  composing_ = false;
  composition_input_mode_.reset();
}

EngineSettings ComposingManager::settings_of_composition(const SettingsDocument& document) const {
  if (composition_settings_ && composition_input_mode_ == InputMode::Tps) return *composition_settings_;
  return document.engine_settings();
}

void ComposingManager::absorb(const ComposingTransition& transition, const EngineSettings& settings) {
  composing_ = transition.composing;
  raw_input_ = transition.raw_input;
  display_text_ = transition.display_text;
  caret_utf16_ = transition.caret_utf16;
  if (transition.composing) {
    if (!composition_input_mode_) composition_input_mode_ = settings.input_mode;
  } else {
    composition_input_mode_.reset();
    composition_settings_.reset();
  }
}

void ComposingManager::apply(const std::optional<ComposingTransition>& transition, const EngineSettings& settings,
                             ComposingEffectExecutor& executor) {
  if (transition) apply(*transition, settings, executor);
}

void ComposingManager::apply(const ComposingTransition& transition, const EngineSettings& settings,
                             ComposingEffectExecutor& executor) {
  absorb(transition, settings);
  if (transition.composing && settings.input_mode == InputMode::Tps && transition.has(Effect::Kind::UpdatePreedit)) {
    composition_settings_ = settings;
  }
  for (const auto& effect : transition.effects) {
    if (effect.kind == Effect::Kind::NextWordDecided) continue;
    executor.execute(effect);
  }
}

presentation::Presentation ComposingManager::presentation(const std::vector<ContinuousCandidate>& candidates,
                                                          std::vector<PresentedCandidate> storage) const {
  return presentation::present(candidates, document()->engine_settings(), std::move(storage));
}

std::optional<ContinuousFetchResult> ComposingManager::send(palvo::engine::ComposingRequest method,
                                                           std::string_view operation,
                                                           const EngineSettings& settings,
                                                           std::vector<ContinuousCandidate> storage) const {
  return bridge_->composing_answer(std::move(method), operation, generation_, clock_->now_ms(), app_config(settings),
                                   std::move(storage));
}

void ComposingManager::cancel_composition(ComposingEffectExecutor& executor) {
  log_action("cancelComposition");
  palvo::engine::ComposingRequest method;
  method.mutable_reset();
  auto response = bridge_->composing_response(std::move(method), "composingReset", generation_, clock_->now_ms(),
                                              std::nullopt);
  if (!response) return;
  apply(ComposingTransition::decode(*response), document()->engine_settings(), executor);
}

std::optional<CompositionCommit> ComposingManager::commit_composition(ComposingEffectExecutor& executor) {
  log_action("commitComposition");
  const EngineSettings settings = settings_of_composition();
  const bool as_shown = composition_input_mode_ == InputMode::Tps;
  auto result = as_shown ? bridge_->commit_as_shown(settings, generation_, clock_->now_ms())
                         : bridge_->commit_raw(settings, generation_, clock_->now_ms());
  if (!result) return std::nullopt;
  apply(result->transition, settings, executor);
  if (!result->finalized()) return std::nullopt;
  if (!result->taught_next_word) next_word_->forget_context(settings, generation_, clock_->now_ms());
  return CompositionCommit{std::move(result->document_text), result->outcome,
                           result->wrote_romanization,        result->earns_auto_space,
                           result->leaves_trailing_auto_space, result->taught_next_word};
}

void ComposingManager::note_character_typed_outside_composition(std::string_view text) {
  if (text.empty() || holds_letter_or_space(text)) return;
  next_word_->character_typed(text, document()->engine_settings(), generation_, clock_->now_ms());
}

void ComposingManager::forget_context(const EngineSettings& settings) {
  next_word_->forget_context(settings, generation_, clock_->now_ms());
}

}  // namespace palvo_desktop_core::composing::manager
