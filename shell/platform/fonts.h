// Fonts: registering the user's imported font files for this process and asking which families and faces the
// system has. A face that the system would only substitute for the one asked is reported as missing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palvo::shell::platform {

struct RegisteredFont {
  int id = -1;
  std::vector<std::string> families;
};

class Fonts {
 public:
  virtual ~Fonts() = default;
  // None when the file is not a font the system can use.
  virtual std::optional<RegisteredFont> registerFile(const std::filesystem::path& file) = 0;
  virtual void unregister(int id) = 0;
  virtual std::vector<std::string> families() const = 0;
  virtual std::vector<std::string> styles(const std::string& family) const = 0;
  // Whether the family (and the face, when given) resolves to itself rather than a substitute.
  virtual bool hasFace(const std::string& family, const std::optional<std::string>& face) const = 0;
};

}  // namespace palvo::shell::platform
