// The shell-protocol server: answers one decoded DesktopRequest member, or says why it will not.
//
// Two lanes meet here. The locked requests (version, configure, prepare and the session requests) run one at
// a time under the server lock, with the request's snapshot installed as the settings document in force and
// put back when the request is refused or ignored. The stateless queries take no lock and read a document built
// from their own snapshot, which is never installed. Which member goes where is the routing table (routes.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "desktop/core/desktop_runtime.h"
#include "desktop/core/engine/bridge.h"
#include "desktop/core/snapshot_settings.h"
#include "desktop_shell.pb.h"

namespace palvo_macos_ffi::runtime {

inline constexpr std::string_view kCoreVersion = "3.9.0";

struct Refusal {
  // `Unserved` answers a member whose handler the core does not have yet.
  enum class Kind { AlreadyConfigured, NotConfigured, Settings, Missing, NoSymbolTable, Unserved };
  Kind kind;
  std::string detail;  // the field path of Missing, the settings refusal of Settings, the member of Unserved

  static Refusal missing(std::string path) { return {Kind::Missing, std::move(path)}; }
  static Refusal settings(const palvo_desktop_core::SettingsRefusal& refusal) {
    return {Kind::Settings, refusal.debug_form()};
  }

  // The warning's form: `NotConfigured`, `Missing("key.panel")`, `Settings(UnknownName("x"))`.
  std::string debug_form() const;
  bool operator==(const Refusal&) const = default;
};

// What a handler answers. The candidate cells of a session reply travel beside the message in wire form:
// `cell_lists[i]` is the `cells` field of the reply's i-th candidates_changed effect, which the message itself
// leaves empty, and the answer's encoding puts them in place (answer.h).
struct Answer {
  // Implicit, so that a handler answers with its message as it is.
  Answer(palvo::desktop_shell::DesktopResponse message) : response(std::move(message)) {}
  palvo::desktop_shell::DesktopResponse response;
  std::vector<std::string> cell_lists;
};

using Served = std::expected<Answer, Refusal>;

class Shell;

// What a handler may use. `document` is the request's own document for a query that needs a snapshot, the
// document in force for a locked request, and null otherwise. `runtime` is null while unconfigured.
struct RequestContext {
  Shell& shell;
  palvo_desktop_core::SharedSettingsDocument document;
  const palvo_desktop_core::DesktopRuntime* runtime;
};

using Handler = Served (*)(const palvo::desktop_shell::DesktopRequest& request, const RequestContext& context);

enum class Lane { ServerLock, Unlocked };

// Checked in this order before the handler runs.
enum Needs : std::uint8_t {
  kNothing = 0,
  kConfigured = 1,  // NotConfigured
  kEvent = 2,       // Missing("event")
  kSnapshot = 4,    // Missing("settings"), then the snapshot's own refusal; the handler gets the own document
};

struct Route {
  palvo::desktop_shell::DesktopRequest::RequestCase member;
  std::string_view name;
  Lane lane;
  std::uint8_t needs;
  Handler handler;
};

// The routing table, in declaration order of the request oneof (routes.cc).
std::span<const Route> routes();

class Shell {
 public:
  // The process-wide server state, created on first use.
  static Shell& instance();

  // A fresh, unconfigured server; the process uses `instance()` over `routes()` and the engine dispatcher, tests
  // make their own and may hand the runtime a bridge of theirs (null: the dispatcher).
  explicit Shell(std::span<const Route> table = routes(),
                 std::shared_ptr<const palvo_desktop_core::EngineBridge> bridge = nullptr);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // `snapshot` is null when the request carried none; a present snapshot may be empty.
  Served serve(const palvo::desktop_shell::DesktopRequest& request,
               const palvo::desktop_shell::SettingsSnapshot* snapshot);

  // The document in force.
  palvo_desktop_core::SharedSettingsDocument current_settings() const { return settings_->current(); }
  // Null until the first successful configure; fixed afterwards.
  const palvo_desktop_core::DesktopRuntime* runtime() const { return runtime_.load(std::memory_order_acquire); }

  // Only under the server lock (the configure handler): stores the first runtime; false when one is stored.
  bool install_runtime(std::unique_ptr<palvo_desktop_core::DesktopRuntime> runtime);
  const std::shared_ptr<palvo_desktop_core::SnapshotSettings>& settings_holder() const { return settings_; }
  // The bridge configure gives the runtime; null: the engine dispatcher.
  const std::shared_ptr<const palvo_desktop_core::EngineBridge>& engine_bridge() const { return bridge_; }

 private:
  const Route* route_of(palvo::desktop_shell::DesktopRequest::RequestCase member) const;
  Served serve_locked(const Route& route, const palvo::desktop_shell::DesktopRequest& request,
                      const palvo::desktop_shell::SettingsSnapshot* snapshot);
  // The document of `snapshot`: the last one made when the snapshot holds the same entries (under lock_).
  std::expected<palvo_desktop_core::SharedSettingsDocument, palvo_desktop_core::SettingsRefusal>
  document_of(const palvo::desktop_shell::SettingsSnapshot& snapshot);

  std::span<const Route> routes_;
  std::shared_ptr<palvo_desktop_core::SnapshotSettings> settings_;
  std::shared_ptr<const palvo_desktop_core::EngineBridge> bridge_;
  std::unique_ptr<palvo_desktop_core::DesktopRuntime> owned_runtime_;         // written once, under lock_
  std::atomic<const palvo_desktop_core::DesktopRuntime*> runtime_{nullptr};  // read without a lock
  std::mutex lock_;  // the server lock: serialises the locked requests
  // The shell sends the same snapshot with every key: its entries and the document made of them (under lock_).
  google::protobuf::RepeatedPtrField<palvo::desktop_shell::SettingEntry> last_entries_;
  palvo_desktop_core::SharedSettingsDocument last_document_;
};

}  // namespace palvo_macos_ffi::runtime
