// File panels whose choices the test scripts; saved bytes are kept in memory.
#pragma once

#include <deque>

#include "shell/user_data_pages/file_panels.h"

namespace palvo::shell::user_data_pages::testing {

// Each call records the types it was offered before it decides on a result, so a test can check
// them even when the panel is cancelled or fails.
class RecordingPanels final : public UserDataFilePresenting {
 public:
  std::optional<std::filesystem::path> chooseFileToOpen(std::span<const ContentType> types) override {
    openTypes.assign(types.begin(), types.end());
    ++opened;
    // An empty queue and a queued empty choice both mean cancelled. Otherwise each call uses up
    // one choice, in order.
    if (openChoices.empty()) return std::nullopt;
    auto next = openChoices.front();
    openChoices.pop_front();
    return next;
  }
  std::expected<std::optional<std::filesystem::path>, std::string> write(
      std::span<const std::uint8_t> bytes, const std::string& suggestedName,
      std::span<const ContentType> types) override {
    saveTypes.assign(types.begin(), types.end());
    suggestedNames.push_back(suggestedName);
    // An error takes precedence over a cancellation. Both return before the bytes are stored, so
    // written keeps what the last successful save left there.
    if (writeError) return std::unexpected(*writeError);
    if (!saveTo) return std::optional<std::filesystem::path>();
    written.assign(bytes.begin(), bytes.end());
    return saveTo;
  }

  std::deque<std::optional<std::filesystem::path>> openChoices;  // none: cancelled
  std::optional<std::filesystem::path> saveTo;                   // none: cancelled
  std::optional<std::string> writeError;
  std::vector<ContentType> openTypes, saveTypes;
  std::vector<std::string> suggestedNames;
  std::vector<std::uint8_t> written;
  int opened = 0;
};

}  // namespace palvo::shell::user_data_pages::testing
