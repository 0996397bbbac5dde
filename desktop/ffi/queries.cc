/*
 * Answers the shell's questions about chords, shortcuts, the symbol picker and the keyboard rows
 * by turning a protobuf request into core types, asking the core and copying the result into a
 * reply. Two kinds of "no" are kept apart: a chord the core rejects is a normal reply that holds
 * the rejection, while a missing event or symbol table ends the call with a Refusal. The serve_
 * functions at the end adapt the queries to the routing table and hand over the request's document
 * where settings are read.
 */
#include "desktop/ffi/queries.h"

#include "desktop/core/keys/bindings.h"
#include "desktop/core/keys/chord.h"
#include "desktop/core/keys/shortcut_table.h"
#include "desktop/core/keys/symbol_picker.h"
#include "desktop/core/keys/tps_keyboard_rows.h"
#include "desktop/core/symbols/recent_symbols.h"
#include "desktop/ffi/key_translation.h"
#include "desktop/ffi/routes.h"
#include "engine/common/unicode.h"

namespace palvo_macos_ffi::queries {
namespace {

namespace shell = palvo::desktop_shell;
namespace core = palvo_desktop_core;
using core::ComposingKeyChord;
using runtime::Refusal;

// The three constants belong to different fields: kEscapeKeyCode is compared with the event's own
// key_code, kForwardDelete with its special_key, and kSemicolonKey with the core key code that
// key_translation::snapshot derives.
constexpr std::uint32_t kEscapeKeyCode = 53;
constexpr std::uint32_t kForwardDelete = 0xF728;
constexpr std::uint16_t kSemicolonKey = 0xBA;

// The path becomes the refusal's detail, so debug_form prints Missing("event") for the calls
// below.
Refusal missing(std::string path) { return Refusal{Refusal::Kind::Missing, std::move(path)}; }

void fill(shell::Chord& out, const ComposingKeyChord& chord) {
  out.set_raw(chord.raw_value());
  out.set_display(chord.display());
}

// Maps by position: core value 0 becomes wire value 1, leaving wire 0 unused. Both enums must list
// the same cases in the same order, since a case inserted on one side alone would shift the
// meaning of those after it.
shell::ChordRejection wire(core::ChordRejection rejection) {
  return static_cast<shell::ChordRejection>(static_cast<int>(rejection) + 1);
}

// Same shift by one as for ChordRejection, with the same need to keep both enums in step.
shell::CandidateNavigation wire(core::CandidateNavigation navigation) {
  return static_cast<shell::CandidateNavigation>(static_cast<int>(navigation) + 1);
}

struct Modifiers {
  bool shift, control, option, command;
  bool none() const { return !shift && !control && !option && !command; }
};

// Tests the four known bits and drops the rest, so none() can be true while other flag bits are
// set. For example, 0x120000 gives shift and command only.
Modifiers modifiers_of(std::uint64_t flags) {
  return {(flags & key_translation::kShiftFlag) != 0, (flags & key_translation::kControlFlag) != 0,
          (flags & key_translation::kOptionFlag) != 0, (flags & key_translation::kCommandFlag) != 0};
}

// Compares decoded code points, not bytes, so absent text, empty text and text of two or more
// characters are all false.
bool is_single(const std::optional<std::string>& text, char32_t c) {
  return text && palvo::unicode::decode(*text) == std::vector<char32_t>{c};
}

// A document of the core's own making for one query, holding the request's recent symbols.
core::SettingsDocument recent_document(const google::protobuf::RepeatedPtrField<std::string>& texts) {
  core::SettingsDocument document;
  // The core's recent-symbol functions read a settings document and not a list, so the strings go
  // in under that setting's name, in the order given.
  document.set_string_list(core::setting_names::kRecentSymbols, {texts.begin(), texts.end()});
  return document;
}

}  // namespace

// The branches run from special to general and the first match wins: clear, leave the field, two
// refusals, then an ordinary chord. The first three need all four modifiers up, so Escape or
// Delete with a modifier held goes on to the later branches.
Answer press(const shell::PressRequest& request) {
  if (!request.has_event()) return std::unexpected(missing("event"));
  const shell::KeyEvent& event = request.event();
  const Modifiers mods = modifiers_of(event.modifier_flags());
  std::optional<std::string> text;
  if (event.has_characters_ignoring_modifiers()) text = event.characters_ignoring_modifiers();
  else if (event.has_characters()) text = event.characters();
  // Forward delete is rewritten as the delete character so that it meets the same test as the
  // delete key below. With a modifier held, its text stays as the event gave it.
  if (mods.none() && event.has_special_key() && event.special_key() == kForwardDelete) text = "\x7F";
  const std::optional<std::uint16_t> code = key_translation::snapshot(event).key_code;

  shell::DesktopResponse answer;
  shell::PressReply& reply = *answer.mutable_press();
  // Must come before chord making, or an unmodified delete would be offered as a chord instead of
  // blanking the field.
  if (mods.none() && (is_single(text, 0x08) || is_single(text, 0x7F))) {
    reply.set_action(shell::RECORDER_ACTION_BLANK);
  } else if (mods.none() && event.has_key_code() && event.key_code() == kEscapeKeyCode) {
    reply.set_action(shell::RECORDER_ACTION_BLUR);
  } else if (mods.none() && is_single(text, 0x1B)) {
    // An escape character that does not come from the Escape key.
    reply.set_refused(shell::CHORD_REJECTION_RESERVED_KEY);
  } else if (mods.shift && !mods.control && !mods.option && !mods.command && code &&
             ((*code >= 0x31 && *code <= 0x39) || *code == kSemicolonKey)) {
    // Shift with these keys types romanization ("!" is shift with 1).
    reply.set_refused(shell::CHORD_REJECTION_TYPES_ROMANIZATION);
  } else {
    // Text may still be absent here; make decides, and its error goes into the reply as a refusal
    // the recorder can show. Shift with 0 also gets this far, as the range above starts at 0x31.
    const auto made = ComposingKeyChord::make(text, mods.shift, mods.control, mods.option, mods.command);
    if (made) fill(*reply.mutable_recorded(), *made);
    else reply.set_refused(wire(made.error()));
  }
  return answer;
}

// Builds the chord straight from the key text and modifier bits, without the recorder's special
// cases in press. A rejection is still a successful answer.
Answer chord(const shell::ChordRequest& request) {
  const Modifiers mods = modifiers_of(request.modifier_flags());
  const auto made = ComposingKeyChord::make(request.key(), mods.shift, mods.control, mods.option, mods.command);
  shell::DesktopResponse answer;
  if (made) fill(*answer.mutable_chord()->mutable_chord(), *made);
  else answer.mutable_chord()->set_rejection(wire(made.error()));
  return answer;
}

Answer composing_shortcuts(const core::SettingsDocument& document) {
  const auto table = core::keys::shortcut_table::composing_shortcut_table(document);
  shell::DesktopResponse answer;
  shell::ComposingShortcutsReply& reply = *answer.mutable_composing_shortcuts();
  // Rows and fields are copied in the table's order.
  for (const auto& row : table.actions) {
    shell::ComposingShortcut& out = *reply.add_actions();
    out.set_name(row.name);
    out.set_label_key(row.label_key);
    out.set_group(row.group);
    for (const auto& field : row.fields) {
      shell::ComposingShortcutField& f = *out.add_fields();
      f.set_settings_key(field.settings_key);
      // Calling a mutable_ accessor creates the submessage, so each chord is tested first; an
      // absent chord then stays unset and differs from an empty one.
      if (field.chord) fill(*f.mutable_chord(), *field.chord);
      if (field.shipped_chord) fill(*f.mutable_shipped_chord(), *field.shipped_chord);
      if (field.stored_chord) fill(*f.mutable_stored_chord(), *field.stored_chord);
    }
    out.set_fixed_keys(row.fixed_keys);
  }
  reply.set_slot_keys(table.slot_keys);
  reply.set_navigation_keys(table.navigation_keys);
  reply.set_caret_chords(table.caret_chords);
  return answer;
}

// The bindings are rebuilt from the given document on each call, so a changed shortcut takes
// effect with the request that carries it.
Answer symbol_picker_key(const shell::SymbolPickerKeyRequest& request, const core::SettingsDocument& document) {
  if (!request.has_event()) return std::unexpected(missing("event"));
  const auto bindings = core::ComposingKeyBindings::from_document(document);
  const auto intent = core::SymbolPickerIntent::intent(key_translation::snapshot(request.event()), bindings);
  shell::DesktopResponse answer;
  shell::SymbolPickerReply& reply = *answer.mutable_symbol_picker();
  using Kind = core::SymbolPickerIntent::Kind;
  // There is no default case, so a kind added to the core needs its own line here or the reply
  // leaves with no field set. The slot passes through unchanged, unlike the navigation value,
  // which wire shifts by one.
  switch (intent.kind) {
    case Kind::Close: reply.set_action(shell::SYMBOL_PICKER_ACTION_CLOSE); break;
    case Kind::Navigate: reply.set_navigate(wire(intent.navigation)); break;
    case Kind::PickSlot: reply.set_pick_slot(intent.slot); break;
    case Kind::Confirm: reply.set_action(shell::SYMBOL_PICKER_ACTION_CONFIRM); break;
    case Kind::CloseAndPassThrough: reply.set_action(shell::SYMBOL_PICKER_ACTION_CLOSE_AND_PASS_THROUGH); break;
  }
  return answer;
}

Answer tps_keyboard_rows() {
  shell::DesktopResponse answer;
  shell::TpsKeyboardRowsReply& reply = *answer.mutable_tps_keyboard_rows();
  for (const auto& row : core::keys::tps_keyboard_rows::tps_keyboard_rows()) {
    shell::TpsKeyboardRow& out = *reply.add_rows();
    out.set_indent(row.indent);
    for (const auto& cap : row.caps) {
      shell::TpsKeyCap& c = *out.add_caps();
      c.set_label(cap.label);
      c.set_glyph(cap.glyph);
      // Left unset when the cap has no shifted glyph, so the shell can tell that from an empty
      // one.
      if (cap.shift_glyph) c.set_shift_glyph(*cap.shift_glyph);
    }
  }
  return answer;
}

Answer symbol_picker_symbols(const shell::SymbolPickerSymbolsRequest& request,
                             const std::optional<core::symbols::SymbolTable>& table) {
  const auto recent = core::symbols::recent_symbols(recent_document(request.recent_symbols()));
  // Without a table there is nothing to list, so the query is refused, even if the request brought
  // recent symbols.
  if (!table) return std::unexpected(Refusal{Refusal::Kind::NoSymbolTable, {}});
  shell::DesktopResponse answer;
  for (std::string& symbol : core::symbols::symbol_list(*table, recent)) {
    answer.mutable_symbol_picker_symbols()->add_symbols(std::move(symbol));
  }
  return answer;
}

// Works on a scratch document that is dropped on return, so the updated list exists only in the
// reply and the caller has to keep it.
Answer note_recent_symbol(const shell::NoteRecentSymbolRequest& request) {
  core::SettingsDocument document = recent_document(request.recent_symbols());
  const auto noted = core::symbols::note_recent_symbol(core::symbols::recent_symbols(document), request.symbol());
  if (noted.changed) document.set_string_list(core::setting_names::kRecentSymbols, noted.recent.texts());
  shell::DesktopResponse answer;
  shell::NoteRecentSymbolReply& reply = *answer.mutable_note_recent_symbol();
  reply.set_changed(noted.changed);
  // Read back through the document, so the reply holds the list as recent_symbols would read it
  // next time. When nothing changed, this is the request's list read the same way.
  const core::symbols::RecentSymbols stored = core::symbols::recent_symbols(document);
  for (const std::string& symbol : stored.texts()) reply.add_recent_symbols(symbol);
  return answer;
}

}  // namespace palvo_macos_ffi::queries

// The routes of these queries. The routing has already refused a request without its event or snapshot, and
// handed the document of the request's own snapshot to those that need one.
namespace palvo_macos_ffi::runtime {

using palvo::desktop_shell::DesktopRequest;

// queries::Answer holds a bare DesktopResponse; on return it becomes a Served through the implicit
// constructor of runtime::Answer, with cell_lists empty. A refusal passes through as it is.
Served serve_press(const DesktopRequest& r, const RequestContext&) { return queries::press(r.press()); }
Served serve_chord(const DesktopRequest& r, const RequestContext&) { return queries::chord(r.chord()); }
// The dereference relies on kSnapshot in this member's route; without that bit an unlocked request
// gets a null document.
Served serve_composing_shortcuts(const DesktopRequest&, const RequestContext& context) {
  return queries::composing_shortcuts(*context.document);
}
Served serve_symbol_picker_key(const DesktopRequest& r, const RequestContext& context) {
  return queries::symbol_picker_key(r.symbol_picker_key(), *context.document);
}
Served serve_tps_keyboard_rows(const DesktopRequest&, const RequestContext&) { return queries::tps_keyboard_rows(); }
Served serve_symbol_picker_symbols(const DesktopRequest& r, const RequestContext&) {
  return queries::symbol_picker_symbols(r.symbol_picker_symbols(), palvo_desktop_core::symbols::SymbolTable::bundled());
}
Served serve_note_recent_symbol(const DesktopRequest& r, const RequestContext&) {
  return queries::note_recent_symbol(r.note_recent_symbol());
}

}  // namespace palvo_macos_ffi::runtime
