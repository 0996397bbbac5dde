/*
 * Reads and writes the named values behind the typed settings. Every read goes through `raw`, and
 * the typed readers then check the stored shape, so a value of the wrong shape acts like an absent
 * one. Every write goes through `set_raw`, which keeps the revision and the kept engine settings
 * in step with the values.
 */
#include "desktop/core/settings_document.h"

#include <limits>

namespace palvo_desktop_core::settings::document {

bool SettingsDocument::boolean(SettingsKey key) const {
  const Value* value = raw(key.name);
  if (value == nullptr) return key.default_value;
  const bool* stored = std::get_if<bool>(value);
  return stored != nullptr ? *stored : key.default_value;
}

// The view points into the stored string, so it lasts only until that value is replaced or the
// document is destroyed.
std::optional<std::string_view> SettingsDocument::text(std::string_view name) const {
  const Value* value = raw(name);
  if (value == nullptr) return std::nullopt;
  const std::string* stored = std::get_if<std::string>(value);
  if (stored == nullptr) return std::nullopt;
  return std::string_view(*stored);
}

const std::vector<std::string>* SettingsDocument::string_list(std::string_view name) const {
  const Value* value = raw(name);
  return value != nullptr ? std::get_if<std::vector<std::string>>(value) : nullptr;
}

const Value* SettingsDocument::raw(std::string_view name) const {
  const auto found = values_.find(name);
  return found != values_.end() ? &found->second : nullptr;
}

// An absent text matches neither comparison, so it ends at the default along with "tl" itself and
// misspellings such as "TPS".
template <>
InputMode SettingsDocument::choice<InputMode>() const {
  const auto stored = text(setting_names::kInputMode);
  if (stored == "poj") return InputMode::Poj;
  if (stored == "tps") return InputMode::Tps;
  return InputMode::Tl;
}

template <>
CandidateDisplayMode SettingsDocument::choice<CandidateDisplayMode>() const {
  const auto stored = text(setting_names::kCandidateDisplayMode);
  if (stored == "romanOnly") return CandidateDisplayMode::RomanOnly;
  if (stored == "combined") return CandidateDisplayMode::Combined;
  return CandidateDisplayMode::SideBySide;
}

template <>
SyllableSeparator SettingsDocument::choice<SyllableSeparator>() const {
  const auto stored = text(setting_names::kSyllableSeparator);
  if (stored == "none") return SyllableSeparator::None;
  if (stored == "space") return SyllableSeparator::Space;
  return SyllableSeparator::Hyphen;
}

// The stored switch is left as it is: with "outputBothScripts" true and "inputMode" "tps" this
// gives false, and a document with "tl" and a side-by-side display gives true.
bool SettingsDocument::effective_output_both_scripts() const {
  if (choice<InputMode>() == InputMode::Tps) return false;
  if (choice<CandidateDisplayMode>() == CandidateDisplayMode::RomanOnly) return false;
  return boolean(settings_keys::kOutputBothScripts);
}

void SettingsDocument::set_raw(std::string_view name, Value value) {
  const auto found = values_.find(name);
  if (found != values_.end()) {
    found->second = std::move(value);
  } else {
    values_.emplace(std::string(name), std::move(value));
  }
  // Replacing counts too: two writes under one name leave size 1 and revision 2. Stopping at the
  // maximum keeps the number from wrapping to 0, the mark of a new document.
  if (revision_ != std::numeric_limits<std::uint64_t>::max()) ++revision_;
  // The kept reduction was worked out from the old values, so it must go after each write.
  engine_settings_.forget();
}

void SettingsDocument::set_string_list(std::string_view name, std::vector<std::string> texts) {
  set_raw(name, Value(std::move(texts)));
}

std::vector<std::string> SettingsDocument::names() const {
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [name, value] : values_) out.push_back(name);
  return out;
}

}  // namespace palvo_desktop_core::settings::document
