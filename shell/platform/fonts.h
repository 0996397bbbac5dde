// Fonts: registering the user's imported font files for this process and asking which families and faces the
// system has. A face that the system would only substitute for the one asked is reported as missing.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform/handle.h"

namespace palvo::shell::platform {

struct RegisteredFont {
  int id = -1;
  std::vector<std::string> families;
};

// One face as the font system describes it. `weight` is 0 for regular, negative lighter, positive heavier
// (-1 … 1); `slanted` covers italic and oblique faces, `widthChanged` condensed and expanded ones.
struct FaceRecord {
  std::string postScriptName;
  std::string family;
  std::string style;
  double weight = 0;
  bool slanted = false;
  bool widthChanged = false;
  std::filesystem::path file;  // empty when the system does not say

  friend bool operator==(const FaceRecord&, const FaceRecord&) = default;
};

// What to look for. The system's best match may be another face altogether: the caller reads it back.
struct FaceMatchRequest {
  enum class Kind { postScript, family, face };
  Kind kind = Kind::postScript;
  std::string name;   // the PostScript name, or the family
  std::string style;  // for `face`

  friend bool operator==(const FaceMatchRequest&, const FaceMatchRequest&) = default;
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

  // The face the system would draw for the request, substitutes included; none when it offers nothing. A family
  // request asks for the regular, upright face of normal width.
  virtual std::optional<FaceRecord> bestMatch(const FaceMatchRequest&) const { return std::nullopt; }
  // Every face whose family is `family`, in the system's order.
  virtual std::vector<FaceRecord> facesOfFamily(const std::string&) const { return {}; }
  // The faces a font file holds, in file order, read without registering it.
  virtual std::vector<FaceRecord> facesInFile(const std::filesystem::path&) const { return {}; }
  // The handler runs after the set of fonts changed, on whatever thread the system tells us; dropping the handle
  // stops it.
  [[nodiscard]] virtual Observation observeChanges(std::function<void()>) { return {}; }
};

}  // namespace palvo::shell::platform
