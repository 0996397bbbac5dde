/*
 * Builds the whole table from one settings document, with a row for each action and a field for
 * each of its slots. The bindings supply the chords in force and the slot-key set, while stored
 * chords are read from the document again.
 */
#include "desktop/core/keys/shortcut_table.h"

#include "desktop/core/keys/bindings.h"
#include "desktop/core/keys/shortcut_labels.h"

namespace palvo_desktop_core::keys::shortcut_table {

ComposingShortcutTable composing_shortcut_table(const SettingsDocument& document) {
  const ComposingKeyBindings bindings = ComposingKeyBindings::from_document(document);
  const CandidateSlotKeySet set = bindings.slot_key_set();
  ComposingShortcutTable table;
  for (const action::ComposingAction act : action::kAllActions) {
    // The reference points into the vector, so it may be used only until the next emplace_back.
    ComposingShortcut& row = table.actions.emplace_back(ComposingShortcut{
        std::string(action::name(act)), std::string(action::label_key(act)), action::group(act), {}, {}});
    for (const action::ChordSlot& slot : action::fields_of(act)) {
      const ComposingKeyChord* bound = bindings.chord_for(slot);
      // The bound chord can be absent while a stored one exists, as when a later customised slot
      // has taken it.
      row.fields.push_back(ComposingShortcutField{
          action::settings_key_name(slot),
          bound ? std::optional(*bound) : std::nullopt,
          action::shipped_chord(slot),
          bindings::stored_composing_chord(document, slot).chord,
      });
    }
    // Under tpsDigits the text stays empty.
    if (act == action::ComposingAction::commitAlternateScript && set != CandidateSlotKeySet::tpsDigits) {
      row.fixed_keys = ComposingKeyChord::display_of(shortcut_labels::slot_keys_run(set), true, false, false, false);
    }
  }
  table.slot_keys = shortcut_labels::slot_keys_label(set);
  table.navigation_keys = kNavigationKeys;
  table.caret_chords = shortcut_labels::caret_chords_label();
  return table;
}

}  // namespace palvo_desktop_core::keys::shortcut_table
