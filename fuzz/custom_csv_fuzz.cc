// The custom-dictionary CSV import: any bytes are refused cleanly or decoded into rows, and rows it produced
// encode to a text that imports again to as many rows.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/userdata/custom_csv.h"

using palvo::userdata::csv::CustomDictionaryCSV;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::chrono::system_clock::time_point now{std::chrono::seconds(1700000000)};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto decoded = CustomDictionaryCSV::read_import(bytes, now);
  if (!decoded) return 0;
  const std::string text = CustomDictionaryCSV::encode(decoded->rows);
  auto again = CustomDictionaryCSV::read_import(text, now);
  if (!again || again->rows.size() != decoded->rows.size()) {
    std::fprintf(stderr, "exported rows do not import again: %zu rows in, %s\n", decoded->rows.size(),
                 again ? "a different count out" : again.error().text.c_str());
    std::abort();
  }
  return 0;
}
