// One IBus input context as the shell's text client. The document the shell sees is the context's surrounding
// text with the preedit at its cursor; positions are UTF-16 units there and code points towards IBus, converted
// here and nowhere else. Writes go to a sink (the engine while the context has focus) and are dropped once the
// context has lost focus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/platform/screens.h"
#include "shell/platform/text_input_client.h"

namespace palvo::shell::platform::ibus {

// Clients report the caret in device pixels; the shell places windows in points. A screen's top-left is the same
// in both, so the point of the screen holding the caret's top-left is scaled from there.
Rect caretInPoints(Rect devicePixels, const std::vector<Screen>& screens);

// What the engine does for a context; offsets and lengths in code points, as IBus counts them.
class IbusWrites {
 public:
  virtual ~IbusWrites() = default;
  virtual void updatePreedit(const std::string& text, std::uint32_t cursor, bool visible) = 0;
  virtual void commit(const std::string& text) = 0;
  // `offset` from the cursor (negative before it).
  virtual void deleteSurrounding(std::int32_t offset, std::uint32_t length) = 0;
};

class IbusTextClient final : public TextInputClient {
 public:
  explicit IbusTextClient(std::string clientName) : clientName_(std::move(clientName)) {}

  void attach(IbusWrites* writes) { writes_ = writes; }
  // Focus left: the daemon commits the shown preedit itself; nothing more is written.
  void detach();
  bool attached() const { return writes_ != nullptr; }

  void setSurrounding(const std::string& text, std::uint32_t cursor, std::uint32_t anchor);
  void clearSurrounding() { surrounding_.reset(); }
  void setCaret(Rect rect) { caret_ = rect; }
  const std::u32string& preedit() const { return preedit_; }

  std::optional<TextRange> markedRange() const override;
  std::optional<TextRange> selectedRange() const override;
  void setMarkedText(const std::string& text, TextRange selection, std::optional<TextRange> replacement) override;
  void insertText(const std::string& text, std::optional<TextRange> replacement) override;
  std::optional<std::string> attributedSubstring(TextRange range) const override;
  std::optional<Rect> caretRect(std::int64_t index) const override;
  int windowLevel() const override { return 0; }
  std::optional<std::string> bundleIdentifier() const override;
  void overrideKeyboard(const std::string& layout) override;

 private:
  struct Surrounding {
    std::u32string text;
    std::uint32_t cursor = 0;
    std::uint32_t anchor = 0;
  };
  // The document: the surrounding text (or nothing) with the preedit at the cursor.
  std::u32string document() const;
  std::uint32_t preeditStart() const;  // in code points
  // Deletes `range` of the document outside the preedit; false when it cannot be done.
  bool deleteRange(TextRange range);

  std::string clientName_;
  IbusWrites* writes_ = nullptr;
  std::optional<Surrounding> surrounding_;
  std::u32string preedit_;
  std::uint32_t preeditCaret_ = 0;  // code points into the preedit
  std::optional<Rect> caret_;
};

}  // namespace palvo::shell::platform::ibus
