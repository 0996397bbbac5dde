// Members whose features the core does not have yet. Each answers `Unserved` until its handler is written in
// the feature's own file; remove the line here when that happens.
#include "desktop/ffi/routes.h"

namespace palvo_macos_ffi::runtime {

using palvo::desktop_shell::DesktopRequest;

Served serve_prepare(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_activate(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_key(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_commit_composition(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_cancel(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_release(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_commit_for_symbol_picker(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_insert_symbol(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_represent(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_tps_keyboard_press(const DesktopRequest& r, const RequestContext&) { return unserved(r); }
Served serve_dictionary_search(const DesktopRequest& r, const RequestContext&) { return unserved(r); }

}  // namespace palvo_macos_ffi::runtime
