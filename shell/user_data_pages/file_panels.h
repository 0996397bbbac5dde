// Which file to import and where to save an export: the open and save panels behind one interface, the file
// types the pages allow, and the dated names suggested for exports.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/clock.h"
#include "shell/platform/desktop_services.h"
#include "shell/platform/files.h"

namespace palvo::shell::user_data_pages {

enum class ContentType { commaSeparatedText, plainText, backup, json };

// The file extension a content type stands for ("csv", "txt", "palvo", "json").
std::string_view extensionOf(ContentType type);

inline constexpr ContentType kCsvImportTypes[] = {ContentType::commaSeparatedText, ContentType::plainText};
inline constexpr ContentType kCsvExportTypes[] = {ContentType::commaSeparatedText};
inline constexpr ContentType kBackupImportTypes[] = {ContentType::backup, ContentType::json};
inline constexpr ContentType kBackupExportTypes[] = {ContentType::backup};

class UserDataFilePresenting {
 public:
  virtual ~UserDataFilePresenting() = default;
  // The file the user chose; none when the panel was cancelled.
  virtual std::optional<std::filesystem::path> chooseFileToOpen(std::span<const ContentType> types) = 0;
  // Writes `bytes` to the file the user chose, replacing it whole. None when the panel was cancelled; the
  // platform's description when writing failed.
  virtual std::expected<std::optional<std::filesystem::path>, std::string> write(
      std::span<const std::uint8_t> bytes, const std::string& suggestedName, std::span<const ContentType> types) = 0;
};

// The desktop's file choosers, and an atomic write (temporary file, then rename) of the chosen file.
class SystemFilePanels final : public UserDataFilePresenting {
 public:
  SystemFilePanels(platform::DesktopServices& desktop, platform::Files& files) : desktop_(desktop), files_(files) {}

  std::optional<std::filesystem::path> chooseFileToOpen(std::span<const ContentType> types) override;
  std::expected<std::optional<std::filesystem::path>, std::string> write(
      std::span<const std::uint8_t> bytes, const std::string& suggestedName,
      std::span<const ContentType> types) override;

 private:
  platform::DesktopServices& desktop_;
  platform::Files& files_;
};

// prefix + "_" + the local date as yyyy-MM-dd (Gregorian, ASCII digits) + "." + extension.
std::string exportFileName(std::string_view prefix, std::string_view extension, platform::WallTime now);

}  // namespace palvo::shell::user_data_pages
