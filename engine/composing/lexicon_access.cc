#include "engine/composing/lexicon_access.h"

#include <optional>

#include "engine/lexicon/lexicon_state.h"

namespace palvo::composing {

bool InstalledLexicon::with_lexicon(const std::function<void(const LexiconView&)>& use) const {
  return lexicon::handle::state().read([&](const lexicon::handle::EngineState* state) {
    if (!state) return false;
    std::optional<InventorySyllables> syllables;
    if (state->syllable_inventory) syllables.emplace(*state->syllable_inventory);
    LexiconView view;
    view.index = state->prefix_index ? &*state->prefix_index : nullptr;
    view.reader = state->dictionary_reader ? &*state->dictionary_reader : nullptr;
    view.syllables = syllables ? &*syllables : nullptr;
    use(view);
    return true;
  });
}

const InstalledLexicon& InstalledLexicon::instance() {
  static const InstalledLexicon installed;
  return installed;
}

}  // namespace palvo::composing
