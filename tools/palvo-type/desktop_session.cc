/*
 * Turns typed keys into platform key events, sends them to the desktop core as protobuf bytes, and
 * replays the effects in its replies onto local copies of the marked text, candidate list,
 * highlight and document. A session has to come from open(), which configures, prepares and
 * activates the core in that order; press() and commit() then use the same token. Both send a
 * snapshot of the local candidate list, so apply() must keep that list in step with the replies.
 * Keys the core does not handle edit the document directly.
 */
#include "tools/palvo-type/desktop_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

#include "engine/ffi/palvo_core.h"

namespace palvo::type {
namespace {

namespace shell = palvo::desktop_shell;

// Separate bits of the event's modifier flags; key_event() sets at most one of them.
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;

// Tl leaves the switch for the final return, so a value outside the enumerators also gives "tl".
std::string_view mode_text(InputMode mode) {
  switch (mode) {
    case InputMode::Poj: return "poj";
    case InputMode::Tps: return "tps";
    case InputMode::Tl: break;
  }
  return "tl";
}

// Handles code points up to 0xFFFF, in one to three bytes. For example, 0xF700 becomes EF 9C 80.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The code goes in twice as text and once as a number; plain() leaves the special-key field unset.
shell::KeyEvent special(std::uint32_t key_code, char32_t code) {
  shell::KeyEvent event;
  event.set_key_code(key_code);
  event.set_characters(utf8(code));
  event.set_characters_ignoring_modifiers(utf8(code));
  event.set_special_key(code);
  return event;
}

shell::KeyEvent plain(std::optional<std::uint32_t> key_code, std::string text) {
  shell::KeyEvent event;
  if (key_code) event.set_key_code(*key_code);
  event.set_characters(text);
  // The text is moved only here, after the line above has copied it; in the other order the first
  // field would get a moved-from string.
  event.set_characters_ignoring_modifiers(std::move(text));
  return event;
}

// Drops the last character of a UTF-8 text.
void pop_character(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // The loop has removed the continuation bytes, so this takes the lead byte: for C3 A9 the loop
  // drops A9 and this drops C3. One code point goes, so a base letter outlives its combining mark.
  if (!text.empty()) text.pop_back();
}

}  // namespace

shell::KeyEvent key_event(const Key& key) {
  switch (key.kind) {
    case KeyKind::Text: {
      // The digit keys carry their key codes: phonetic-symbol input picks candidates by key, not by text.
      static constexpr std::uint32_t kDigitCodes[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
      // Stays empty unless the text is a single digit. The codes do not follow digit order ('5'
      // gives 23, '6' gives 22), hence the table.
      std::optional<std::uint32_t> code;
      if (key.text.size() == 1 && key.text[0] >= '0' && key.text[0] <= '9') code = kDigitCodes[key.text[0] - '0'];
      shell::KeyEvent event = plain(code, key.text);
      // A capital keeps itself as the typed characters, while the unmodified field, which plain()
      // filled with the same capital, is overwritten: "A" is sent with "a" and the shift flag.
      if (key.text.size() == 1 && key.text[0] >= 'A' && key.text[0] <= 'Z') {
        event.set_modifier_flags(kShift);
        event.set_characters_ignoring_modifiers(std::string(1, static_cast<char>(key.text[0] - 'A' + 'a')));
      }
      return event;
    }
    case KeyKind::Space: return plain(49, " ");
    case KeyKind::Return: return plain(36, "\r");
    case KeyKind::Backspace: return plain(51, "\x7F");
    case KeyKind::Escape: return plain(53, "\x1B");
    case KeyKind::Tab: return plain(48, "\t");
    case KeyKind::Up: return special(126, 0xF700);
    case KeyKind::Down: return special(125, 0xF701);
    case KeyKind::Left: return special(123, 0xF702);
    case KeyKind::Right: return special(124, 0xF703);
    case KeyKind::Home: return special(115, 0xF729);
    case KeyKind::End: return special(119, 0xF72B);
    case KeyKind::CommitLiteral: {
      // Control with T types the control character 0x14. plain() writes it to both text fields, so
      // the unmodified one is then replaced by "t".
      shell::KeyEvent event = plain(17, "\x14");
      event.set_characters_ignoring_modifiers("t");
      event.set_modifier_flags(kControl);
      return event;
    }
    // Quit has no key event and gives an empty one; the terminal loop ends on Quit before it would
    // call press().
    case KeyKind::Quit: break;
  }
  return {};
}

std::optional<std::string> user_data_problem(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // The error_code overload reports failure without throwing, and a folder that already exists is
  // not an error.
  if (error) return fmt::format("cannot create it: {}", error.message());
  // Creating files in a folder takes both write and search permission, so both are asked for.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return "it is not writable";
  return std::nullopt;
}

// Requests of the session pass through here. It takes its own copy because it adds the input mode
// to the settings, so the core is told the mode with each request.
std::expected<shell::DesktopResponse, std::string> DesktopSession::send(shell::DesktopRequest request) {
  auto* entry = request.mutable_settings()->add_entries();
  entry->set_name("inputMode");
  entry->mutable_value()->set_text(std::string(mode_text(mode_)));
  const std::string bytes = request.SerializeAsString();
  const PalvoByteVector out = desktop_request_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  shell::DesktopResponse response;
  // The result is kept in a flag so that the buffer is freed on failure too; parsing has to come
  // first because it reads that buffer.
  const bool decoded = response.ParseFromArray(out.ptr, static_cast<int>(out.len));
  palvo_byte_vector_free(out);
  if (!decoded) return std::unexpected("the desktop core's answer did not decode");
  if (response.error() != palvo::engine::OK) {
    return std::unexpected(fmt::format("the desktop core refused the request ({})",
                                       palvo::engine::ErrorCode_Name(response.error())));
  }
  return response;
}

std::expected<DesktopSession, std::string> DesktopSession::open(const SessionOptions& options) {
  DesktopSession session(options.mode);
  shell::DesktopRequest configure;
  // Relative folders are resolved against the current directory here, before the core sees them.
  configure.mutable_configure()->set_dictionaries_directory(std::filesystem::absolute(options.dictionary_dir).string());
  // Without a user-data folder the field is left unset; main() clears the option when the folder
  // cannot be used.
  if (options.user_data_dir) {
    configure.mutable_configure()->set_data_directory(std::filesystem::absolute(*options.user_data_dir).string());
  }
  configure.mutable_configure()->set_dictionary_stamp(1);
  if (auto done = session.send(std::move(configure)); !done) return std::unexpected(done.error());
  shell::DesktopRequest prepare;
  // The call selects the prepare member of the request, which needs no fields of its own.
  prepare.mutable_prepare();
  auto prepared = session.send(std::move(prepare));
  if (!prepared) return std::unexpected(prepared.error());
  // An OK answer is not enough: the core can accept the request and still report no lexicon, so
  // that case gets its own message.
  if (!prepared->prepare().has_lexicon()) {
    return std::unexpected(fmt::format("no dictionary could be installed from {} (build it with `make dict`, or "
                                       "pass --dictionary DIR)", options.dictionary_dir.string()));
  }
  shell::DesktopRequest activate;
  activate.mutable_activate()->set_token(kToken);
  if (auto done = session.send(std::move(activate)); !done) return std::unexpected(done.error());
  return session;
}

// Both strings have kPageSize characters, because the screen uses a position in slot_cells() as an
// index into this one.
std::string_view DesktopSession::slot_keys() const { return mode_ == InputMode::Tps ? "123456789" : "qwdfzxvy;"; }

// The page follows from the highlight by integer division: with 20 cells and the highlight on 11,
// it starts at 11 / 9 * 9 = 9 and covers cells 9 to 17.
std::vector<std::size_t> DesktopSession::slot_cells() const {
  std::vector<std::size_t> cells;
  if (cells_.empty()) return cells;
  const std::size_t start = highlighted_ / kPageSize * kPageSize;
  for (std::size_t i = start; i < cells_.size() && i < start + kPageSize; ++i) {
    // The literal romanisation takes no slot, so the first page then yields cells 1 to 8 and the
    // first slot key picks cell 1.
    if (i == 0 && leads_with_literal_roman_) continue;
    cells.push_back(i);
  }
  return cells;
}

// With no cells the default state goes out, without a list on screen. Otherwise slots map to
// absolute cell indices, not to positions on the page.
shell::PanelState DesktopSession::panel() const {
  shell::PanelState state;
  if (cells_.empty()) return state;
  state.set_is_list_on_screen(true);
  state.set_selected_index(static_cast<std::uint32_t>(highlighted_));
  const auto cells = slot_cells();
  for (std::size_t slot = 0; slot < cells.size(); ++slot) {
    (*state.mutable_slot_indices())[static_cast<std::uint32_t>(slot)] = static_cast<std::uint32_t>(cells[slot]);
  }
  return state;
}

// Effects are applied in the order of the reply, and that order matters: an insertion disarms the
// automatic space, and an arm effect after it can arm it again.
void DesktopSession::apply(const shell::SessionReply& reply) {
  for (const auto& effect : reply.effects()) {
    switch (effect.effect_case()) {
      case shell::Effect::kSetMarkedText:
        marked_ = effect.set_marked_text().text();
        caret_utf16_ = effect.set_marked_text().caret_utf16();
        break;
      case shell::Effect::kClearMarkedText:
        marked_.clear();
        caret_utf16_ = 0;
        break;
      case shell::Effect::kInsertText:
        document_ += effect.insert_text().text();
        armed_space_ = false;
        break;
      case shell::Effect::kSwapPrecedingSpace:
        // The space is removed only if it is there, while the replacement is added either way:
        // "abc " with the replacement ", " becomes "abc, ".
        if (!document_.empty() && document_.back() == ' ') document_.pop_back();
        document_ += effect.swap_preceding_space().replacement();
        armed_space_ = false;
        break;
      // Arming also requires that the document really ends in a space.
      case shell::Effect::kArmSwap: armed_space_ = !document_.empty() && document_.back() == ' '; break;
      case shell::Effect::kCandidatesChanged:
        cells_.clear();
        for (const auto& cell : effect.candidates_changed().cells()) {
          cells_.push_back(cell.annotation().empty() ? cell.text() : cell.text() + " " + cell.annotation());
        }
        leads_with_literal_roman_ = effect.candidates_changed().leads_with_literal_roman();
        // A new list starts at its first cell, since the old highlight could lie beyond its end.
        highlighted_ = 0;
        break;
      case shell::Effect::kCandidatesClosed:
        cells_.clear();
        highlighted_ = 0;
        break;
      case shell::Effect::kNavigate: {
        // Needed before the subtraction below, which would wrap around to a huge index for an
        // empty list.
        if (cells_.empty()) break;
        const auto last = cells_.size() - 1;
        switch (effect.navigate().direction()) {
          case shell::CANDIDATE_NAVIGATION_LEFT:
          case shell::CANDIDATE_NAVIGATION_UP:
          case shell::CANDIDATE_NAVIGATION_PREVIOUS_CANDIDATE:
            if (highlighted_ > 0) --highlighted_;
            break;
          case shell::CANDIDATE_NAVIGATION_RIGHT:
          case shell::CANDIDATE_NAVIGATION_DOWN:
          case shell::CANDIDATE_NAVIGATION_NEXT_CANDIDATE:
            highlighted_ = std::min(highlighted_ + 1, last);
            break;
          case shell::CANDIDATE_NAVIGATION_PAGE_UP:
            // Moves by nine cells and stops at the ends: 12 goes up to 3, and 4 goes to 0. Going
            // down in a list of 20, 12 stops at 19.
            highlighted_ = highlighted_ >= kPageSize ? highlighted_ - kPageSize : 0;
            break;
          case shell::CANDIDATE_NAVIGATION_PAGE_DOWN:
            highlighted_ = std::min(highlighted_ + kPageSize, last);
            break;
          default: break;
        }
        break;
      }
      case shell::Effect::kTpsKeyboardKeyTyped:
      case shell::Effect::EFFECT_NOT_SET: break;
    }
  }
  composing_ = reply.is_composing();
}

void DesktopSession::pass_through(const Key& key) {
  // A key left to the application ends the chance to swap the space, even one that does not change
  // the document.
  armed_space_ = false;
  switch (key.kind) {
    case KeyKind::Text: document_ += key.text; break;
    case KeyKind::Space: document_ += ' '; break;
    case KeyKind::Tab: document_ += '\t'; break;
    case KeyKind::Backspace: pop_character(document_); break;
    default: break;  // Return is the caller's; arrows have nowhere to go in a one-line document
  }
}

std::expected<KeyOutcome, std::string> DesktopSession::press(const Key& key) {
  // Built once, so the swap question and the key request carry the same event.
  const shell::KeyEvent event = key_event(key);
  shell::DesktopRequest request;
  auto* k = request.mutable_key();
  k->set_token(kToken);
  *k->mutable_event() = event;
  *k->mutable_panel() = panel();
  if (armed_space_ && !composing_) {
    // The shell asks first whether this key may replace the automatic space before the caret.
    shell::DesktopRequest ask;
    *ask.mutable_pass_through_swap()->mutable_event() = event;
    auto asked = send(std::move(ask));
    // A failure here returns before the key itself is sent, leaving the local state as it was.
    if (!asked) return std::unexpected(asked.error());
    k->mutable_panel()->set_swap_available(asked->pass_through_swap().may_swap());
  }
  // The old text and composing state are saved now because apply() overwrites both.
  const std::string before = marked_;
  const bool was_composing = composing_;
  auto answered = send(std::move(request));
  if (!answered) return std::unexpected(answered.error());
  const shell::SessionReply& reply = answered->session();
  bool marked_changed = false;
  for (const auto& effect : reply.effects()) {
    if (effect.has_set_marked_text() || effect.has_clear_marked_text() || effect.has_insert_text()) {
      marked_changed = true;
    }
  }
  apply(reply);
  KeyOutcome outcome;
  outcome.handled = reply.handled();
  if (!reply.handled()) pass_through(key);
  // A typed character that a composition took without changing it: the engine refused it, the composition is
  // at its limit, and what was typed is all still there.
  std::size_t characters = 0;
  // Counts code points by skipping UTF-8 continuation bytes, so a two-byte letter counts once.
  for (const char c : marked_) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  // On a composition of 90 characters, a key taken without any change is reported as handled but
  // not full.
  outcome.full = reply.handled() && was_composing && composing_ && !marked_changed && key.kind == KeyKind::Text &&
                 marked_ == before && characters >= kFullAfter;
  return outcome;
}

std::expected<void, std::string> DesktopSession::commit() {
  // The shell closes its candidate window before it asks for the commit.
  cells_.clear();
  // With the cells gone, panel() below reports no list on screen.
  highlighted_ = 0;
  shell::DesktopRequest request;
  request.mutable_commit_composition()->set_token(kToken);
  *request.mutable_commit_composition()->mutable_panel() = panel();
  auto answered = send(std::move(request));
  if (!answered) return std::unexpected(answered.error());
  // The committed text reaches the document through the insert effects of this reply.
  apply(answered->session());
  return {};
}

}  // namespace palvo::type
