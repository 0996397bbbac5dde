/*
 * Builds the two candidate windows and the mode notice over shared faces and measuring, and keeps
 * them in step with the program's fonts. Following installs the face lookup, clears what was built
 * before it, and then subscribes to later changes.
 */
#include "shell/presentation/qt/qt_candidate_windows.h"

#include "shell/candidates/qt/candidate_painter.h"

namespace palvo::shell::presentation::qt {

QtCandidateWindows::QtCandidateWindows(platform::PreferenceStore& preferences, const platform::Screens& screens,
                                       platform::Scheduler& loop, const platform::Clock* clock)
    : measure_(&faces_),
      cache_(measure_),
      candidates_(preferences, screens, cache_, shell::candidates::qt::candidateWindowMaker(&faces_)),
      symbolPicker_(preferences, screens, cache_, shell::candidates::qt::candidateWindowMaker(&faces_)),
      notice_(loop, screens, measure_, shell::candidates::qt::noticeWindowMaker()) {
  // Both windows fold on the same loop and clock, and the fallback clock is a member so that it
  // lives as long as they do.
  candidates_.panel().setAnimationDriver(loop, clock ? *clock : systemClock_);
  symbolPicker_.panel().setAnimationDriver(loop, clock ? *clock : systemClock_);
}

void QtCandidateWindows::fontsChanged() {
  faces_.forget();
  cache_.dropFontCaches();
  candidates_.panel().dropCachedPanels();
  symbolPicker_.panel().dropCachedPanels();
}

void QtCandidateWindows::releaseFont(const candidates::CandidateFontSelection& font) {
  // Windows holding the font are let go first, and then the resolved faces are forgotten.
  candidates_.panel().releaseCachedPanels(font);
  symbolPicker_.panel().releaseCachedPanels(font);
  faces_.forget();
}

void QtCandidateWindows::follow(CandidateFonts& fonts) {
  faces_.setLookup(
      [&fonts](const candidates::CandidateFontSelection& selection) { return fonts.faceToDraw(selection); });
  // Anything measured or built before the lookup was set may use another face, so it is discarded
  // now.
  fontsChanged();
  following_ = fonts.follow([this] { fontsChanged(); },
                            [this](const candidates::CandidateFontSelection& font) { releaseFont(font); });
}

}  // namespace palvo::shell::presentation::qt
