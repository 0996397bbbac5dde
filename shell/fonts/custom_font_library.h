// The imported font library: copies of the user's TrueType, OpenType and collection files in the "Fonts" folder
// of the user-data directory, registered for this process only when needed and verified to draw from their file.
// Confined to the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "shell/app/debug_logger.h"
#include "shell/platform/fonts.h"

namespace palvo::shell::fonts {

class RegisteredFace;

struct CustomFont {
  std::string fileName;        // the copy's name in the library folder: the identity of the import
  std::string postScriptName;  // of the first face in the file: the face candidates draw with
  friend bool operator==(const CustomFont&, const CustomFont&) = default;
  friend auto operator<=>(const CustomFont&, const CustomFont&) = default;
};

struct ImportFailure {
  enum class Kind { unsupportedFileType, tooLarge, nameAlreadyResolves, registrationFailed, didNotResolve,
                    notARegularFile, noFace };
  Kind kind = Kind::noFace;
  std::string text;        // the extension, the PostScript name or the system's reason
  std::uint64_t bytes = 0; // for tooLarge

  std::string description() const;
  friend bool operator==(const ImportFailure&, const ImportFailure&) = default;
};

struct RemovalFailure {
  std::string reason;
  std::string description() const { return "the typeface is still in use: " + reason; }
  friend bool operator==(const RemovalFailure&, const RemovalFailure&) = default;
};

// A failure of the file system (or of finding the data directory), with the platform's own text.
struct FileFailure {
  std::string text;
  friend bool operator==(const FileFailure&, const FileFailure&) = default;
};

using AddFailure = std::variant<ImportFailure, FileFailure>;
using RemoveFailure = std::variant<RemovalFailure, FileFailure>;
std::string describe(const AddFailure& failure);
std::string describe(const RemoveFailure& failure);

class CustomFontLibrary {
 public:
  struct FaceNames {
    std::string postScriptName;
    std::string familyName;
  };
  struct Registration {
    CustomFont font;
    std::set<std::string> families;
    bool isDrawable = false;
    int id = -1;
  };
  // Finds the per-user data folder ($XDG_DATA_HOME/palvo, created); the library appends "Fonts".
  using DataDirectory = std::function<std::expected<std::filesystem::path, std::string>()>;

  static constexpr std::uint64_t kSizeLimit = 64ull * 1024 * 1024;
  static constexpr std::array<std::string_view, 3> allowedFileExtensions{"ttf", "otf", "ttc"};

  // `directoryOverride`, when given, replaces the library folder.
  CustomFontLibrary(platform::Fonts& fonts, RegisteredFace& faces, DataDirectory dataDirectory,
                    std::optional<std::filesystem::path> directoryOverride = std::nullopt);

  std::expected<std::filesystem::path, std::string> directory();
  std::expected<CustomFont, AddFailure> addFont(const std::filesystem::path& source);
  std::optional<CustomFont> activate(const std::string& fileName);
  std::optional<CustomFont> activatedFont(const std::string& fileName);
  std::set<std::string> registeredFamilies() const;
  const std::vector<CustomFont>& fonts();
  void forgetListing() { cachedFonts_.reset(); }
  std::vector<CustomFont> scan();
  std::expected<void, RemoveFailure> remove(const CustomFont& font);

  // Runs before an imported font's file is unregistered and deleted, so that every window drawing with it (the
  // one on screen too) lets it go first.
  [[nodiscard]] platform::Observation onWillRemove(std::function<void(const CustomFont&)> handler);

  static std::string sanitized(const std::string& name);
  static bool isWindowsDeviceName(const std::string& name);
  // A stored name is used only when it is a plain base name of a regular file inside the folder.
  static bool isPlainFileName(const std::string& name);

 private:
  std::expected<CustomFont, ImportFailure> take(const std::filesystem::path& file);
  std::optional<std::string> withdraw(const std::filesystem::path& file);
  void discard(const std::filesystem::path& file);
  std::vector<FaceNames> readFaces(const std::filesystem::path& file) const;
  bool draws(const std::string& postScriptName, const std::filesystem::path& file);
  std::expected<std::filesystem::path, std::string> libraryFile(const std::string& fileName);
  void emptyFaceCaches();

  platform::Fonts& fonts_;
  RegisteredFace& faces_;
  DataDirectory dataDirectory_;
  std::optional<std::filesystem::path> directoryOverride_;
  std::optional<std::filesystem::path> cachedDirectory_;
  std::optional<std::vector<CustomFont>> cachedFonts_;
  std::map<std::string, Registration> registrations_;
  std::map<int, std::function<void(const CustomFont&)>> willRemove_;
  int nextWillRemove_ = 0;
  DebugLogger logger_;
};

}  // namespace palvo::shell::fonts
