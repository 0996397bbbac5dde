/*
 * Ties the face resolver, the imported-font library and the registry observer together and
 * forwards launch and lookup to the font functions. All of them share one resolver, so a face is
 * looked up in the same place whoever asks.
 */
#include "shell/presentation/candidate_fonts.h"

namespace palvo::shell::presentation {

// The library and the observer both take the resolver, so it must stay declared before them.
CandidateFonts::CandidateFonts(platform::Fonts& fonts, platform::Scheduler& mainLoop,
                               fonts::CustomFontLibrary::DataDirectory dataDirectory)
    : faces_(fonts), library_(fonts, faces_, std::move(dataDirectory)), observer_(fonts, mainLoop, faces_) {}

void CandidateFonts::launch(const settings::SettingsStore& store) {
  // Installing the observer is passed as a callback so that the launch steps decide when it
  // happens.
  fonts::runFontLaunchSteps(faces_, [this] { observer_.install(); }, library_, store);
}

std::optional<platform::FaceRecord> CandidateFonts::faceToDraw(const settings::StoredFontSelection& stored) {
  return fonts::faceToDraw(stored, library_, faces_);
}

std::vector<platform::Observation> CandidateFonts::follow(
    std::function<void()> fontsChanged, std::function<void(const settings::StoredFontSelection&)> release) {
  std::vector<platform::Observation> handles;
  handles.push_back(observer_.addCacheDropper(std::move(fontsChanged)));
  handles.push_back(library_.onWillRemove([release = std::move(release)](const fonts::CustomFont& font) {
    // The listener expects a stored selection, so one is rebuilt from the font, with only the kind
    // and file name filled in.
    settings::StoredFontSelection selection;
    selection.kind = settings::StoredFontSelection::Kind::customFile;
    selection.file_name = font.fileName;
    release(selection);
  }));
  return handles;
}

}  // namespace palvo::shell::presentation
