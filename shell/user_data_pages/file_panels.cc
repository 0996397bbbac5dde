/*
 * Connects the user-data pages to the desktop's file dialogs: content types become extension
 * filters, a chosen target is written through files_, and exportFileName builds a dated name for
 * it.
 */
#include "shell/user_data_pages/file_panels.h"

#include <ctime>

#include <fmt/format.h>

namespace palvo::shell::user_data_pages {
namespace {

platform::FileChoice choiceOf(std::span<const ContentType> types) {
  platform::FileChoice choice;
  for (const auto type : types) choice.extensions.emplace_back(extensionOf(type));
  return choice;
}

}  // namespace

std::string_view extensionOf(ContentType type) {
  switch (type) {
    case ContentType::commaSeparatedText: return "csv";
    case ContentType::plainText: return "txt";
    case ContentType::backup: return "palvo";
    case ContentType::json: return "json";
  }
  // Reached only by a value outside the listed enumerators.
  return "";
}

std::optional<std::filesystem::path> SystemFilePanels::chooseFileToOpen(std::span<const ContentType> types) {
  return desktop_.chooseFileToOpen(choiceOf(types));
}

// Three results must be told apart: a path when the file was written, an empty optional when no
// file was chosen, and an error text when writing failed.
std::expected<std::optional<std::filesystem::path>, std::string> SystemFilePanels::write(
    std::span<const std::uint8_t> bytes, const std::string& suggestedName, std::span<const ContentType> types) {
  auto choice = choiceOf(types);
  choice.suggestedName = suggestedName;
  const auto chosen = desktop_.chooseFileToSave(choice);
  if (!chosen) return std::optional<std::filesystem::path>();
  if (auto written = files_.write_atomically(*chosen, bytes); !written) return std::unexpected(written.error());
  return chosen;
}

std::string exportFileName(std::string_view prefix, std::string_view extension, platform::WallTime now) {
  const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  std::tm local{};
  // Uses the local calendar day, not UTC, so the name can differ from the UTC date around
  // midnight.
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0: a tm_mon of 2 with a tm_mday of 5 gives "03-05".
  return fmt::format("{}_{:04}-{:02}-{:02}.{}", prefix, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     extension);
}

}  // namespace palvo::shell::user_data_pages
