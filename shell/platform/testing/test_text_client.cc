/*
 * Simulates a text field for input method tests. Text arrives as UTF-8, is converted to UTF-16 and
 * edits the document, so ranges count UTF-16 units; reads convert back. setMarkedText and
 * insertText choose their target the same way: the explicit replacement, else the marked region,
 * else the selection. Both log the call first and then reposition the marked region and the caret.
 */
#include "shell/platform/testing/test_text_client.h"

#include <algorithm>

namespace palvo::shell::platform::testing {
namespace {

std::string describe(const std::optional<TextRange>& range) {
  if (!range) return "none";
  return std::to_string(range->location) + "+" + std::to_string(range->length);
}

}  // namespace

// The lead byte gives the sequence length, and the payload bits are joined: C3 A2 becomes (3 << 6)
// | 0x22 = U+00E2.
std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Kept for a byte that cannot lead a sequence or whose sequence runs past the end; one byte is
    // then consumed, so the loop always advances.
    std::uint32_t point = 0xFFFD;
    std::size_t length = 1;
    if (c < 0x80) {
      point = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      point = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      length = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      point = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      length = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < utf8.size()) {
      point = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) | (utf8[i + 3] & 0x3F);
      length = 4;
    }
    if (point >= 0x10000) {
      // Splits the 20 bits left after the subtraction into two halves: U+1F600 leaves 0xF600,
      // giving D83D and DE00.
      point -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(point));
    }
    i += length;
  }
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  std::string out;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    std::uint32_t point = utf16[i];
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
      // The reverse of the split in to_utf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      // The extra increment skips the low half.
      point = 0x10000 + ((point - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (point >= 0xD800 && point < 0xE000) {
      point = 0xFFFD;  // a lone surrogate half
    }
    // The size of the code point sets the number of bytes; U+81FA takes three: E8 87 BA.
    if (point < 0x80) {
      out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (point >> 6)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (point >> 12)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (point >> 18)));
      out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return out;
}

TestTextClient::TestTextClient(std::string text, std::optional<std::string> bundle)
    : document_(to_utf16(text)), bundle_(std::move(bundle)) {
  // The caret starts after the initial text, as if it had just been typed.
  selection_ = {static_cast<std::int64_t>(document_.size()), 0};
}

std::optional<TextRange> TestTextClient::markedRange() const { return marked_; }

// Fits a range into the document. With 5 units, {3, 10} becomes {3, 2} and {7, 1} becomes {5, 0}.
// The end is taken from the original location, so {-2, 4} becomes {0, 2}; a negative length counts
// as zero.
TextRange TestTextClient::clamp(TextRange range) const {
  const auto size = static_cast<std::int64_t>(document_.size());
  const auto start = std::clamp<std::int64_t>(range.location, 0, size);
  const auto end = std::clamp<std::int64_t>(range.location + std::max<std::int64_t>(range.length, 0), start, size);
  return {start, end - start};
}

void TestTextClient::replace(TextRange range, const std::u16string& with) {
  range = clamp(range);
  document_.replace(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length), with);
}

void TestTextClient::setMarkedText(const std::string& text, TextRange selection, std::optional<TextRange> replacement) {
  calls_.push_back("setMarkedText(\"" + text + "\", " + describe(selection) + ", " + describe(replacement) + ")");
  const TextRange target = clamp(replacement ? *replacement : marked_ ? *marked_ : selection_);
  const auto utf16 = to_utf16(text);
  replace(target, utf16);
  // Empty text deletes the target and ends the composition, leaving no marked region of length
  // zero.
  if (utf16.empty()) {
    marked_.reset();
    selection_ = {target.location, 0};
    return;
  }
  marked_ = TextRange{target.location, static_cast<std::int64_t>(utf16.size())};
  // The given selection is relative to the marked text, not the document. In "ab" with the caret
  // at 2, marking "tâi" with 3+0 gives the marked region {2, 3} and the selection {5, 0}.
  const auto caret = std::clamp<std::int64_t>(selection.location, 0, marked_->length);
  selection_ = {marked_->location + caret, std::clamp<std::int64_t>(selection.length, 0, marked_->length - caret)};
}

void TestTextClient::insertText(const std::string& text, std::optional<TextRange> replacement) {
  calls_.push_back("insertText(\"" + text + "\", " + describe(replacement) + ")");
  const TextRange target = clamp(replacement ? *replacement : marked_ ? *marked_ : selection_);
  const auto utf16 = to_utf16(text);
  replace(target, utf16);
  // The inserted text is committed, so nothing stays marked and the caret goes behind it.
  marked_.reset();
  selection_ = {target.location + static_cast<std::int64_t>(utf16.size()), 0};
}

std::optional<std::string> TestTextClient::attributedSubstring(TextRange range) const {
  if (!exposesText) return std::nullopt;
  // Clamping keeps substr from throwing; a range wholly outside gives an empty string, not
  // nullopt.
  range = clamp(range);
  return to_utf8(std::u16string_view(document_).substr(static_cast<std::size_t>(range.location),
                                                       static_cast<std::size_t>(range.length)));
}

// The index is ignored: every position reports the same rectangle.
std::optional<Rect> TestTextClient::caretRect(std::int64_t) const { return caret; }

void TestTextClient::overrideKeyboard(const std::string& layout) { calls_.push_back("overrideKeyboard(" + layout + ")"); }

std::string TestTextClient::text() const { return to_utf8(document_); }

std::string TestTextClient::markedText() const {
  if (!marked_) return {};
  // The region always fits, since each edit of the document sets or clears it.
  return to_utf8(std::u16string_view(document_).substr(static_cast<std::size_t>(marked_->location),
                                                       static_cast<std::size_t>(marked_->length)));
}

void TestTextClient::select(TextRange range) {
  marked_.reset();
  selection_ = clamp(range);
}

}  // namespace palvo::shell::platform::testing
