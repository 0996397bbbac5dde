// palvo-version: asks the core for its version through the shell-protocol entry and prints it.
#include <cstdio>
#include <string>

#include "desktop_shell.pb.h"
#include "engine/ffi/palvo_core.h"

int main() {
  palvo::desktop_shell::DesktopRequest request;
  // Touching the empty version member is enough to select it as the request's variant.
  request.mutable_version();
  const std::string bytes = request.SerializeAsString();

  const PalvoByteVector answer =
      desktop_request_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  palvo::desktop_shell::DesktopResponse response;
  const bool decoded = response.ParseFromArray(answer.ptr, static_cast<int>(answer.len));
  // Parsing has copied what it needs, so the buffer can be released before the response is read.
  palvo_byte_vector_free(answer);

  // An empty buffer decodes as an empty message, so the version member is checked as well. An
  // undecodable answer prints -1.
  if (!decoded || response.error() != palvo::engine::OK || !response.has_version()) {
    std::fprintf(stderr, "palvo-version: the core did not answer the version request (error %d)\n",
                 decoded ? static_cast<int>(response.error()) : -1);
    return 1;
  }
  std::printf("%s\n", response.version().version().c_str());
  return 0;
}
