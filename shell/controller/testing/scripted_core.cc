/*
 * Decodes a request, records it, picks an answer and encodes that answer back to bytes. A raw
 * answer wins over the test's override, and the override wins over the built-in behaviour in
 * answer(), which hands keys to key() and commits to commit(). These share the composition and the
 * owner token. An activate has to reach the built-in behaviour before keys and commits with its
 * token are accepted; until then they are answered as ignored.
 */
#include "shell/controller/testing/scripted_core.h"

#include <algorithm>
#include <cctype>

#include "shell/app/codec.h"
#include "shell/controller/utf16.h"

namespace palvo::shell::testing {
namespace ds = desktop_shell;

DesktopCoreBridge::Transport ScriptedCore::transport() {
  // The lambda holds this, so the ScriptedCore must stay alive and in place while the transport is
  // used. Its public fields are read at each call, so a test can change them after handing the
  // transport over.
  return [this](std::span<const std::uint8_t> bytes) {
    ds::DesktopRequest request;
    // Bytes that do not decode get an empty answer and leave no entry in requests.
    if (!codec::decode(bytes, request)) return std::vector<std::uint8_t>{};
    requests.push_back(request);
    // The request is in requests by now, but no line reaches log, because the built-in behaviour
    // writes those.
    if (raw_answer) return *raw_answer;
    std::optional<ds::DesktopResponse> response;
    if (override_answer) response = override_answer(request);
    // An overridden request also skips the built-in state changes: an overridden activate, for
    // example, leaves owner as it was.
    if (!response) response = answer(request);
    auto encoded = codec::encode(*response);
    return encoded ? *encoded : std::vector<std::uint8_t>{};
  };
}

ds::DesktopResponse ScriptedCore::session(bool handled, bool composing, std::vector<ds::Effect> effects) {
  ds::DesktopResponse response;
  auto& reply = *response.mutable_session();
  reply.set_handled(handled);
  reply.set_is_composing(composing);
  for (auto& e : effects) *reply.add_effects() = std::move(e);
  return response;
}

ds::Effect ScriptedCore::marked(const std::string& text, std::uint32_t caret) {
  ds::Effect e;
  e.mutable_set_marked_text()->set_text(text);
  e.mutable_set_marked_text()->set_caret_utf16(caret);
  return e;
}
ds::Effect ScriptedCore::inserted(const std::string& text) {
  ds::Effect e;
  e.mutable_insert_text()->set_text(text);
  return e;
}
ds::Effect ScriptedCore::swapped(const std::string& replacement) {
  ds::Effect e;
  e.mutable_swap_preceding_space()->set_replacement(replacement);
  return e;
}
ds::Effect ScriptedCore::armSwap() {
  ds::Effect e;
  // Calling the mutable accessor is enough to mark the effect as present; it carries no data.
  e.mutable_arm_swap();
  return e;
}
ds::Effect ScriptedCore::clearMarked() {
  ds::Effect e;
  e.mutable_clear_marked_text();
  return e;
}
ds::Effect ScriptedCore::closed() {
  ds::Effect e;
  e.mutable_candidates_closed();
  return e;
}
// The anchor is counted in UTF-16 units, like the caret of marked().
ds::Effect ScriptedCore::candidates(const std::vector<std::string>& texts, std::uint32_t anchor,
                                    bool leadsWithLiteralRoman) {
  ds::Effect e;
  auto& changed = *e.mutable_candidates_changed();
  for (const auto& text : texts) changed.add_cells()->set_text(text);
  changed.set_anchor_end_utf16(anchor);
  changed.set_leads_with_literal_roman(leadsWithLiteralRoman);
  return e;
}

// Gives two candidates, so "tai" offers "TAI" and "tai!". The index clamp in commit() needs this
// list never to be empty.
std::vector<std::string> ScriptedCore::candidateTexts() const {
  std::string upper = composition;
  // The cast to unsigned char matters because toupper is undefined for negative char values.
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return {upper, composition + "!"};
}

ds::DesktopResponse ScriptedCore::commit(std::uint64_t token, const ds::PanelState& panel) {
  if (token != owner) {
    ds::DesktopResponse response;
    response.mutable_session()->set_ignored(true);
    return response;
  }
  // With nothing to commit the request still counts as handled, but it carries no effects.
  if (composition.empty()) return session(true, false);
  const auto texts = candidateTexts();
  // A missing selection means the first candidate, and one past the end is clamped to the last:
  // for "tai", no index commits "TAI" and index 7 commits "tai!".
  const auto index = panel.has_selected_index() ? std::min<std::size_t>(panel.selected_index(), texts.size() - 1) : 0;
  const std::string text = texts[index];
  composition.clear();
  return session(true, false, {inserted(text), closed()});
}

ds::DesktopResponse ScriptedCore::key(const ds::KeyRequest& request) {
  const std::string chars = request.event().characters();
  const bool swap = request.panel().swap_available();
  // Logged before the owner check, so keys from a token that lost ownership show up in log too.
  log.push_back("key " + std::to_string(request.token()) + " " + chars + (swap ? " swap" : ""));
  if (request.token() != owner) {
    ds::DesktopResponse response;
    response.mutable_session()->set_ignored(true);
    return response;
  }
  // Reads composition when called, so callers change it first. The length serves as both caret and
  // anchor: "tai" puts each at 3.
  const auto showComposition = [&] {
    const auto length = static_cast<std::uint32_t>(utf16Length(composition));
    return session(true, true, {marked(composition, length), candidates(candidateTexts(), length)});
  };
  if (chars.size() == 1 && std::isalpha(static_cast<unsigned char>(chars[0]))) {
    composition += chars;
    return showComposition();
  }
  // Without a composition, only a comma with the swap available is handled. It arms the swap
  // again, and other keys go back unhandled.
  if (composition.empty()) {
    if (chars == "," && swap) return session(true, false, {swapped(","), armSwap()});
    return session(false, false);
  }
  if (chars == " " || chars == "\r") {
    // The token matches and the composition is not empty here, so commit() returns an insertion as
    // its first effect. The space is appended to that effect below, giving "TAI " for "tai", and
    // the armed swap follows the closing of the list.
    auto response = commit(request.token(), request.panel());
    if (chars == " ") {
      auto& effects = *response.mutable_session()->mutable_effects();
      effects[0].mutable_insert_text()->mutable_text()->append(" ");
      *response.mutable_session()->add_effects() = armSwap();
    }
    return response;
  }
  if (chars == "\x1b") {
    composition.clear();
    return session(true, false, {clearMarked(), closed()});
  }
  if (chars == "\x7f") {
    // The empty case returned above, so there is a character to remove. From "ab" the list is
    // shown again for "a"; from "a" the composition ends.
    composition.pop_back();
    if (composition.empty()) return session(true, false, {clearMarked(), closed()});
    return showComposition();
  }
  if (request.event().has_special_key() && request.event().special_key() == 0xF701) {
    ds::Effect e;
    e.mutable_navigate()->set_direction(ds::CANDIDATE_NAVIGATION_DOWN);
    return session(true, true, {e});
  }
  // While composing, keys with no meaning here are swallowed rather than passed through.
  return session(true, true);
}

ds::DesktopResponse ScriptedCore::answer(const ds::DesktopRequest& request) {
  ds::DesktopResponse response;
  switch (request.request_case()) {
    case ds::DesktopRequest::kActivate:
      log.push_back("activate " + std::to_string(request.activate().token()));
      owner = request.activate().token();
      // The composition survives a change of owner, so the new token is told whether it takes over
      // one in progress.
      return session(false, !composition.empty());
    case ds::DesktopRequest::kKey:
      return key(request.key());
    case ds::DesktopRequest::kCommitComposition:
      log.push_back("commit_composition " + std::to_string(request.commit_composition().token()));
      return commit(request.commit_composition().token(), request.commit_composition().panel());
    case ds::DesktopRequest::kCommitForSymbolPicker:
      log.push_back("commit_for_symbol_picker " + std::to_string(request.commit_for_symbol_picker().token()));
      return commit(request.commit_for_symbol_picker().token(), request.commit_for_symbol_picker().panel());
    case ds::DesktopRequest::kInsertSymbol: {
      const auto& insert = request.insert_symbol();
      const bool swap = insert.panel().swap_available();
      log.push_back("insert_symbol " + std::to_string(insert.token()) + " " + insert.symbol() + (swap ? " swap" : ""));
      if (insert.token() != owner) {
        response.mutable_session()->set_ignored(true);
        return response;
      }
      // Unlike the comma in key(), a swapped symbol does not arm the swap again.
      if (swap) return session(true, false, {swapped(insert.symbol())});
      return session(true, false, {inserted(insert.symbol())});
    }
    case ds::DesktopRequest::kCancel:
      // Cancel clears the composition whatever the token, and the log line shows when the request
      // came without settings.
      log.push_back("cancel " + std::to_string(request.cancel().token()) +
                    (request.has_settings() ? "" : " (no settings)"));
      composition.clear();
      return session(true, false);
    case ds::DesktopRequest::kRelease:
      log.push_back("release " + std::to_string(request.release().token()));
      // A late release from an earlier owner is logged but must not end the current owner's
      // composition.
      if (request.release().token() == owner) {
        owner = 0;
        composition.clear();
      }
      return session(false, false);
    case ds::DesktopRequest::kRepresent:
      log.push_back("represent " + std::to_string(request.represent().token()));
      if (composition.empty()) return session(true, false);
      // The byte count works as the UTF-16 anchor because key() adds only single-byte letters.
      return session(true, true, {candidates(candidateTexts(), static_cast<std::uint32_t>(composition.size()))});
    case ds::DesktopRequest::kPassThroughSwap: {
      const auto& chars = request.pass_through_swap().event().characters();
      response.mutable_pass_through_swap()->set_may_swap(chars == "," || chars == ".");
      return response;
    }
    case ds::DesktopRequest::kSymbolPickerSymbols: {
      auto& reply = *response.mutable_symbol_picker_symbols();
      const auto& recent = request.symbol_picker_symbols().recent_symbols();
      for (const auto& s : recent) reply.add_symbols(s);
      // Recent symbols come first and are not listed twice: with "。" recent, the list is "。", "，",
      // "「", "」", "𠊎".
      for (const auto& s : symbols)
        if (std::ranges::find(recent, s) == recent.end()) reply.add_symbols(s);
      return response;
    }
    case ds::DesktopRequest::kSymbolPickerKey: {
      const auto& event = request.symbol_picker_key().event();
      const std::string chars = event.characters();
      auto& reply = *response.mutable_symbol_picker();
      if (chars == "\x1b") {
        reply.set_action(ds::SYMBOL_PICKER_ACTION_CLOSE);
      } else if (chars == "\r") {
        reply.set_action(ds::SYMBOL_PICKER_ACTION_CONFIRM);
      } else if (chars.size() == 1 && chars[0] >= '1' && chars[0] <= '9') {
        // Slots count from zero, so "1" picks slot 0 and "9" picks slot 8.
        reply.set_pick_slot(static_cast<std::uint32_t>(chars[0] - '1'));
      } else if (event.has_special_key() && event.special_key() == 0xF701) {
        reply.set_navigate(ds::CANDIDATE_NAVIGATION_DOWN);
      } else {
        reply.set_action(ds::SYMBOL_PICKER_ACTION_CLOSE_AND_PASS_THROUGH);
      }
      return response;
    }
    case ds::DesktopRequest::kNoteRecentSymbol: {
      const auto& note = request.note_recent_symbol();
      std::vector<std::string> list{note.symbol()};
      // The noted symbol moves to the front, its older entry is dropped and the list stops at
      // five. Noting B over A, B, C gives B, A, C; noting A leaves the list as it was, and changed
      // is false.
      for (const auto& s : note.recent_symbols())
        if (s != note.symbol() && list.size() < 5) list.push_back(s);
      const std::vector<std::string> before(note.recent_symbols().begin(), note.recent_symbols().end());
      auto& reply = *response.mutable_note_recent_symbol();
      reply.set_changed(list != before);
      for (const auto& s : list) reply.add_recent_symbols(s);
      return response;
    }
    case ds::DesktopRequest::kSwitchInputMode: {
      const auto& change = request.switch_input_mode();
      auto& reply = *response.mutable_switch_input_mode();
      std::string mode = change.input_mode().empty() ? "tl" : change.input_mode();
      const std::string last = change.last_romanization_mode().empty() ? "tl" : change.last_romanization_mode();
      if (change.has_pick()) {
        mode = change.pick();
      } else if (change.has_toggle_tps()) {
        // Switching to "tps" reports the mode being left, so the caller can send it back: from
        // "poj" the reply has mode "tps" and last "poj", and the next toggle returns to "poj".
        if (mode == "tps") {
          mode = last;
        } else {
          reply.set_last_romanization_mode(mode);
          mode = "tps";
        }
      } else if (change.has_toggle_romanization()) {
        // Any mode other than "poj" goes to "poj", including "tps".
        mode = mode == "poj" ? "tl" : "poj";
        reply.set_last_romanization_mode(mode);
      }
      reply.set_input_mode(mode);
      return response;
    }
    default:
      response.set_error(engine::FAIL_INVARIANT);
      return response;
  }
}

}  // namespace palvo::shell::testing
