// The stateless queries of the shell about keys, shortcuts and symbols. Each answers from its own
// request (and, where it reads settings, the request's own document) and touches no server state: none takes
// the server lock, none installs a document.
#pragma once

#include <expected>
#include <optional>

#include "desktop/core/settings_document.h"
#include "desktop/core/symbols/symbol_table.h"
#include "desktop/ffi/runtime.h"
#include "desktop_shell.pb.h"

namespace palvo_macos_ffi::queries {

using Answer = std::expected<palvo::desktop_shell::DesktopResponse, runtime::Refusal>;

// The shortcut recorder's key press: a chord, a refusal or a command to the recorder.
Answer press(const palvo::desktop_shell::PressRequest& request);
// The composing chord a key and modifier word make; never refused.
Answer chord(const palvo::desktop_shell::ChordRequest& request);
// The composing-shortcut table under the request's own document.
Answer composing_shortcuts(const palvo_desktop_core::SettingsDocument& document);
// What a key means while the symbol picker is open.
Answer symbol_picker_key(const palvo::desktop_shell::SymbolPickerKeyRequest& request,
                         const palvo_desktop_core::SettingsDocument& document);
Answer tps_keyboard_rows();
// `table` is the built-in symbol table, absent when it did not load.
Answer symbol_picker_symbols(const palvo::desktop_shell::SymbolPickerSymbolsRequest& request,
                             const std::optional<palvo_desktop_core::symbols::SymbolTable>& table);
Answer note_recent_symbol(const palvo::desktop_shell::NoteRecentSymbolRequest& request);

}  // namespace palvo_macos_ffi::queries
