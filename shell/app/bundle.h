// What the installed program knows about itself: its version texts and where its dictionaries lie. On Linux the
// texts are fixed at build time and the dictionaries sit in share/palvo/dictionary beside the program's prefix.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "shell/platform/directories.h"
#include "shell/platform/preference_store.h"

namespace palvo::shell {

// The program's information values: "shortVersion" (text, "3.9.0") and "buildNumber" (text, the dictionary
// stamp).
using InfoDictionary = std::map<std::string, platform::PreferenceValue, std::less<>>;

struct Bundle {
  std::optional<InfoDictionary> info;
  std::optional<std::filesystem::path> resources;  // the folder holding the dictionary artefacts

  // The running program: $PALVO_DICTIONARY_DIR when set, else <prefix>/share/palvo/dictionary next to the
  // executable's bin folder, when that folder exists.
  static Bundle running(const platform::Environment& environment);
};

struct AppVersion {
  // The installed version text: "shortVersion" when it is a text, else the empty text.
  static std::string installed(const Bundle& bundle);
  static std::string installed();  // of the running program, computed once
};

}  // namespace palvo::shell
