// palvo-strings-gen <strings.tsv> <header out> <source out> <header include path>
// Checks the translators' file and writes the key enumeration and the text tables; a faulty file fails the build
// with the line at fault.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "shell/strings/table/string_table.h"

namespace {

bool write_if_changed(const std::string& path, const std::string& contents) {
  {
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
      std::stringstream buffer;
      buffer << existing.rdbuf();
      if (buffer.str() == contents) return true;  // unchanged: nothing that includes it rebuilds
    }
  }
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: palvo-strings-gen <strings.tsv> <header out> <source out> <header include path>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::stringstream contents;
  contents << in.rdbuf();
  const auto table = palvo::shell::strings::table::parse_string_table(contents.str(), argv[1]);
  if (!table) {
    std::cerr << table.error().text << '\n';
    return 1;
  }
  if (!write_if_changed(argv[2], palvo::shell::strings::table::emit_header(*table)) ||
      !write_if_changed(argv[3], palvo::shell::strings::table::emit_source(*table, argv[4]))) {
    std::cerr << "palvo-strings-gen: cannot write the generated files\n";
    return 1;
  }
  return 0;
}
