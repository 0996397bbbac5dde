/*
 * Runs a request by finding its route, checking what the route needs and calling the handler.
 * Queries run without a lock on a document built for them alone. Locked requests run one at a
 * time, with their snapshot swapped into the shared holder and swapped back unless the request
 * succeeds and is not ignored. The two lanes share the runtime pointer, which is published once
 * and read atomically.
 */
#include "desktop/ffi/runtime.h"

#include <fmt/core.h>

#include <algorithm>


namespace palvo_macos_ffi::runtime {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::SettingEntry;
using palvo::desktop_shell::SettingsSnapshot;
using palvo_desktop_core::SharedSettingsDocument;
using palvo_desktop_core::SnapshotSettings;

Served refuse(Refusal::Kind kind) { return std::unexpected(Refusal{kind, {}}); }

// A route marked kEvent needs a case here; otherwise the default reports its event as missing,
// even when it was sent.
bool carries_event(const DesktopRequest& request) {
  switch (request.request_case()) {
    case DesktopRequest::kPress: return request.press().has_event();
    case DesktopRequest::kSymbolPickerKey: return request.symbol_picker_key().has_event();
    case DesktopRequest::kPassThroughSwap: return request.pass_through_swap().has_event();
    default: return false;
  }
}

// Puts the previous document back when the request ends without `keep()`: on a refusal, on an ignored session
// request, and when serving throws, whichever way the function is left.
class DocumentRestore {
 public:
  explicit DocumentRestore(SnapshotSettings& holder) : holder_(holder) {}
  DocumentRestore(const DocumentRestore&) = delete;
  DocumentRestore& operator=(const DocumentRestore&) = delete;
  ~DocumentRestore() {
    if (previous_ != nullptr) holder_.replace(std::move(previous_));
  }

  // Keeps the document that replace displaced. Call it once per guard, since a second call would
  // overwrite the one to be put back.
  void install(SharedSettingsDocument document) { previous_ = holder_.replace(std::move(document)); }
  void keep() { previous_.reset(); }

 private:
  SnapshotSettings& holder_;
  SharedSettingsDocument previous_;  // null: nothing to put back
};

}  // namespace

std::string Refusal::debug_form() const {
  switch (kind) {
    case Kind::AlreadyConfigured: return "AlreadyConfigured";
    case Kind::NotConfigured: return "NotConfigured";
    case Kind::Missing: return fmt::format("Missing(\"{}\")", detail);
    case Kind::NoSymbolTable: return "NoSymbolTable";
    case Kind::Settings: return fmt::format("Settings({})", detail);
    case Kind::Unserved: return fmt::format("Unserved(\"{}\")", detail);
  }
  return "Unknown";
}

// A function-local static, so the first call builds it exactly once even when threads race.
Shell& Shell::instance() {
  static Shell shell;
  return shell;
}

// The table is held as a span and not copied, so it must outlive the server.
Shell::Shell(std::span<const Route> table, std::shared_ptr<const palvo_desktop_core::EngineBridge> bridge)
    : routes_(table), settings_(std::make_shared<SnapshotSettings>()), bridge_(std::move(bridge)) {}

const Route* Shell::route_of(DesktopRequest::RequestCase member) const {
  for (const Route& route : routes_) {
    if (route.member == member) return &route;
  }
  return nullptr;
}

// The release store pairs with the acquire load in runtime(), so a query that sees the pointer
// sees a fully built runtime. The first one is never replaced, which keeps pointers already handed
// to queries valid.
bool Shell::install_runtime(std::unique_ptr<palvo_desktop_core::DesktopRuntime> runtime) {
  if (owned_runtime_ != nullptr) return false;
  owned_runtime_ = std::move(runtime);
  runtime_.store(owned_runtime_.get(), std::memory_order_release);
  return true;
}

Served Shell::serve(const DesktopRequest& request, const SettingsSnapshot* snapshot) {
  const Route* route = route_of(request.request_case());
  if (route == nullptr) return std::unexpected(Refusal::missing("request"));
  if (route->lane == Lane::ServerLock) return serve_locked(*route, request, snapshot);

  // A query: no lock, and the holder is never touched.
  const palvo_desktop_core::DesktopRuntime* configured = runtime();
  // The pointer was read once, so the handler gets the same value that is tested here, even if a
  // configure finishes in between.
  if ((route->needs & kConfigured) != 0 && configured == nullptr) return refuse(Refusal::Kind::NotConfigured);
  if ((route->needs & kEvent) != 0 && !carries_event(request)) return std::unexpected(Refusal::missing("event"));
  SharedSettingsDocument own;
  if ((route->needs & kSnapshot) != 0) {
    if (snapshot == nullptr) return std::unexpected(Refusal::missing("settings"));
    // Built afresh and not through document_of, whose cache may be touched only under lock_.
    auto document = palvo_desktop_core::settings::document_from(snapshot->entries());
    if (!document) return std::unexpected(Refusal::settings(document.error()));
    own = std::move(*document);
  }
  return route->handler(request, RequestContext{*this, std::move(own), configured});
}

Served Shell::serve_locked(const Route& route, const DesktopRequest& request, const SettingsSnapshot* snapshot) {
  std::lock_guard lock(lock_);
  DocumentRestore restore(*settings_);  // destroyed before the lock is released
  // Without a snapshot the document in force stays, and the guard has nothing to undo. A bad
  // snapshot is refused before the configured check.
  if (snapshot != nullptr) {
    auto document = document_of(*snapshot);
    if (!document) return std::unexpected(Refusal::settings(document.error()));
    restore.install(std::move(*document));
  }
  const palvo_desktop_core::DesktopRuntime* configured = runtime();
  if ((route.needs & kConfigured) != 0 && configured == nullptr) return refuse(Refusal::Kind::NotConfigured);

  Served served = route.handler(request, RequestContext{*this, settings_->current(), configured});
  const bool ignored = served && served->response.has_session() && served->response.session().ignored();
  // With A in force and a snapshot B, an answered key leaves B in force, while an ignored or
  // refused one brings A back.
  if (served && !ignored) restore.keep();
  return served;
}

// Compares entries in order, so the same settings in another order build a new document.
std::expected<palvo_desktop_core::SharedSettingsDocument, palvo_desktop_core::SettingsRefusal>
Shell::document_of(const SettingsSnapshot& snapshot) {
  const auto same = [](const SettingEntry& a, const SettingEntry& b) {
    if (a.name() != b.name() || a.has_value() != b.has_value()) return false;
    const auto& x = a.value();
    const auto& y = b.value();
    if (x.value_case() != y.value_case()) return false;
    switch (x.value_case()) {
      case palvo::desktop_shell::SettingValue::kBoolean: return x.boolean() == y.boolean();
      case palvo::desktop_shell::SettingValue::kText: return x.text() == y.text();
      default: return true;
    }
  };
  // The null test matters for an empty snapshot, which would otherwise match the initially empty
  // last_entries_ and return a null document.
  if (last_document_ != nullptr && std::ranges::equal(snapshot.entries(), last_entries_, same)) return last_document_;
  auto document = palvo_desktop_core::settings::document_from(snapshot.entries());
  // A refused snapshot leaves the cached pair as it was.
  if (!document) return document;
  last_entries_ = snapshot.entries();
  last_document_ = *document;
  return document;
}

}  // namespace palvo_macos_ffi::runtime
