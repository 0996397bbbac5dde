// The preference store over QSettings in INI form: $XDG_CONFIG_HOME/palvo/preferences.ini.
//
// INI keeps only texts, so each value is written with its kind in front ("bool:true", "int:42", "real:1.5",
// "text:…", "list:[…]" as JSON, "date:<ms since the epoch>", "data:<base64>"); a value written by hand without a
// known kind reads as text, exactly as it stands.
#pragma once

#include <QSettings>

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>

#include "shell/platform/directories.h"
#include "shell/platform/files.h"
#include "shell/platform/key_observers.h"
#include "shell/platform/preference_store.h"

namespace palvo::shell::platform::qt {

class SettingsPreferenceStore final : public PreferenceStore {
 public:
  SettingsPreferenceStore(const std::filesystem::path& file, Scheduler& loop);

  // The user's store: preferences.ini in the folder "palvo" of the per-user configuration folder, created when
  // missing. Fails with the reason when that folder cannot be found (a path that is not UTF-8 included) or made.
  static std::expected<std::unique_ptr<SettingsPreferenceStore>, std::string> standard(const Environment& environment,
                                                                                      Files& files, Scheduler& loop);

  std::optional<PreferenceValue> object(std::string_view key) const override;
  void set(std::string_view key, PreferenceValue value) override;
  void remove(std::string_view key) override;
  [[nodiscard]] Observation observe(std::string_view key, std::function<void()> handler) override;

  // "text:…" and the rest; exposed for the tests of the file form.
  static QString encode(const PreferenceValue& value);
  static PreferenceValue decode(const QVariant& stored);

 private:
  mutable std::mutex lock_;  // QSettings is not safe to share between threads by itself
  std::unique_ptr<QSettings> settings_;
  KeyObservers observers_;
};

}  // namespace palvo::shell::platform::qt
