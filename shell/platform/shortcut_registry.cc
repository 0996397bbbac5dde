/*
 * Translates between key codes, menu texts and key events for a shortcut, using one fixed table
 * and no other state.
 */
#include "shell/platform/shortcut_registry.h"

#include <array>
#include <utility>

namespace palvo::shell::platform {
namespace {

// The key codes of the ANSI character keys and what a menu shows for each.
constexpr std::array<std::pair<std::uint16_t, const char*>, 48> kMenuKeys{{
    {0, "a"},   {1, "s"},   {2, "d"},   {3, "f"},   {4, "h"},   {5, "g"},   {6, "z"},   {7, "x"},
    {8, "c"},   {9, "v"},   {11, "b"},  {12, "q"},  {13, "w"},  {14, "e"},  {15, "r"},  {16, "y"},
    {17, "t"},  {18, "1"},  {19, "2"},  {20, "3"},  {21, "4"},  {22, "6"},  {23, "5"},  {24, "="},
    {25, "9"},  {26, "7"},  {27, "-"},  {28, "8"},  {29, "0"},  {30, "]"},  {31, "o"},  {32, "u"},
    {33, "["},  {34, "i"},  {35, "p"},  {37, "l"},  {38, "j"},  {39, "'"},  {40, "k"},  {41, ";"},
    {42, "\\"}, {43, ","},  {44, "/"},  {45, "n"},  {46, "m"},  {47, "."},  {50, "`"},  {49, " "},
}};

}  // namespace

// Searches the table in order. Codes it lacks, such as 10 or 36, give none, while punctuation and
// the space key do have a text.
std::optional<std::string> Shortcut::menuKeyEquivalent() const {
  for (const auto& [code, text] : kMenuKeys)
    if (code == keyCode) return std::string(text);
  return std::nullopt;
}

std::optional<Shortcut> Shortcut::from(const KeyEvent& event) {
  if (!event.keyCode) return std::nullopt;
  // Drops modifier bits outside the chord mask, so they are not stored with the shortcut.
  return Shortcut{*event.keyCode, event.modifiers & modifier::chordMask};
}

}  // namespace palvo::shell::platform
