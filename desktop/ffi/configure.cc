// The locked requests that set the core up: version and configure.
#include "desktop/core/key_path.h"
#include "desktop/ffi/routes.h"

namespace palvo_macos_ffi::runtime {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;
using palvo_desktop_core::KeyPathSetting;

// Reads neither the request nor the context, so the answer does not depend on whether configure
// has run.
Served serve_version(const DesktopRequest&, const RequestContext&) {
  DesktopResponse answer;
  answer.mutable_version()->set_version(std::string(kCoreVersion));
  return answer;
}

// Fills a complete runtime before offering it to the shell, so whatever gets installed already has
// its settings, paths, clock and bridge. If the shell declines, the request ends as
// AlreadyConfigured and no list of settings is sent.
Served serve_configure(const DesktopRequest& request, const RequestContext& context) {
  const palvo::desktop_shell::ConfigureRequest& configure = request.configure();
  // The decoder has already refused paths that are not UTF-8, so these are the user's paths as sent.
  auto runtime = std::make_unique<palvo_desktop_core::DesktopRuntime>();
  runtime->settings = context.shell.settings_holder();
  // An absent data directory is left unset rather than stored as an empty path.
  if (configure.has_data_directory()) runtime->data_directory = configure.data_directory();
  runtime->dictionary_stamp = configure.dictionary_stamp();
  std::optional<std::string> dictionaries;
  if (configure.has_dictionaries_directory()) dictionaries = configure.dictionaries_directory();
  // The closures own copies of the strings, because they stay in the runtime after this request is
  // gone.
  runtime->dictionaries_directory = [dictionaries] { return dictionaries; };
  runtime->system_locale = [locale = configure.system_locale()] { return locale; };
  runtime->clock = std::make_shared<palvo_desktop_core::SystemClock>();
  runtime->bridge = context.shell.engine_bridge();
  if (!context.shell.install_runtime(std::move(runtime))) {
    return std::unexpected(Refusal{Refusal::Kind::AlreadyConfigured, {}});
  }

  DesktopResponse answer;
  auto* reply = answer.mutable_configure();
  for (const KeyPathSetting& setting : palvo_desktop_core::settings::key_path::whitelist()) {
    auto* descriptor = reply->add_settings();
    descriptor->set_name(std::string(setting.name()));
    if (const auto* text = setting.text()) {
      descriptor->set_kind(palvo::desktop_shell::SETTING_KIND_TEXT);
      // Without a default the field stays unset, which the receiver can tell from an empty text:
      // inputMode carries "tl", composingShortcut.nextCandidate nothing.
      if (text->default_value) descriptor->mutable_default_value()->set_text(*text->default_value);
    } else {
      descriptor->set_kind(palvo::desktop_shell::SETTING_KIND_BOOLEAN);
      descriptor->mutable_default_value()->set_boolean(setting.switch_setting()->key.default_value);
    }
  }
  return answer;
}

}  // namespace palvo_macos_ffi::runtime
