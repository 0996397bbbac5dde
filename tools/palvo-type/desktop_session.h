// palvo-type's interactive session on the road the shell takes: every key becomes a key event for the desktop
// core (`desktop_request_bytes`), and the session keeps only what the core's effects say: the marked text and
// its caret, the candidate list and its highlight, and the text committed into the document.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop_shell.pb.h"
#include "tools/palvo-type/keys.h"
#include "tools/palvo-type/type_session.h"

namespace palvo::type {

// What one key did, for the status line.
struct KeyOutcome {
  bool handled = false;  // the core consumed the key; otherwise it went to the document
  bool full = false;     // the composition is full: the key was refused and nothing typed was lost
};

class DesktopSession {
 public:
  static constexpr std::size_t kPageSize = 9;
  static constexpr std::uint64_t kToken = 1;
  // The engine holds at most 256 characters; a refused key is read as "full" only on a long composition.
  static constexpr std::size_t kFullAfter = 128;

  // Configures the core (dictionaries, user data), prepares it and takes the composing context.
  static std::expected<DesktopSession, std::string> open(const SessionOptions& options);

  std::expected<KeyOutcome, std::string> press(const Key& key);
  // Commits whatever is composed (as the shell does when the session ends).
  std::expected<void, std::string> commit();

  bool composing() const { return composing_; }
  const std::string& marked() const { return marked_; }
  std::uint32_t caret_utf16() const { return caret_utf16_; }
  const std::vector<std::string>& cells() const { return cells_; }
  std::size_t highlighted() const { return highlighted_; }
  // The first cell is the literal romanisation and carries no slot key.
  bool leads_with_literal_roman() const { return leads_with_literal_roman_; }
  InputMode mode() const { return mode_; }
  std::string& document() { return document_; }
  const std::string& document() const { return document_; }

  // The slot keys of the mode: "qwdfzxvy;" (digits are tones) or, in phonetic-symbol input, "123456789".
  std::string_view slot_keys() const;
  // The cell each slot key picks on the page of the highlight, first slot first.
  std::vector<std::size_t> slot_cells() const;

 private:
  explicit DesktopSession(InputMode mode) : mode_(mode) {}
  std::expected<palvo::desktop_shell::DesktopResponse, std::string> send(palvo::desktop_shell::DesktopRequest request);
  palvo::desktop_shell::PanelState panel() const;
  void apply(const palvo::desktop_shell::SessionReply& reply);
  // The key the core left to the application.
  void pass_through(const Key& key);

  InputMode mode_;
  bool composing_ = false;
  std::string marked_;
  std::uint32_t caret_utf16_ = 0;
  std::vector<std::string> cells_;
  bool leads_with_literal_roman_ = false;
  std::size_t highlighted_ = 0;
  std::string document_;
  bool armed_space_ = false;  // the document ends with an automatic space a punctuation key may replace
};

// The platform key event of a palvo-type key (key codes and special keys as the desktop core reads them).
palvo::desktop_shell::KeyEvent key_event(const Key& key);

// The problem with a user-data folder, if any: it must exist (made on demand) and be writable.
std::optional<std::string> user_data_problem(const std::filesystem::path& dir);

}  // namespace palvo::type
