// The application that has keyboard focus, as the input method sees it. Positions and ranges count UTF-16 code
// units, as the core's carets do; the front end converts to the framework's own units at its boundary only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/platform/geometry.h"

namespace palvo::shell::platform {

struct TextRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
  std::int64_t end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

class TextInputClient {
 public:
  virtual ~TextInputClient() = default;

  // None when the client has no marked text (or cannot tell).
  virtual std::optional<TextRange> markedRange() const = 0;
  // None when the client cannot tell where its selection is.
  virtual std::optional<TextRange> selectedRange() const = 0;

  // Shows `text` as marked (provisional) text with the caret `selection` inside it, replacing `replacement` of the
  // document, or the current marked text (or selection) when none is given. Empty text clears the marked text.
  virtual void setMarkedText(const std::string& text, TextRange selection, std::optional<TextRange> replacement) = 0;
  // Commits `text`, replacing `replacement`, or the marked text (or selection) when none is given.
  virtual void insertText(const std::string& text, std::optional<TextRange> replacement) = 0;

  // The document text of `range`, as far as the client exposes it; none when it does not.
  virtual std::optional<std::string> attributedSubstring(TextRange range) const = 0;
  // The caret rectangle at `index`, in global screen coordinates; none when the client does not report one.
  virtual std::optional<Rect> caretRect(std::int64_t index) const = 0;

  // Stacking level of the client's window, for keeping our panels above it.
  virtual int windowLevel() const = 0;
  // The client application's identity (its program name on Linux); none when unknown.
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  // Switches the client's keyboard layout while our session is active (an XKB layout such as "us(dvorak)").
  virtual void overrideKeyboard(const std::string& layout) = 0;
};

}  // namespace palvo::shell::platform
