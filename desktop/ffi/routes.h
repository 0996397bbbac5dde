// The routing table of the shell protocol: for every request member, its lane, what it needs before its
// handler runs, and the handler. A member's handler is a plain function declared here and defined in the file
// of its feature; a member without a handler yet would answer `Unserved`.
#pragma once

#include "desktop/ffi/runtime.h"

namespace palvo_macos_ffi::runtime {

// The route of a member in `routes()`, or null.
const Route* route_of(palvo::desktop_shell::DesktopRequest::RequestCase member);

// Answers `Unserved` with the member's name.
Served unserved(const palvo::desktop_shell::DesktopRequest& request);

// Handlers.
Served serve_version(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_configure(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_prepare(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_activate(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_key(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_commit_composition(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_cancel(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_release(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_commit_for_symbol_picker(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_insert_symbol(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_represent(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_press(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_chord(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_composing_shortcuts(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_symbol_picker_key(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_switch_input_mode(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_tps_keyboard_rows(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_tps_keyboard_press(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_dictionary_search(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_pass_through_swap(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_symbol_picker_symbols(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);
Served serve_note_recent_symbol(const palvo::desktop_shell::DesktopRequest&, const RequestContext&);

}  // namespace palvo_macos_ffi::runtime
