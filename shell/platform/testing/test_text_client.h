// The client of the tests: a document in UTF-16 with a marked region and a selection, which applies the input
// method's calls the way a text field does and logs each of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/platform/text_input_client.h"

namespace palvo::shell::platform::testing {

class TestTextClient final : public TextInputClient {
 public:
  explicit TestTextClient(std::string text = {}, std::optional<std::string> bundle = "org.example.editor");

  std::optional<TextRange> markedRange() const override;
  std::optional<TextRange> selectedRange() const override {
    if (!reportsSelection) return std::nullopt;
    return selection_;
  }
  void setMarkedText(const std::string& text, TextRange selection, std::optional<TextRange> replacement) override;
  void insertText(const std::string& text, std::optional<TextRange> replacement) override;
  std::optional<std::string> attributedSubstring(TextRange range) const override;
  std::optional<Rect> caretRect(std::int64_t index) const override;
  int windowLevel() const override { return windowLevel_; }
  std::optional<std::string> bundleIdentifier() const override { return bundle_; }
  void overrideKeyboard(const std::string& layout) override;

  // The whole document, marked text included.
  std::string text() const;
  std::string markedText() const;
  // Moves the selection as a user clicking or selecting does; the marked region is dropped as committed.
  void select(TextRange range);

  // One line per call: "setMarkedText(\"tâi\", 3+0, none)", "insertText(\"臺\", 0+3)", "overrideKeyboard(us)".
  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

  // What the client reports, for tests of clients that report less.
  bool reportsSelection = true;
  bool exposesText = true;
  std::optional<Rect> caret = Rect{100, 200, 1, 18};
  int windowLevel_ = 0;

 private:
  TextRange clamp(TextRange range) const;
  void replace(TextRange range, const std::u16string& with);

  std::u16string document_;
  std::optional<TextRange> marked_;
  TextRange selection_;
  std::optional<std::string> bundle_;
  std::vector<std::string> calls_;
};

// UTF-8 ⇄ UTF-16, the conversion every front end makes at its boundary.
std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

}  // namespace palvo::shell::platform::testing
