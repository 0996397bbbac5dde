/*
 * Decides what a key event means for the composition, as a chain of ordered rules in which the
 * first match wins. `intent` gathers the event, bindings and state into a `Decision`, handles
 * caret, list navigation, deleting and escaping itself, then hands over to `tps_keys`, `list_keys`
 * or `unlisted_actions`. What those leave undecided ends in `modified_keys`, and plain text
 * outside phonetic-symbol input goes on to `romanization_text`. Rules that make sense only with a
 * composition go through `composing_or_pass`, which otherwise gives the key to the host.
 * Reordering rules changes behaviour, because many keys satisfy more than one.
 */
#include "desktop/core/keys/intent.h"

#include <fmt/format.h>

#include <vector>

#include "desktop/core/keys/full_width.h"
#include "desktop/core/keys/slot_key_set.h"
#include "desktop/core/keys/tps_layout.h"
#include "engine/common/unicode.h"

namespace palvo_desktop_core::keys::intent {
namespace {

namespace unicode = palvo::unicode;
using Kind = ComposingKeyIntent::Kind;
using action::ComposingAction;
using slot_key_set::slot_for_event;
using slot_key_set::slot_for_key;

constexpr std::uint16_t kSemicolonKey = 0xBA;

// Everything the ordered rules read, gathered once.
struct Decision {
  // Both references are borrowed from the arguments of `intent`, so a `Decision` must not outlive
  // that call.
  const KeyEventSnapshot& event;
  const ComposingKeyBindings& bindings;
  bool composing;
  bool listed;
  bool tps;
  std::optional<ComposingAction> action;  // commitAlternateScript does not count in phonetic-symbol input

  ComposingKeyIntent composing_or_pass(ComposingKeyIntent intent) const {
    return ComposingKeyIntent::composition_or_host(std::move(intent), composing);
  }
  bool shift_only() const { return event.shift && event.no_command_modifier(); }
  bool plain_space() const { return event.characters == " " && event.no_modifier(); }
};

ComposingKeyIntent modified_keys(const Decision& d);

// Up and Down jump to the two ends. Page keys have no caret meaning, and the empty result lets the
// caller go on to its later rules.
std::optional<CaretDirection> caret_for(CandidateNavigation arrow) {
  switch (arrow) {
    case CandidateNavigation::Left: return CaretDirection::Left;
    case CandidateNavigation::Right: return CaretDirection::Right;
    case CandidateNavigation::Up: return CaretDirection::Start;
    case CandidateNavigation::Down: return CaretDirection::End;
    default: return std::nullopt;
  }
}

// True for empty text, so callers test for emptiness separately.
bool all_text_scalars(std::string_view text) {
  for (const char32_t c : unicode::decode(text)) {
    if (!ComposingKeyIntent::is_text_scalar(c)) return false;
  }
  return true;
}

// Keys of a presented list.
ComposingKeyIntent list_keys(const Decision& d, CandidateSlotKeySet set) {
  // Slot keys come before bound actions: while a list is shown, a key that is both picks the
  // candidate. The second argument is the flip flag, set only by the Shift variants below.
  if (const auto slot = slot_for_event(set, d.event)) return ComposingKeyIntent::select_slot(*slot, false);
  if (d.shift_only()) {
    std::optional<std::uint8_t> slot;
    if (set == CandidateSlotKeySet::bareKeys || set == CandidateSlotKeySet::bareKeysWithoutF) {
      // Shift with the semicolon key types ":", yet it is the ";" slot key.
      if (d.event.key_code == kSemicolonKey) {
        // Dropping F from the key set moves ";" one place forward, from slot 8 to slot 7.
        slot = set == CandidateSlotKeySet::bareKeys ? 8 : 7;
      } else if (const auto& text = d.event.key_text()) {
        // Shift is passed as false because the lookup is for the bare key; the flip flag carries
        // the Shift instead.
        slot = slot_for_key(set, *text, false, false, false, false);
      }
    } else if (set == CandidateSlotKeySet::digits && d.event.key_code && *d.event.key_code >= 0x31 &&
               *d.event.key_code <= 0x39) {
      // Matched by key code, since Shift changes the text a digit key produces. Shift with the 3
      // key has code 0x33 and selects slot 2, flipped. The `tpsDigits` set has no Shift variant,
      // so there the slot stays empty.
      slot = static_cast<std::uint8_t>(*d.event.key_code - 0x31);
    }
    if (slot) return ComposingKeyIntent::select_slot(*slot, true);
  }
  // Bindings act only on a composition; with a list but nothing composed, the key is treated as if
  // it were unbound.
  if (d.composing && d.action) {
    switch (*d.action) {
      case ComposingAction::nextCandidate: return ComposingKeyIntent::navigate(CandidateNavigation::NextCandidate);
      case ComposingAction::previousCandidate:
        return ComposingKeyIntent::navigate(CandidateNavigation::PreviousCandidate);
      case ComposingAction::pageForward: return ComposingKeyIntent::navigate(CandidateNavigation::PageDown);
      case ComposingAction::pageBackward: return ComposingKeyIntent::navigate(CandidateNavigation::PageUp);
      case ComposingAction::confirmHighlighted: return ComposingKeyIntent::of(Kind::CommitHighlightedCandidate);
      case ComposingAction::commitLiteral: return ComposingKeyIntent::of(Kind::Commit);
      case ComposingAction::commitAlternateScript: return ComposingKeyIntent::of(Kind::CommitAlternateScript);
    }
  }
  return modified_keys(d);
}

// Bound actions without a presented list.
ComposingKeyIntent unlisted_actions(const Decision& d) {
  // commitLiteral commits here in either case. The other actions need a list, so they commit only
  // when the candidate window is switched off; with it on, Tab falls through to `modified_keys`,
  // which commits and passes the key on.
  if (d.composing && d.action &&
      (*d.action == ComposingAction::commitLiteral || !d.bindings.candidate_window_enabled)) {
    return ComposingKeyIntent::of(Kind::Commit);
  }
  return modified_keys(d);
}

ComposingKeyIntent romanization_text(const Decision& d, const std::string& text) {
  if (d.bindings.telex && text.size() == 1) {
    // Either letter case counts, but the original text is what the intent carries. Outside a
    // composition these letters go to the host, so they cannot start one.
    const char lower = static_cast<char>(unicode::ascii_lower(static_cast<unsigned char>(text[0])));
    if (std::string_view("dqvwxyz").find(lower) != std::string_view::npos) {
      return d.composing_or_pass(ComposingKeyIntent::with_text(Kind::TelexKey, text));
    }
  }
  // Digits belong to the input only while composing without Telex. "5" then gives Input; while
  // composing under Telex it gives CommitThenInsert, and with nothing composed it passes through.
  const bool digits_type = d.composing && !d.bindings.telex;
  bool romanization = true;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!(unicode::is_ascii_letter(b) || c == '-' || (digits_type && unicode::is_ascii_digit(b)))) {
      romanization = false;
      break;
    }
  }
  // Not tied to `composing`, because this is the intent that starts a composition. A single
  // unsuitable character sends the whole text to the rule below.
  if (romanization) return ComposingKeyIntent::with_text(Kind::Input, text);
  return d.composing_or_pass(ComposingKeyIntent::with_text(Kind::CommitThenInsert, text));
}

// Punctuation chords, modified keys, then text keys.
ComposingKeyIntent modified_keys(const Decision& d) {
  // Tested before the command-modifier rule, since the chord itself requires Control.
  if (const auto c = ComposingKeyIntent::tps_punctuation_chord(d.event, d.bindings.input_mode)) {
    return d.composing_or_pass(ComposingKeyIntent::with_text(Kind::CommitThenInsert, unicode::encode(*c)));
  }
  if (!d.event.no_command_modifier()) return d.composing_or_pass(ComposingKeyIntent::of(Kind::CommitThenPassThrough));
  const std::optional<std::string>& text = d.event.characters;
  if (!text || text->empty() || d.event.named_special_key || !all_text_scalars(*text)) {
    return d.composing_or_pass(ComposingKeyIntent::of(Kind::CommitThenPassThrough));
  }
  // Keys with a glyph were taken by `tps_keys`, so the text arriving here is not phonetic input.
  if (d.tps) return d.composing_or_pass(ComposingKeyIntent::with_text(Kind::CommitThenInsert, *text));
  return romanization_text(d, *text);
}

ComposingKeyIntent tps_keys(const Decision& d) {
  const bool plain_space = d.plain_space();
  if (d.listed) {
    // Slot keys precede glyphs, so a key that is both selects a candidate while the list is shown
    // and types its symbol otherwise.
    if (const auto slot = slot_for_event(CandidateSlotKeySet::tpsDigits, d.event)) {
      return ComposingKeyIntent::select_slot(*slot, false);
    }
    if (plain_space) return ComposingKeyIntent::of(Kind::CommitHighlightedCandidate);
  }
  const std::optional<std::string_view> glyph = tps_layout::tps_glyph_for_event(d.event);
  // Space and glyph keys skip this block, so typing a symbol takes precedence over any chord bound
  // to the same key.
  if (d.composing && !plain_space && !glyph) {
    if (d.action == ComposingAction::commitLiteral) return ComposingKeyIntent::of(Kind::CommitAsTyped);
    if (!d.listed) {
      // Without a candidate window there is nothing to open, so the same keys commit and then go
      // to the host.
      const Kind open_or_leave =
          d.bindings.candidate_window_enabled ? Kind::OpenCandidates : Kind::CommitThenPassThrough;
      // Only the unmodified horizontal arrows move the caret; Up, Down and the page keys ask for
      // the list.
      if (d.event.no_modifier() && d.event.arrow_or_page) {
        switch (*d.event.arrow_or_page) {
          case CandidateNavigation::Left: return ComposingKeyIntent::move_caret(CaretDirection::Left);
          case CandidateNavigation::Right: return ComposingKeyIntent::move_caret(CaretDirection::Right);
          default: return ComposingKeyIntent::of(open_or_leave);
        }
      }
      if (d.action) {
        switch (*d.action) {
          case ComposingAction::nextCandidate:
          case ComposingAction::previousCandidate:
          case ComposingAction::pageForward:
          case ComposingAction::pageBackward: return ComposingKeyIntent::of(open_or_leave);
          case ComposingAction::confirmHighlighted: return ComposingKeyIntent::of(Kind::Commit);
          default: break;
        }
      }
    }
  }
  // Returned whether or not something is being composed, so a glyph key can start a composition.
  // The space below cannot: with nothing composed it goes to the host.
  if (glyph) return ComposingKeyIntent::with_text(Kind::TpsKey, std::string(*glyph));
  if (plain_space) return d.composing_or_pass(ComposingKeyIntent::with_text(Kind::TpsKey, " "));
  return d.listed ? list_keys(d, CandidateSlotKeySet::tpsDigits) : unlisted_actions(d);
}

}  // namespace

ComposingKeyIntent ComposingKeyIntent::intent(const KeyEventSnapshot& event, const ComposingKeyBindings& bindings,
                                              bool composing, bool listed) {
  const bool tps = bindings.input_mode == InputMode::Tps;
  std::optional<ComposingAction> action = bindings.action_for(event);
  // Clearing the action makes its chord behave as an unbound key in all the rules that follow.
  if (tps && action == ComposingAction::commitAlternateScript) action.reset();
  const Decision d{event, bindings, composing, listed, tps, action};

  // Caret keys, only while composing.
  if (composing) {
    // Option must be the sole modifier. This precedes list navigation, so Option with an arrow
    // moves the caret even while a list is shown, and a plain arrow moves within the list.
    const bool option_only = event.option && !event.shift && !event.control && !event.command;
    if (option_only && event.arrow_or_page) {
      if (const auto caret = caret_for(*event.arrow_or_page)) return move_caret(*caret);
    }
    if (event.no_modifier() && event.home_or_end == HomeOrEnd::Home) return move_caret(CaretDirection::Start);
    if (event.no_modifier() && event.home_or_end == HomeOrEnd::End) return move_caret(CaretDirection::End);
  }
  // List navigation, composing or not.
  if (listed && event.no_modifier() && event.arrow_or_page) return navigate(*event.arrow_or_page);
  // Deleting and escaping.
  if (event.characters && !event.characters->empty() && event.no_command_modifier()) {
    const char first = event.characters->front();
    if (first == '\x08' || first == '\x7F') return d.composing_or_pass(of(Kind::DeleteBackward));
    if (first == '\x1B') {
      // With a list in phonetic-symbol input, Escape closes the list instead of cancelling, and it
      // does so even with nothing composed.
      if (listed && tps) return of(Kind::CloseCandidates);
      return d.composing_or_pass(of(Kind::Cancel));
    }
  }
  if (tps) return tps_keys(d);
  if (listed) return list_keys(d, bindings.slot_key_set());
  return unlisted_actions(d);
}

// Shift is allowed, since some punctuation needs it. The result is the ASCII character itself, not
// its full-width form: Control with "," gives ",".
std::optional<char32_t> ComposingKeyIntent::tps_punctuation_chord(const KeyEventSnapshot& event, InputMode mode) {
  if (mode != InputMode::Tps || !event.control || event.option || event.command || event.named_special_key) {
    return std::nullopt;
  }
  const std::optional<std::string>& text = event.key_text();
  // The table serves only as a membership test here, and "~" is left out although it has a row. A
  // match also guarantees a single byte, which makes reading just the front sufficient.
  if (!text || !policies::full_width::full_width_mapped(*text) || text->find('~') != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<unsigned char>(text->front());  // the table's keys are ASCII
}

// Applies the punctuation chord first and then the same text filters as `modified_keys`, so both
// agree on which events carry text. Change them together.
std::optional<std::string> ComposingKeyIntent::document_text(const KeyEventSnapshot& event, InputMode mode) {
  if (const auto c = tps_punctuation_chord(event, mode)) return unicode::encode(*c);
  if (!event.no_command_modifier() || event.named_special_key) return std::nullopt;
  if (!event.characters || event.characters->empty() || !all_text_scalars(*event.characters)) return std::nullopt;
  return *event.characters;
}

ComposingKeyIntent ComposingKeyIntent::composition_or_host(ComposingKeyIntent intent, bool composing) {
  return composing ? std::move(intent) : of(Kind::PassThrough);
}

bool ComposingKeyIntent::is_text_scalar(char32_t c) {
  // Excludes the control characters, DEL and the range from 0xF700 to 0xF8FF, where the arrow,
  // page, Home and End scalars of the chord rules lie. Other private-use characters still count as
  // text.
  return !(c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0xF700 && c <= 0xF8FF));
}

std::string ComposingKeyIntent::debug_text() const {
  // This table and the two below are indexed by enum value, so their order has to follow the
  // enums. A missing entry would shift later names or read past the end.
  static constexpr std::string_view kNames[] = {
      "Input",         "TelexKey",       "TpsKey",          "DeleteBackward",
      "Commit",        "CommitAsTyped",  "Cancel",          "CommitThenInsert",
      "CommitThenPassThrough", "PassThrough", "Navigate",   "OpenCandidates",
      "CloseCandidates", "MoveCaret",    "CommitHighlightedCandidate", "CommitAlternateScript",
      "SelectCandidateSlot",
  };
  static constexpr std::string_view kNavigations[] = {"Left", "Right", "Up", "Down", "PageUp", "PageDown",
                                                      "NextCandidate", "PreviousCandidate"};
  static constexpr std::string_view kCarets[] = {"Left", "Right", "Start", "End"};
  const std::string_view name = kNames[static_cast<std::size_t>(kind)];
  switch (kind) {
    case Kind::Input:
    case Kind::TelexKey:
    case Kind::TpsKey:
    case Kind::CommitThenInsert: return fmt::format("{}(\"{}\")", name, text);
    case Kind::Navigate: return fmt::format("{}({})", name, kNavigations[static_cast<std::size_t>(navigation)]);
    case Kind::MoveCaret: return fmt::format("{}({})", name, kCarets[static_cast<std::size_t>(caret)]);
    // Slot 2 with flip set prints as "SelectCandidateSlot { slot: 2, flip: true }".
    case Kind::SelectCandidateSlot: return fmt::format("{} {{ slot: {}, flip: {} }}", name, slot, flip);
    default: return std::string(name);
  }
}

}  // namespace palvo_desktop_core::keys::intent
