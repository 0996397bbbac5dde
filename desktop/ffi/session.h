// The session layer: the nine per-session requests of the shell, each checked field by field, then served for
// the owner of the shared composing context and answered with a SessionReply. Runs under the server lock, with
// the request's settings installed as the document in force.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "desktop/core/desktop_runtime.h"
#include "desktop/ffi/runtime.h"
#include "desktop_shell.pb.h"

namespace palvo_macos_ffi::session {

// A session reply, with the cells of its candidates_changed effects in wire form beside it (runtime::Answer).
struct SessionAnswer {
  // Implicit, so that a request without a list answers with its message as it is.
  SessionAnswer(palvo::desktop_shell::SessionReply message) : reply(std::move(message)) {}
  palvo::desktop_shell::SessionReply reply;
  std::vector<std::string> cell_lists;
};

using Reply = std::expected<SessionAnswer, runtime::Refusal>;

// One request's view of the configured core: the runtime and the document in force.
class Session {
 public:
  Session(const palvo_desktop_core::DesktopRuntime& runtime, palvo_desktop_core::SharedSettingsDocument document)
      : runtime_(&runtime), document_(std::move(document)) {}

  Reply activate(const palvo::desktop_shell::ActivateRequest& request) const;
  Reply release(const palvo::desktop_shell::ReleaseRequest& request) const;
  Reply key(const palvo::desktop_shell::KeyRequest& request) const;
  Reply cancel(const palvo::desktop_shell::CancelRequest& request) const;
  Reply commit_composition(const palvo::desktop_shell::CommitCompositionRequest& request) const;
  Reply commit_for_symbol_picker(const palvo::desktop_shell::CommitForSymbolPickerRequest& request) const;
  Reply insert_symbol(const palvo::desktop_shell::InsertSymbolRequest& request) const;
  Reply tps_keyboard_press(const palvo::desktop_shell::TpsKeyboardPressRequest& request) const;
  Reply represent(const palvo::desktop_shell::RepresentRequest& request) const;

 private:
  const palvo_desktop_core::DesktopRuntime* runtime_;
  palvo_desktop_core::SharedSettingsDocument document_;
};

}  // namespace palvo_macos_ffi::session
