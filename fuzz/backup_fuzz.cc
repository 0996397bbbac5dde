// The backup reader: any bytes are refused cleanly or read; a backup it read writes out and reads back to the
// same records (the second write is byte-identical to the first).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/userdata/backup_file.h"

using namespace palvo::userdata::backup;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto backup = read_backup(bytes);
  if (!backup) return 0;
  const std::string written = write_backup(*backup);
  auto reread = read_backup(written);
  if (!reread) {
    std::fprintf(stderr, "a written backup does not read back: %s\n", reread.error().text.c_str());
    std::abort();
  }
  if (write_backup(*reread) != written) {
    std::fprintf(stderr, "a backup changes on its second round trip\n");
    std::abort();
  }
  return 0;
}
