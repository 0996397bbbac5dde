/*
 * Turns a key into one picker intent by trying Escape, plain arrow and page keys, slot keys and
 * then the bound actions. The first match wins, and a key that matches nothing closes the picker
 * and passes through.
 */
#include "desktop/core/keys/symbol_picker.h"

namespace palvo_desktop_core::keys::symbol_picker {
namespace {

using Kind = SymbolPickerIntent::Kind;
using action::ComposingAction;

}  // namespace

SymbolPickerIntent SymbolPickerIntent::intent(const KeyEventSnapshot& event, const ComposingKeyBindings& bindings) {
  // Escape still closes with shift held, but not with control, option or command.
  if (event.characters == "\x1B" && event.no_command_modifier()) return of(Kind::Close);
  if (event.no_modifier() && event.arrow_or_page) return navigate(*event.arrow_or_page);
  // Slot keys come before bindings, so a chord on a bare slot key cannot trigger its action here.
  if (const auto slot = slot_key_set::slot_for_event(bindings.slot_key_set(), event)) {
    return pick_slot(*slot);
  }
  const std::optional<ComposingAction> action = bindings.action_for(event);
  if (!action) return of(Kind::CloseAndPassThrough);
  switch (*action) {
    case ComposingAction::nextCandidate: return navigate(CandidateNavigation::NextCandidate);
    case ComposingAction::previousCandidate: return navigate(CandidateNavigation::PreviousCandidate);
    case ComposingAction::pageForward: return navigate(CandidateNavigation::PageDown);
    case ComposingAction::pageBackward: return navigate(CandidateNavigation::PageUp);
    case ComposingAction::confirmHighlighted:
    // With no composition text to convert, both actions simply confirm.
    case ComposingAction::commitAlternateScript: return of(Kind::Confirm);
    case ComposingAction::commitLiteral: break;
  }
  return of(Kind::CloseAndPassThrough);
}

}  // namespace palvo_desktop_core::keys::symbol_picker
