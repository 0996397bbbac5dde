/*
 * Lays out the card of tone keys and shows it for one composing session at a time. show() builds a
 * new layout only when the old one no longer fits the mode, the language or the window's
 * visibility, then places the window and records the owner. hideNow() drops the layout together
 * with what it was built for, so the next show() starts afresh.
 */
#include "shell/typing_aids/telex_guide.h"

#include <algorithm>
#include <cmath>

#include "shell/candidates/mode_notice.h"

namespace palvo::shell::typing_aids {

// The window maker runs while layout_ and the members declared after it are not yet constructed,
// so it may keep the reference but must not read them. The screens and the measure are held by
// reference and must outlive the guide.
TelexGuide::TelexGuide(LanguageSource language, const platform::Screens& screens, const AidTextMeasure& measure,
                       const WindowMaker& makeWindow)
    : language_(std::move(language)), screens_(screens), measure_(measure), window_(makeWindow(*this)) {}

GuideLayout TelexGuide::makeLayout(const strings::StringResolver& resolver, const AidTextMeasure& measure) {
  using strings::StringKey;
  GuideLayout layout;
  const std::string title(resolver.text(StringKey::settingsToneSchemeTelex));
  const Size titleSize = measure.size(title, AidFont::guideTitle);

  std::vector<std::string> tones;
  double keyWidth = 0, toneWidth = 0, rowHeight = 0;
  for (const auto& row : kRows) {
    const strings::FormatArgument argument = row.tone;
    tones.push_back(resolver.format(StringKey::desktopTelexGuideTone, {&argument, 1}));
    const Size key = measure.size(row.key, AidFont::guideKey);
    const Size tone = measure.size(tones.back(), AidFont::guideTone);
    keyWidth = std::max(keyWidth, key.width);
    toneWidth = std::max(toneWidth, tone.width);
    // All rows share the tallest height, which keeps them evenly spaced.
    rowHeight = std::max({rowHeight, key.height, tone.height});
  }
  // However long a translation, the content keeps to its width: the tone column gives way first.
  toneWidth = std::max(0.0, std::min(toneWidth, kMaximumContentWidth - keyWidth - kColumnSpacing));
  // With a key column of 10 points, a tone column of 400 has been cut to 328 - 10 - 16 = 302, and
  // the grid comes to exactly 328.
  const double gridWidth = keyWidth + kColumnSpacing + toneWidth;
  // Seven rows have six gaps, so the spacing adds 6 * 3 = 18.
  const double gridHeight = static_cast<double>(kRows.size()) * rowHeight + (kRows.size() - 1) * kRowSpacing;
  const double contentWidth = std::min(kMaximumContentWidth, std::max(titleSize.width, gridWidth));
  const double contentHeight = titleSize.height + kTitleSpacing + gridHeight;
  // Rounding up keeps a fractional text width inside the panel: 200.3 becomes 201, plus 32 for the
  // insets.
  layout.size = {std::ceil(contentWidth) + 2 * kHorizontalInset, std::ceil(contentHeight) + 2 * kVerticalInset};

  const double titleWidth = std::min(titleSize.width, contentWidth);
  layout.texts.push_back({title,
                          {kHorizontalInset + (contentWidth - titleWidth) / 2, kVerticalInset, titleWidth,
                           titleSize.height},
                          AidFont::guideTitle});
  // Centres the grid when the title is the wider of the two; otherwise this is just the inset.
  const double x0 = kHorizontalInset + (contentWidth - gridWidth) / 2;
  const double y0 = kVerticalInset + titleSize.height + kTitleSpacing;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const double y = y0 + static_cast<double>(i) * (rowHeight + kRowSpacing);
    layout.texts.push_back({std::string(kRows[i].key), {x0, y, keyWidth, rowHeight}, AidFont::guideKey});
    layout.texts.push_back(
        {tones[i], {x0 + keyWidth + kColumnSpacing, y, toneWidth, rowHeight}, AidFont::guideTone});
  }
  return layout;
}

void TelexGuide::show(InputMode mode, ComposingSessionToken owner) {
  if (mode == InputMode::tps) {
    hideNow();
    return;
  }
  const auto resolver = language_();
  // The visibility check catches a window hidden by someone other than hideNow(), which leaves the
  // layout in place.
  if (!layout_ || !window_->isVisible() || shownInputMode_ != mode || shownLanguage_ != resolver.language) {
    window_->hide();
    layout_ = makeLayout(resolver, measure_);
    ++builds_;
  }
  // Starts from the window's present frame, so without a typing screen the card keeps its last
  // position.
  Rect frame = window_->frame();
  frame.width = layout_->size.width;
  frame.height = layout_->size.height;
  if (auto screen = candidates::hud::typingScreenFrame(screens_)) {
    const auto origin = candidates::hud::typingAidOrigin(*screen, layout_->size);
    frame.x = origin.x;
    frame.y = origin.y;
  }
  if (!window_->isVisible() || window_->frame() != frame) window_->showAt(frame);
  // Needed even when the frame is unchanged, since a new layout may have the same size.
  window_->update();
  owner_ = owner;
  shownInputMode_ = mode;
  shownLanguage_ = resolver.language;
}

void TelexGuide::hideNow() {
  window_->hide();
  layout_.reset();
  owner_.reset();
  shownInputMode_.reset();
  shownLanguage_.reset();
}

}  // namespace palvo::shell::typing_aids
