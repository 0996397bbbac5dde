// The shell protocol's byte entry on a configured and prepared core: the sample dictionary installed and user
// data open in a scratch folder, one session owning the composing context. Any bytes must come back as one
// decodable answer, and nothing may crash, leak or hang.
#include <cstdint>
#include <filesystem>

#include "desktop_shell.pb.h"
#include "fuzz/byte_entry_fixture.h"
#include "google/protobuf/stubs/logging.h"

namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;

void must_succeed(const DesktopRequest& request, const char* what) {
  palvo::fuzz::must_succeed<DesktopResponse>(desktop_request_bytes, request, what);
}

// Builds the sample dictionary, configures the core over it and a scratch data folder, prepares, and lets
// session 1 take the composing context; once per process.
void set_up() {
  const std::filesystem::path root = palvo::fuzz::scratch_with_sample_dictionary("palvo-desktop-fuzz");

  DesktopRequest configure;
  configure.mutable_configure()->set_data_directory(root / "user");
  configure.mutable_configure()->set_dictionaries_directory(root / "dictionary");
  configure.mutable_configure()->set_dictionary_stamp(1);
  must_succeed(configure, "configure");
  DesktopRequest prepare;
  prepare.mutable_prepare();
  must_succeed(prepare, "prepare");
  DesktopRequest activate;
  activate.mutable_activate()->set_token(1);
  must_succeed(activate, "activate");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every string field with invalid UTF-8 would print a protobuf error line; the answer code is what counts.
  google::protobuf::SetLogHandler(nullptr);
  set_up();
  return 0;
}

// A later configure is refused and prepare runs once, so no request here can name other files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  palvo::fuzz::decoded_answer<DesktopResponse>(desktop_request_bytes(data, size));
  return 0;
}
