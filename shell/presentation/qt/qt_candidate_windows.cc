#include "shell/presentation/qt/qt_candidate_windows.h"

#include "shell/candidates/qt/candidate_painter.h"

namespace palvo::shell::presentation::qt {

QtCandidateWindows::QtCandidateWindows(platform::PreferenceStore& preferences, const platform::Screens& screens,
                                       platform::Scheduler& loop, const platform::Clock* clock)
    : cache_(measure_),
      candidates_(preferences, screens, cache_, shell::candidates::qt::candidateWindowMaker()),
      symbolPicker_(preferences, screens, cache_, shell::candidates::qt::candidateWindowMaker()),
      notice_(loop, screens, measure_, shell::candidates::qt::noticeWindowMaker()) {
  candidates_.panel().setAnimationDriver(loop, clock ? *clock : systemClock_);
  symbolPicker_.panel().setAnimationDriver(loop, clock ? *clock : systemClock_);
}

void QtCandidateWindows::fontsChanged() {
  cache_.dropFontCaches();
  candidates_.panel().dropCachedPanels();
  symbolPicker_.panel().dropCachedPanels();
}

}  // namespace palvo::shell::presentation::qt
