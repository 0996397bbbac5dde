// Stand-ins that keep the state the controller reads back (cells, highlight, owner) and show nothing: the
// on-screen phonetic keyboard and the tone-key guide until their windows exist, and a candidate list for runs
// that measure the key road without any window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/controller/candidate_presenter.h"

namespace palvo::shell {

class HeadlessCandidatePresenter final : public CandidatePresenter {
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

 private:
  static constexpr std::int64_t kPageSize = 9;
  std::optional<ComposingSessionToken> owner_;
  std::vector<CandidateCellContent> cells_;
  bool leadCellIsUnkeyed_ = false;
  std::int64_t highlighted_ = 0;
};

class HeadlessTpsKeyboard final : public TpsKeyboardPanel {
 public:
  void show(ComposingSessionToken owner, std::weak_ptr<TpsKeyboardTarget>, std::int64_t) override { owner_ = owner; }
  void hide() override { owner_.reset(); }
  void flash(std::int64_t, std::int64_t, ComposingSessionToken) override {}
  std::optional<ComposingSessionToken> owner() const override { return owner_; }

 private:
  std::optional<ComposingSessionToken> owner_;
};

class HeadlessTelexGuide final : public TelexGuidePanel {
 public:
  void show(InputMode, ComposingSessionToken owner) override { owner_ = owner; }
  void hideNow() override { owner_.reset(); }
  std::optional<ComposingSessionToken> owner() const override { return owner_; }

 private:
  std::optional<ComposingSessionToken> owner_;
};

}  // namespace palvo::shell
