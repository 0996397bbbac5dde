/*
 * Starts the real core on a fresh temporary folder for tests, in two steps: configure the runtime,
 * then send a prepare request. Each failure after the folder is made removes it and answers a
 * message.
 */
#include "shell/controller/testing/real_core.h"

#include <cstdlib>
#include <memory>

namespace palvo::shell::testing {

std::expected<RealCore*, std::string> RealCore::start(std::string_view name, const std::filesystem::path& dictionaries,
                                                      UserData userData) {
  std::string pattern = "/tmp/" + std::string(name) + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so from here pattern is the folder's real path.
  if (!::mkdtemp(pattern.data())) return std::unexpected("could not make " + pattern);
  std::unique_ptr<RealCore> core(new RealCore());
  core->folder = pattern;
  DesktopCoreRuntime::Configuration configuration;
  // Otherwise the data directory keeps its default value.
  if (userData == UserData::inFolder) configuration.dataDirectory = core->folder / "data";
  configuration.dictionariesDirectory = dictionaries;
  configuration.dictionaryStamp = 1;
  configuration.systemLocale = "nan-TW";
  core->runtime = DesktopCoreRuntime::configure(configuration, core->store);
  if (!core->runtime) {
    core->removeFolder();
    return std::unexpected("the core did not take its configuration");
  }
  // Configured, the core holds on to the store and loop for the rest of the process.
  RealCore* const kept = core.release();
  desktop_shell::DesktopRequest prepare;
  // Selects the prepare case of the request; it has no fields to fill in.
  prepare.mutable_prepare();
  if (!DesktopCoreBridge::roundtrip(prepare, std::nullopt, "prepare", desktop_shell::DesktopResponse::kPrepare)) {
    kept->removeFolder();
    return std::unexpected("the core did not prepare");
  }
  return kept;
}

void RealCore::removeFolder() const {
  // With an error code, a folder that cannot be removed does not throw.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace palvo::shell::testing
