/*
 * Keeps a local picture of one context's text, the surrounding text with the preedit inserted at
 * its cursor, and answers range queries from it in UTF-16 units. Edits go to `writes_` in code
 * points, and the same change is made to the local copy, so a query straight after an edit already
 * sees its result. After `detach()`, `setMarkedText` and `insertText` return at once, while
 * queries still answer from the surrounding text.
 */
#include "shell/platform/ibus/ibus_text_client.h"

#include <algorithm>

#include "shell/platform/ibus/utf.h"

namespace palvo::shell::platform::ibus {

void IbusTextClient::detach() {
  writes_ = nullptr;
  preedit_.clear();
  preeditCaret_ = 0;
}

// Both positions are clamped to the text, so a cursor of 9 in three code points becomes 3 and
// later inserts at the cursor stay in range.
void IbusTextClient::setSurrounding(const std::string& text, std::uint32_t cursor, std::uint32_t anchor) {
  Surrounding s;
  s.text = utf32(text);
  const auto size = static_cast<std::uint32_t>(s.text.size());
  s.cursor = std::min(cursor, size);
  s.anchor = std::min(anchor, size);
  surrounding_ = std::move(s);
}

std::u32string IbusTextClient::document() const {
  std::u32string doc = surrounding_ ? surrounding_->text : std::u32string();
  doc.insert(preeditStart(), preedit_);
  return doc;
}

std::uint32_t IbusTextClient::preeditStart() const { return surrounding_ ? surrounding_->cursor : 0; }

std::optional<TextRange> IbusTextClient::markedRange() const {
  if (preedit_.empty()) return std::nullopt;
  const auto doc = document();
  // With "𠊎講 " and the cursor at 3, the preedit "𠊎a" gives {4, 3}: four units before it, three in
  // it.
  return TextRange{utf16Length(doc, 0, preeditStart()), utf16Length(preedit_, 0, preedit_.size())};
}

std::optional<TextRange> IbusTextClient::selectedRange() const {
  // While a preedit is shown the selection is an empty range at the caret inside it; the anchor
  // plays no part.
  if (!preedit_.empty()) {
    const auto doc = document();
    return TextRange{utf16Length(doc, 0, preeditStart() + preeditCaret_), 0};
  }
  if (!surrounding_) return std::nullopt;
  const auto from = std::min(surrounding_->cursor, surrounding_->anchor);
  const auto to = std::max(surrounding_->cursor, surrounding_->anchor);
  return TextRange{utf16Length(surrounding_->text, 0, from), utf16Length(surrounding_->text, from, to)};
}

std::optional<std::string> IbusTextClient::attributedSubstring(TextRange range) const {
  if (!surrounding_ && preedit_.empty()) return std::nullopt;
  const auto doc = document();
  const auto from = codePointsAt(doc, range.location);
  const auto to = codePointsAt(doc, range.end());
  // An offset inside a surrogate pair has no code point position, so the range is refused rather
  // than rounded.
  if (range.location < 0 || range.length < 0 || !from || !to) return std::nullopt;
  return utf8(doc.substr(*from, *to - *from));
}

// Callers check `writes_` first; it is used here unchecked. The range must end at or before the
// cursor.
bool IbusTextClient::deleteRange(TextRange range) {
  if (!surrounding_ || range.location < 0 || range.length <= 0) return false;
  const auto& text = surrounding_->text;
  // Positions before the preedit are the same in the document and in the surrounding text.
  const auto from = codePointsAt(text, range.location);
  const auto to = codePointsAt(text, range.end());
  if (!from || !to || *to > surrounding_->cursor) return false;
  // For "𠊎講 " with the cursor at 3, the range {3, 1} is code points 2 to 3, sent as offset -1,
  // length 1.
  writes_->deleteSurrounding(-static_cast<std::int32_t>(surrounding_->cursor - *from), *to - *from);
  surrounding_->text.erase(*from, *to - *from);
  surrounding_->cursor -= *to - *from;
  surrounding_->anchor = surrounding_->cursor;
  return true;
}

void IbusTextClient::setMarkedText(const std::string& text, TextRange selection,
                                   std::optional<TextRange> replacement) {
  if (!writes_) return;
  // A replacement equal to the marked range needs no deletion, because the new preedit overwrites
  // the old one.
  if (replacement && replacement != markedRange()) {
    if (!preedit_.empty()) {
      preedit_.clear();
      writes_->updatePreedit("", 0, false);
    }
    deleteRange(*replacement);
  }
  preedit_ = utf32(text);
  // A negative location becomes 0, and one without a code point position puts the caret at the
  // end.
  preeditCaret_ = codePointsAt(preedit_, std::max<std::int64_t>(0, selection.location)).value_or(preedit_.size());
  writes_->updatePreedit(text, preeditCaret_, !preedit_.empty());
}

void IbusTextClient::insertText(const std::string& text, std::optional<TextRange> replacement) {
  if (!writes_) return;
  const bool hadPreedit = !preedit_.empty();
  if (hadPreedit) {
    preedit_.clear();
    preeditCaret_ = 0;
    writes_->updatePreedit("", 0, false);
  }
  // A replacement of the marked text itself ends at the cursor's right and is not deleted again.
  if (replacement) deleteRange(*replacement);
  // Empty text still hides the preedit and deletes the replacement; there is just nothing to
  // commit.
  if (text.empty()) return;
  writes_->commit(text);
  if (surrounding_) {
    const auto added = utf32(text);
    surrounding_->text.insert(surrounding_->cursor, added);
    surrounding_->cursor += static_cast<std::uint32_t>(added.size());
    surrounding_->anchor = surrounding_->cursor;
  }
}

Rect caretInPoints(Rect devicePixels, const std::vector<Screen>& screens) {
  for (const Screen& screen : screens) {
    // A scale of zero or less counts as 1, which also keeps the divisions below defined.
    const double scale = screen.scale > 0 ? screen.scale : 1;
    const Rect native{screen.frame.x, screen.frame.y, screen.frame.width * scale, screen.frame.height * scale};
    // The first screen that contains the point wins.
    if (!native.contains({devicePixels.x, devicePixels.y})) continue;
    return {screen.frame.x + (devicePixels.x - screen.frame.x) / scale,
            screen.frame.y + (devicePixels.y - screen.frame.y) / scale, devicePixels.width / scale,
            devicePixels.height / scale};
  }
  return devicePixels;
}

std::optional<Rect> IbusTextClient::caretRect(std::int64_t) const { return caret_; }

std::optional<std::string> IbusTextClient::bundleIdentifier() const {
  if (clientName_.empty()) return std::nullopt;
  return clientName_;
}

// IBus sets the keyboard layout from the engine's description; a layout per session is not offered.
void IbusTextClient::overrideKeyboard(const std::string&) {}

}  // namespace palvo::shell::platform::ibus
