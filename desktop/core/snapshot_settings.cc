/*
 * Turns the entries of a request into a settings document and holds the document in force.
 * `document_from` works on a private document and gives it out only when every entry has passed,
 * so a refused snapshot leaves nothing half applied. Installing the result is a separate call to
 * `replace`.
 */
#include "desktop/core/snapshot_settings.h"

#include <unordered_set>

#include <fmt/core.h>

#include "desktop/core/key_path.h"

namespace palvo_desktop_core::settings {
namespace {

std::string_view kind_name(SettingsRefusal::Kind kind) {
  switch (kind) {
    case SettingsRefusal::Kind::UnknownName: return "UnknownName";
    case SettingsRefusal::Kind::RepeatedName: return "RepeatedName";
    case SettingsRefusal::Kind::MissingValue: return "MissingValue";
    case SettingsRefusal::Kind::WrongKind: return "WrongKind";
  }
  // Reached only by a value outside the enumeration.
  return "Unknown";
}

}  // namespace

std::string SettingsRefusal::debug_form() const { return fmt::format("{}(\"{}\")", kind_name(kind), name); }

std::expected<SharedSettingsDocument, SettingsRefusal> document_from(
    const google::protobuf::RepeatedPtrField<palvo::desktop_shell::SettingEntry>& entries) {
  using Kind = SettingsRefusal::Kind;
  using palvo::desktop_shell::SettingValue;
  auto document = std::make_shared<SettingsDocument>();
  std::unordered_set<std::string_view> seen;
  for (const palvo::desktop_shell::SettingEntry& entry : entries) {
    const std::string& name = entry.name();
    const key_path::KeyPathSetting* setting = key_path::find_setting(name);
    if (setting == nullptr) return std::unexpected(SettingsRefusal{Kind::UnknownName, name});
    // The checks run in a fixed order, so a repeated entry that also lacks a value is refused as
    // RepeatedName.
    if (!seen.insert(setting->name()).second) return std::unexpected(SettingsRefusal{Kind::RepeatedName, name});
    // An entry with no value message and one whose message is empty are treated alike.
    const SettingValue::ValueCase value_case =
        entry.has_value() ? entry.value().value_case() : SettingValue::VALUE_NOT_SET;
    if (value_case == SettingValue::VALUE_NOT_SET) {
      return std::unexpected(SettingsRefusal{Kind::MissingValue, name});
    }
    const bool is_switch = setting->kind() == key_path::KeyPathSetting::Kind::Switch;
    // Refuses both mismatches at once: a switch without a boolean, and a text setting with one.
    if (is_switch != (value_case == SettingValue::kBoolean)) {
      return std::unexpected(SettingsRefusal{Kind::WrongKind, name});
    }
    if (is_switch) {
      document->set_raw(name, entry.value().boolean());
    } else {
      document->set_raw(name, entry.value().text());
    }
  }
  return document;
}

SnapshotSettings::SnapshotSettings() : document_(std::make_shared<const SettingsDocument>()) {}

SharedSettingsDocument SnapshotSettings::replace(SharedSettingsDocument document) {
  std::lock_guard lock(mutex_);
  // After the swap the parameter holds the old document, which leaves with the return; if the
  // caller has the last reference, it is destroyed outside the lock.
  document_.swap(document);
  return document;
}

SharedSettingsDocument SnapshotSettings::current() const {
  std::lock_guard lock(mutex_);
  return document_;
}

}  // namespace palvo_desktop_core::settings
