// prepare: the first-key setup, once per process; every prepare answers the statistics it kept.
#include "desktop/core/engine/first_key_setup.h"
#include "desktop/ffi/routes.h"

namespace palvo_macos_ffi::runtime {

Served serve_prepare(const palvo::desktop_shell::DesktopRequest&, const RequestContext& context) {
  const palvo_desktop_core::runtime::FirstKeySetup& setup = context.runtime->prepare_for_first_key();
  palvo::desktop_shell::DesktopResponse answer;
  auto* reply = answer.mutable_prepare();
  if (setup.lexicon) {
    reply->mutable_lexicon()->set_dictionary_record_count(setup.lexicon->dictionary_record_count);
    reply->mutable_lexicon()->set_prefix_index_entry_count(setup.lexicon->prefix_index_entry_count);
  }
  return answer;
}

}  // namespace palvo_macos_ffi::runtime
