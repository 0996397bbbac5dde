// May a key that passes through to the client take the place of the automatic space before the caret? Asked by
// the shell before it sends such a key; answered from the request's own settings, without the server lock.
#include "desktop/core/composing/intent_executor.h"
#include "desktop/core/engine/bridge.h"
#include "desktop/ffi/key_translation.h"
#include "desktop/ffi/routes.h"

namespace palvo_macos_ffi::runtime {

Served serve_pass_through_swap(const palvo::desktop_shell::DesktopRequest& request, const RequestContext& context) {
  // The routing table has checked the event and the snapshot; the document is the request's own.
  static const palvo_desktop_core::EngineBridge bridge;
  const auto key = key_translation::snapshot(request.pass_through_swap().event());
  palvo::desktop_shell::DesktopResponse answer;
  answer.mutable_pass_through_swap()->set_may_swap(
      palvo_desktop_core::composing::intent_executor::pass_through_may_swap(key, *context.document, bridge));
  return answer;
}

}  // namespace palvo_macos_ffi::runtime
