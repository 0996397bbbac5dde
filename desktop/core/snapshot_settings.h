// The settings snapshot that rides on a shell request, turned into a settings document, and the holder of the
// document in force that everything in the core reads its settings from.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "desktop/core/settings_document.h"
#include "desktop_shell.pb.h"

namespace palvo_desktop_core::settings {

// Why a snapshot is refused; names the first offending entry.
struct SettingsRefusal {
  enum class Kind { UnknownName, RepeatedName, MissingValue, WrongKind };
  Kind kind;
  std::string name;

  // `UnknownName("foo")`
  std::string debug_form() const;
  bool operator==(const SettingsRefusal&) const = default;
};

// A new document holding the snapshot's entries, or the first entry's refusal: a name outside the whitelist, a
// name given twice, an entry without a value, a boolean for a text setting or a text for a boolean one.
std::expected<SharedSettingsDocument, SettingsRefusal> document_from(
    const google::protobuf::RepeatedPtrField<palvo::desktop_shell::SettingEntry>& entries);

// What the core's readers of settings hold on to.
class SettingsProvider {
 public:
  virtual ~SettingsProvider() = default;
  // The document in force; the caller keeps it even after a newer one replaces it.
  virtual SharedSettingsDocument current() const = 0;
};

// The process-wide holder of the document in force. Starts with an empty document (every setting at its
// default). The lock is held only to swap or copy the reference.
class SnapshotSettings final : public SettingsProvider {
 public:
  SnapshotSettings();

  // Installs `document` and returns the one it replaces.
  SharedSettingsDocument replace(SharedSettingsDocument document);
  SharedSettingsDocument current() const override;

 private:
  mutable std::mutex mutex_;
  SharedSettingsDocument document_;
};

}  // namespace palvo_desktop_core::settings

namespace palvo_desktop_core {
using settings::SettingsProvider;
using settings::SettingsRefusal;
using settings::SnapshotSettings;
}  // namespace palvo_desktop_core
