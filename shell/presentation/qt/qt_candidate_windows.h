// The windows every input controller of the process shares, drawn by Qt: the candidate window, the symbol
// picker's window and the mode notice, over one text measure and one measure cache.
#pragma once

#include <functional>
#include <string>

#include "shell/candidates/candidate_metrics.h"
#include "shell/candidates/mode_notice.h"
#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/platform/preference_store.h"
#include "shell/platform/scheduler.h"
#include "shell/platform/system_clock.h"
#include "shell/platform/screens.h"
#include "shell/presentation/candidate_window_presenter.h"

namespace palvo::shell::presentation::qt {

// Needs a QApplication. Outlives every controller given its windows.
class QtCandidateWindows {
 public:
  // `clock` times the expandable window's folding on `loop`; the system's continuous clock when none is given.
  QtCandidateWindows(platform::PreferenceStore& preferences, const platform::Screens& screens,
                     platform::Scheduler& loop, const platform::Clock* clock = nullptr);
  QtCandidateWindows(const QtCandidateWindows&) = delete;
  QtCandidateWindows& operator=(const QtCandidateWindows&) = delete;

  // `ControllerEnvironment::candidates`, `::symbolPicker` and `::modeFlash`.
  CandidateWindowPresenter& candidates() { return candidates_; }
  CandidateWindowPresenter& symbolPicker() { return symbolPicker_; }
  std::function<void(const std::string&)> modeFlash() { return modeFlashOf(notice_); }
  candidates::ModeFlashPanel& notice() { return notice_; }

  // The registered fonts changed: the next presentations build new windows and measure again.
  void fontsChanged();

 private:
  platform::SystemClock systemClock_;
  shell::candidates::qt::QtTextMeasure measure_;
  shell::candidates::CandidateMeasureCache cache_;
  CandidateWindowPresenter candidates_;
  CandidateWindowPresenter symbolPicker_;
  shell::candidates::ModeFlashPanel notice_;
};

}  // namespace palvo::shell::presentation::qt
