// The windows every input controller of the process shares, drawn by Qt: the candidate window, the symbol
// picker's window and the mode notice, over one text measure and one measure cache.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/candidates/candidate_metrics.h"
#include "shell/candidates/mode_notice.h"
#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/platform/preference_store.h"
#include "shell/platform/scheduler.h"
#include "shell/platform/system_clock.h"
#include "shell/platform/screens.h"
#include "shell/presentation/candidate_fonts.h"
#include "shell/presentation/candidate_window_presenter.h"

namespace palvo::shell::presentation::qt {

// Needs a QApplication. Outlives every controller given its windows.
class QtCandidateWindows {
 public:
  // `clock` times the expandable window's folding on `loop`; the system's continuous clock when none is given.
  // Until `follow` is called a font selection is drawn by asking Qt for its family by name.
  QtCandidateWindows(platform::PreferenceStore& preferences, const platform::Screens& screens,
                     platform::Scheduler& loop, const platform::Clock* clock = nullptr);
  QtCandidateWindows(const QtCandidateWindows&) = delete;
  QtCandidateWindows& operator=(const QtCandidateWindows&) = delete;

  // `ControllerEnvironment::candidates`, `::symbolPicker` and `::modeFlash`.
  CandidateWindowPresenter& candidates() { return candidates_; }
  CandidateWindowPresenter& symbolPicker() { return symbolPicker_; }
  std::function<void(const std::string&)> modeFlash() { return modeFlashOf(notice_); }
  candidates::ModeFlashPanel& notice() { return notice_; }
  // The faces the windows measure and draw candidate text with.
  const shell::candidates::qt::CandidateFaces& faces() const { return faces_; }

  // The registered fonts changed: the next presentations build new windows and measure again.
  void fontsChanged();
  // An imported font is about to go: every window built with it is let go, the one on screen too.
  void releaseFont(const candidates::CandidateFontSelection& font);
  // Draws with the faces the program's fonts resolve and follows their changes (the fonts outlive these windows).
  void follow(CandidateFonts& fonts);

 private:
  platform::SystemClock systemClock_;
  shell::candidates::qt::CandidateFaces faces_;
  shell::candidates::qt::QtTextMeasure measure_;
  shell::candidates::CandidateMeasureCache cache_;
  CandidateWindowPresenter candidates_;
  CandidateWindowPresenter symbolPicker_;
  shell::candidates::ModeFlashPanel notice_;
  std::vector<platform::Observation> following_;  // dropped first
};

}  // namespace palvo::shell::presentation::qt
