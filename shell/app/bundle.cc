/*
 * Finds the dictionary folder and the version texts of the running program. A folder that cannot
 * be used leaves `resources` unset while `info` stays filled, so the version can be read either
 * way.
 */
#include "shell/app/bundle.h"

#include <system_error>

#include "shell/app/debug_logger.h"

#ifndef PALVO_SHORT_VERSION
#define PALVO_SHORT_VERSION ""
#endif
#ifndef PALVO_BUILD_NUMBER
#define PALVO_BUILD_NUMBER "1"
#endif

namespace palvo::shell {

Bundle Bundle::running(const platform::Environment& environment) {
  Bundle bundle;
  bundle.info = InfoDictionary{{"shortVersion", PALVO_SHORT_VERSION}, {"buildNumber", PALVO_BUILD_NUMBER}};
  std::error_code error;
  std::filesystem::path candidate;
  if (auto dir = environment("PALVO_DICTIONARY_DIR"); dir && !dir->empty()) {
    // A relative override is resolved against the current directory. If it turns out not to be a
    // folder, the default place is not tried instead.
    candidate = std::filesystem::absolute(*dir, error);
  } else {
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return bundle;
    // Two steps up from the program file: /usr/bin/x gives /usr, then /usr/share/palvo/dictionary.
    candidate = executable.parent_path().parent_path() / "share" / "palvo" / "dictionary";
  }
  // `error` may still hold a failure of `absolute`, so it is tested before `is_directory`
  // overwrites it.
  if (error || !std::filesystem::is_directory(candidate, error)) return bundle;
  // The core takes paths as UTF-8 text; another encoding would name a different folder there.
  if (!platform::is_valid_utf8(candidate.string())) {
    DebugLogger().log("dictionary folder refused: its path is not valid UTF-8");
    return bundle;
  }
  bundle.resources = candidate;
  return bundle;
}

std::string AppVersion::installed(const Bundle& bundle) {
  if (!bundle.info) return {};
  auto it = bundle.info->find("shortVersion");
  if (it == bundle.info->end() || !it->second.text()) return {};
  return *it->second.text();
}

std::string AppVersion::installed() {
  static const std::string version = installed(Bundle::running(platform::process_environment));
  return version;
}

}  // namespace palvo::shell
