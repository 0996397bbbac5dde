// The tone-key guide: a reference card of the seven Telex tone keys, floating centred 24 points above the bottom
// of the screen being typed on. It ignores the mouse and never takes focus; its texts follow the display language,
// and it is built anew whenever the input mode or the language changed or it was ordered out.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/controller/candidate_presenter.h"
#include "shell/platform/panel.h"
#include "shell/platform/screens.h"
#include "shell/strings/string_resolver.h"
#include "shell/typing_aids/aid_text.h"

namespace palvo::shell::typing_aids {

struct GuideText {
  std::string text;
  Rect frame{};  // in the panel, y downwards
  AidFont font = AidFont::guideTone;
  friend bool operator==(const GuideText&, const GuideText&) = default;
};

struct GuideLayout {
  Size size{};
  std::vector<GuideText> texts;  // the title, then key and tone of each row
};

class TelexGuide final : public TelexGuidePanel {
 public:
  struct Row {
    std::string_view key;
    std::string_view tone;
  };
  static constexpr std::array<Row, 7> kRows{{{"x", "1 / 4"},
                                             {"v", "2 / 8"},
                                             {"y", "3"},
                                             {"d", "5"},
                                             {"z", "6"},
                                             {"w", "7"},
                                             {"q", "9"}}};
  static constexpr double kMaximumContentWidth = 328;
  static constexpr double kRowSpacing = 3, kColumnSpacing = 16, kTitleSpacing = 8;
  static constexpr double kHorizontalInset = 16, kVerticalInset = 12;

  using LanguageSource = std::function<strings::StringResolver()>;
  using WindowMaker = std::function<std::unique_ptr<platform::Panel>(const TelexGuide&)>;

  TelexGuide(LanguageSource language, const platform::Screens& screens, const AidTextMeasure& measure,
             const WindowMaker& makeWindow);

  void show(InputMode mode, ComposingSessionToken owner) override;
  void hideNow() override;
  std::optional<ComposingSessionToken> owner() const override { return owner_; }

  // The card in one display language: title above a table of key and tone, at most 328 points wide.
  static GuideLayout makeLayout(const strings::StringResolver& resolver, const AidTextMeasure& measure);

  const std::optional<GuideLayout>& layout() const { return layout_; }
  std::optional<InputMode> shownInputMode() const { return shownInputMode_; }
  std::optional<strings::DisplayLanguage> shownLanguage() const { return shownLanguage_; }
  int builds() const { return builds_; }
  platform::Panel& window() { return *window_; }

 private:
  LanguageSource language_;
  const platform::Screens& screens_;
  const AidTextMeasure& measure_;
  std::unique_ptr<platform::Panel> window_;
  std::optional<GuideLayout> layout_;
  std::optional<ComposingSessionToken> owner_;
  std::optional<InputMode> shownInputMode_;
  std::optional<strings::DisplayLanguage> shownLanguage_;
  int builds_ = 0;
};

}  // namespace palvo::shell::typing_aids
