/*
 * Describes the composing actions through one slot table and a set of switches: the slots, names,
 * labels and shipped chords. `kSlots` follows the order of the enum, and `fields_of` and `group`
 * calculate from enum values, so a new or moved action means changing all of them together. The
 * bindings walk `all_fields`, turn each slot into its settings key, and use `shipped_chord` where
 * nothing is stored.
 */
#include "desktop/core/keys/action.h"

namespace palvo_desktop_core::keys::action {
namespace {

using enum ComposingAction;
using enum ChordField;

constexpr ChordSlot kSlots[] = {
    {nextCandidate, Primary},      {previousCandidate, Primary},   {pageForward, Primary},
    {pageBackward, Primary},       {confirmHighlighted, Primary},  {confirmHighlighted, Second},
    {commitLiteral, Primary},      {commitLiteral, Second},        {commitAlternateScript, Primary},
    {commitAlternateScript, Second},
};

// Every shipped chord is a key `make` accepts.
ComposingKeyChord shipped(std::string_view key, bool shift) {
  // Dereferenced without a check: passing a key that `make` refuses, such as a bare letter, digit,
  // "-" or ";", would be undefined behaviour rather than a reported error.
  return *ComposingKeyChord::make(key, shift, false, false, false);
}

}  // namespace

std::span<const ChordSlot> all_fields() { return kSlots; }

std::span<const ChordSlot> fields_of(ComposingAction action) {
  const auto index = static_cast<std::size_t>(action);
  if (index < 4) return std::span(kSlots).subspan(index, 1);
  // After the four single-slot actions each action owns a pair. commitLiteral has index 5, so its
  // pair starts at 4 + (5 - 4) * 2 = 6 and covers entries 6 and 7 of `kSlots`.
  return std::span(kSlots).subspan(4 + (index - 4) * 2, 2);
}

std::string_view name(ComposingAction action) {
  switch (action) {
    case nextCandidate: return "nextCandidate";
    case previousCandidate: return "previousCandidate";
    case pageForward: return "pageForward";
    case pageBackward: return "pageBackward";
    case confirmHighlighted: return "confirmHighlighted";
    case commitLiteral: return "commitLiteral";
    case commitAlternateScript: return "commitAlternateScript";
  }
  return "";
}

std::string_view label_key(ComposingAction action) {
  switch (action) {
    case nextCandidate: return "i18n_desktop_actionNextCandidate";
    case previousCandidate: return "i18n_desktop_actionPreviousCandidate";
    case pageForward: return "i18n_common_pageNext";
    case pageBackward: return "i18n_common_pagePrevious";
    case confirmHighlighted: return "i18n_desktop_actionConfirmHighlighted";
    case commitLiteral: return "i18n_desktop_actionCommitLiteral";
    case commitAlternateScript: return "i18n_desktop_actionCommitAlternateScript";
  }
  return "";
}

std::uint32_t group(ComposingAction action) { return static_cast<std::uint8_t>(action) < 4 ? 0 : 1; }

std::string settings_key_name(ChordSlot slot) {
  // The result must match an entry of `kComposingChordSettings` exactly, or the whitelist would
  // not know the setting.
  std::string key = "composingShortcut.";
  key += name(slot.action);
  if (slot.field == Second) key += ".second";
  return key;
}

std::optional<ComposingKeyChord> shipped_chord(ChordSlot slot) {
  if (slot.field == Second) {
    // Space is the only second chord bound by default; it confirms alongside Return.
    if (slot.action == confirmHighlighted) return shipped(" ", false);
    return std::nullopt;
  }
  switch (slot.action) {
    case nextCandidate: return shipped("\t", false);
    case previousCandidate: return shipped("\t", true);
    case pageForward: return shipped("]", false);
    case pageBackward: return shipped("[", false);
    case confirmHighlighted: return shipped("\r", false);
    case commitLiteral: return shipped("\r", true);
    case commitAlternateScript: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace palvo_desktop_core::keys::action
