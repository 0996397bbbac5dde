// The candidate fonts of the running program: one face resolver, one imported-font library and one registry
// observer over the platform's fonts, started at launch, and the candidate windows kept in step with them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "shell/fonts/candidate_font.h"
#include "shell/fonts/custom_font_library.h"
#include "shell/fonts/font_registry_observer.h"
#include "shell/fonts/registered_face.h"
#include "shell/platform/fonts.h"
#include "shell/platform/scheduler.h"
#include "shell/settings/settings_store.h"

namespace palvo::shell::presentation {

class CandidateFonts {
 public:
  // `fonts` and `mainLoop` outlive this.
  CandidateFonts(platform::Fonts& fonts, platform::Scheduler& mainLoop,
                 fonts::CustomFontLibrary::DataDirectory dataDirectory);
  CandidateFonts(const CandidateFonts&) = delete;
  CandidateFonts& operator=(const CandidateFonts&) = delete;

  // The launch steps: the built-in typefaces checked, the observer installed, the stored imported file activated.
  void launch(const settings::SettingsStore& store);

  // The face a stored selection draws with; none for the system font.
  std::optional<platform::FaceRecord> faceToDraw(const settings::StoredFontSelection& stored);

  // Keeps windows built with fonts in step: `fontsChanged` after every change of the set of fonts (the observer's
  // emptying), `release` with the selection of an imported font before its file is unregistered and deleted. Both
  // run on the main loop until the handles are dropped.
  [[nodiscard]] std::vector<platform::Observation> follow(
      std::function<void()> fontsChanged, std::function<void(const settings::StoredFontSelection&)> release);

  fonts::RegisteredFace& faces() { return faces_; }
  fonts::CustomFontLibrary& library() { return library_; }
  fonts::FontRegistryObserver& observer() { return observer_; }

 private:
  fonts::RegisteredFace faces_;
  fonts::CustomFontLibrary library_;
  fonts::FontRegistryObserver observer_;
};

}  // namespace palvo::shell::presentation
