#include "shell/app/bundle.h"

#include <system_error>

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
  if (auto dir = environment("PALVO_DICTIONARY_DIR"); dir && !dir->empty()) {
    if (std::filesystem::is_directory(*dir, error)) bundle.resources = std::filesystem::absolute(*dir, error);
    return bundle;
  }
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return bundle;
  const auto candidate = executable.parent_path().parent_path() / "share" / "palvo" / "dictionary";
  if (std::filesystem::is_directory(candidate, error)) bundle.resources = candidate;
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
