#include "desktop/ffi/runtime.h"

#include <fmt/core.h>

namespace palvo_macos_ffi::runtime {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;

Refusal refuse(Refusal::Kind kind, std::string detail = {}) { return Refusal{kind, std::move(detail)}; }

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

Shell& Shell::instance() {
  static Shell shell;
  return shell;
}

std::expected<DesktopResponse, Refusal> Shell::serve(const DesktopRequest& request,
                                                     const palvo::desktop_shell::SettingsSnapshot*) {
  DesktopResponse answer;
  switch (request.request_case()) {
    case DesktopRequest::kVersion: {
      std::lock_guard lock(lock_);
      answer.mutable_version()->set_version(std::string(kCoreVersion));
      return answer;
    }
    // Everything that needs the runtime a configure creates; none can exist yet.
    case DesktopRequest::kPrepare:
    case DesktopRequest::kActivate:
    case DesktopRequest::kKey:
    case DesktopRequest::kCommitComposition:
    case DesktopRequest::kCancel:
    case DesktopRequest::kRelease:
    case DesktopRequest::kCommitForSymbolPicker:
    case DesktopRequest::kInsertSymbol:
    case DesktopRequest::kRepresent:
    case DesktopRequest::kTpsKeyboardPress:
    case DesktopRequest::kDictionarySearch: return std::unexpected(refuse(Refusal::Kind::NotConfigured));
    case DesktopRequest::REQUEST_NOT_SET: break;
    default: {
      const auto* member = DesktopRequest::GetDescriptor()->FindFieldByNumber(request.request_case());
      return std::unexpected(refuse(Refusal::Kind::Unserved, member != nullptr ? member->name() : "unknown"));
    }
  }
  return std::unexpected(refuse(Refusal::Kind::Missing, "request"));
}

}  // namespace palvo_macos_ffi::runtime
