/*
 * Ties request members to a lane, the checks made before the handler and the handler itself, in
 * one constant table. Shell takes the table as a span and does its own lookup; the functions here
 * serve callers that want a route or its name without a server.
 */
#include "desktop/ffi/routes.h"

#include <array>

namespace palvo_macos_ffi::runtime {
namespace {

using R = palvo::desktop_shell::DesktopRequest;
constexpr Lane kLocked = Lane::ServerLock;
constexpr Lane kFree = Lane::Unlocked;

// The size must equal the number of rows. A larger size would add zeroed rows whose member is 0,
// the case of a request with nothing set, and whose handler is null. For locked rows Shell checks
// only kConfigured; kEvent and kSnapshot take effect on free rows, and a kEvent row also needs a
// case in carries_event.
constexpr std::array<Route, 22> kRoutes{{
    {R::kVersion, "version", kLocked, kNothing, &serve_version},
    {R::kConfigure, "configure", kLocked, kNothing, &serve_configure},
    {R::kPrepare, "prepare", kLocked, kConfigured, &serve_prepare},
    {R::kActivate, "activate", kLocked, kConfigured, &serve_activate},
    {R::kKey, "key", kLocked, kConfigured, &serve_key},
    {R::kCommitComposition, "commit_composition", kLocked, kConfigured, &serve_commit_composition},
    {R::kCancel, "cancel", kLocked, kConfigured, &serve_cancel},
    {R::kRelease, "release", kLocked, kConfigured, &serve_release},
    {R::kCommitForSymbolPicker, "commit_for_symbol_picker", kLocked, kConfigured, &serve_commit_for_symbol_picker},
    {R::kInsertSymbol, "insert_symbol", kLocked, kConfigured, &serve_insert_symbol},
    {R::kRepresent, "represent", kLocked, kConfigured, &serve_represent},
    {R::kPress, "press", kFree, kEvent, &serve_press},
    {R::kChord, "chord", kFree, kNothing, &serve_chord},
    {R::kComposingShortcuts, "composing_shortcuts", kFree, kSnapshot, &serve_composing_shortcuts},
    {R::kSymbolPickerKey, "symbol_picker_key", kFree, kEvent | kSnapshot, &serve_symbol_picker_key},
    {R::kSwitchInputMode, "switch_input_mode", kFree, kNothing, &serve_switch_input_mode},
    {R::kTpsKeyboardRows, "tps_keyboard_rows", kFree, kNothing, &serve_tps_keyboard_rows},
    {R::kTpsKeyboardPress, "tps_keyboard_press", kLocked, kConfigured, &serve_tps_keyboard_press},
    {R::kDictionarySearch, "dictionary_search", kFree, kConfigured | kSnapshot, &serve_dictionary_search},
    {R::kPassThroughSwap, "pass_through_swap", kFree, kEvent | kSnapshot, &serve_pass_through_swap},
    {R::kSymbolPickerSymbols, "symbol_picker_symbols", kFree, kNothing, &serve_symbol_picker_symbols},
    {R::kNoteRecentSymbol, "note_recent_symbol", kFree, kNothing, &serve_note_recent_symbol},
}};

}  // namespace

std::span<const Route> routes() { return kRoutes; }

// A linear search; a request with no member set matches no row and gives null.
const Route* route_of(R::RequestCase member) {
  for (const Route& route : kRoutes) {
    if (route.member == member) return &route;
  }
  return nullptr;
}

// Falls back to "unknown" when the member has no row, so the refusal still carries a detail.
Served unserved(const R& request) {
  const Route* route = route_of(request.request_case());
  return std::unexpected(Refusal{Refusal::Kind::Unserved, std::string(route != nullptr ? route->name : "unknown")});
}

}  // namespace palvo_macos_ffi::runtime
