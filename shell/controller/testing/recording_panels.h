// The windows of the tests: each keeps the state a real one would and logs every call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/controller/candidate_presenter.h"

namespace palvo::shell::testing {

class RecordingCandidatePresenter final : public CandidatePresenter {
 public:
  void present(const std::vector<CandidateCellContent>& cells, bool leadCellIsUnkeyed, CandidateSlotKeySet slotKeys,
               platform::Rect caretRect, platform::TextInputClient& client, ComposingSessionToken owner) override;
  void updateCells(const std::vector<CandidateCellContent>& cells, CandidateSlotKeySet slotKeys, bool leadCellIsUnkeyed,
                   ComposingSessionToken owner) override;
  std::optional<std::int64_t> candidateIndex(std::uint32_t slot, ComposingSessionToken owner) const override;
  void navigate(CandidateNavigation direction, ComposingSessionToken owner) override;
  std::optional<std::int64_t> selectedIndex(ComposingSessionToken owner) const override;
  bool isShowing(ComposingSessionToken owner) const override;
  void dismiss(std::optional<ComposingSessionToken> owner) override;
  void followCaret(platform::Rect caretRect, ComposingSessionToken owner) override;

  // The texts of the cells shown, joined by spaces; empty when nothing is shown.
  std::string shown() const;

  // False: no screen holds the caret, so present() clears the window instead.
  bool placeable = true;
  std::optional<ComposingSessionToken> owner;
  std::vector<CandidateCellContent> cells;
  bool leadCellIsUnkeyed = false;
  std::optional<std::int64_t> highlighted;
  std::optional<platform::Rect> lastCaretRect;
  std::vector<std::string> calls;  // "present(A B, 1)", "navigate(down, 1)", "dismiss(any)", …
};

class RecordingTpsKeyboard final : public TpsKeyboardPanel {
 public:
  void show(ComposingSessionToken owner, std::weak_ptr<TpsKeyboardTarget> target, std::int64_t generation) override;
  void hide() override;
  void flash(std::int64_t row, std::int64_t cap, ComposingSessionToken owner) override;
  std::optional<ComposingSessionToken> owner() const override { return owner_; }

  // A click on a key cap, as the window makes it.
  void click(const std::string& glyph);

  bool visible = false;
  std::int64_t generation = 0;
  std::vector<std::string> calls;

 private:
  std::optional<ComposingSessionToken> owner_;
  std::weak_ptr<TpsKeyboardTarget> target_;
};

class RecordingTelexGuide final : public TelexGuidePanel {
 public:
  void show(InputMode mode, ComposingSessionToken owner) override;
  void hideNow() override;
  std::optional<ComposingSessionToken> owner() const override { return owner_; }

  bool visible = false;
  std::optional<InputMode> mode;
  std::vector<std::string> calls;

 private:
  std::optional<ComposingSessionToken> owner_;
};

}  // namespace palvo::shell::testing
