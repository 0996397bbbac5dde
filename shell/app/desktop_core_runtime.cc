/*
 * Collects the start-up values, sends them to the core in one configure request and publishes the
 * resulting runtime through a process-wide atomic pointer. The order is launch, then configure;
 * from then on configured() hands out the shared runtime. The core's reply supplies the setting
 * descriptors, and settingsSnapshot later walks such a list to pick the stored values worth
 * sending.
 */
#include "shell/app/desktop_core_runtime.h"

#include <atomic>
#include <limits>

#include "shell/app/user_data_directory.h"

namespace palvo::shell {
namespace {

// Written once at start-up before any reader exists; atomic all the same, as readers may sit on other threads.
std::atomic<std::shared_ptr<const DesktopCoreRuntime>>& configured_runtime() {
  // Built on first use, so it does not depend on the initialization order of other statics.
  // Replacing the pointer does not end a runtime that a caller still holds.
  static std::atomic<std::shared_ptr<const DesktopCoreRuntime>> runtime;
  return runtime;
}

// An optional "+", then digits; "-" only before zeros. At most 4,294,967,295.
std::optional<std::uint32_t> parse_unsigned32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // An empty text or a lone sign is refused rather than read as zero.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value stays below 2^32 before the next multiplication and
    // the 64-bit sum cannot overflow, however long the text. "4294967296" fails here on its last
    // digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  // "-0" yields 0, while "-5" yields nothing.
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

DesktopCoreRuntime::Configuration DesktopCoreRuntime::Configuration::launch(
    const Bundle& bundle, const platform::Environment& environment, platform::Files& files,
    const std::vector<std::string>& preferredLanguages) {
  Configuration configuration;
  // Without a container the directory stays unset, and configure then leaves the field out of the
  // request.
  if (auto data = UserDataDirectory::container(platform::UserFolder::data, environment, files))
    configuration.dataDirectory = *data;
  configuration.dictionariesDirectory = bundle.resources;
  configuration.dictionaryStamp = dictionaryStampFrom(bundle.info);
  if (!preferredLanguages.empty()) configuration.systemLocale = preferredLanguages.front();
  return configuration;
}

std::uint32_t DesktopCoreRuntime::Configuration::dictionaryStampFrom(const std::optional<InfoDictionary>& info) {
  if (!info || info->empty()) return 1;
  auto it = info->find("buildNumber");
  if (it == info->end() || !it->second.text()) return 1;
  // The fallback replaces only a failed parse: "42" gives 42 and "0" stays 0, but "1.2" gives 1.
  return parse_unsigned32(*it->second.text()).value_or(1);
}

std::shared_ptr<const DesktopCoreRuntime> DesktopCoreRuntime::configure(const Configuration& configuration,
                                                                        platform::PreferenceStore& userDefaults,
                                                                        const DesktopCoreBridge::Transport& transport) {
  desktop_shell::DesktopRequest request;
  auto* configure = request.mutable_configure();
  if (configuration.dataDirectory) configure->set_data_directory(configuration.dataDirectory->string());
  if (configuration.dictionariesDirectory)
    configure->set_dictionaries_directory(configuration.dictionariesDirectory->string());
  configure->set_dictionary_stamp(configuration.dictionaryStamp);
  configure->set_system_locale(configuration.systemLocale);
  auto reply = DesktopCoreBridge::roundtrip(std::move(request), std::nullopt, "configure",
                                            desktop_shell::DesktopResponse::kConfigure, transport);
  if (!reply) return nullptr;
  // The descriptors are copied because the reply ends with this call. The preference store is held
  // by reference, so it must outlive the last holder of the runtime.
  auto runtime = std::make_shared<const DesktopCoreRuntime>(
      std::vector<desktop_shell::SettingDescriptor>(reply->configure().settings().begin(),
                                                    reply->configure().settings().end()),
      userDefaults);
  // Stored only once fully built, so a reader gets either the previous runtime or the complete new
  // one.
  configured_runtime().store(runtime);
  return runtime;
}

desktop_shell::SettingsSnapshot DesktopCoreRuntime::settingsSnapshot(
    const std::vector<desktop_shell::SettingDescriptor>& descriptors, const platform::PreferenceStore& store) {
  desktop_shell::SettingsSnapshot snapshot;
  for (const auto& descriptor : descriptors) {
    switch (descriptor.kind()) {
      case desktop_shell::SETTING_KIND_BOOLEAN: {
        auto stored = store.object(descriptor.name());
        // This tests whether the stored value is a boolean, not whether it is true; a stored false
        // still becomes an entry.
        if (!stored || !stored->boolean()) break;
        auto* entry = snapshot.add_entries();
        entry->set_name(descriptor.name());
        entry->mutable_value()->set_boolean(*stored->boolean());
        break;
      }
      case desktop_shell::SETTING_KIND_TEXT: {
        auto stored = store.object(descriptor.name());
        if (!stored) break;
        auto text = stored->text_or_number_text();
        if (!text) break;
        auto* entry = snapshot.add_entries();
        entry->set_name(descriptor.name());
        entry->mutable_value()->set_text(std::move(*text));
        break;
      }
      // A descriptor of another kind adds no entry and does not stop the rest.
      default:
        break;
    }
  }
  return snapshot;
}

std::shared_ptr<const DesktopCoreRuntime> DesktopCoreRuntime::configured() { return configured_runtime().load(); }

void DesktopCoreRuntime::reset_configured_for_testing() { configured_runtime().store(nullptr); }

}  // namespace palvo::shell
