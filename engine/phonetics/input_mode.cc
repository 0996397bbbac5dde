/*
 * Maps mode names to codes by exact spelling, falling back to TL.
 */
#include "engine/phonetics/input_mode.h"

namespace palvo::phonetics::api {

InputModeCode parse_input_mode(std::string_view name) {
  if (name == "poj" || name == "POJ") return kModePoj;
  if (name == "tps" || name == "TPS") return kModeTps;
  if (name == "english" || name == "English" || name == "EN") return kModeEnglish;
  return kModeTl;
}

InputModeCode composing_mode(std::string_view name) {
  // "tps" and "TPS" become TL here; "EN" and "english" have other lengths and are parsed normally.
  if (name.size() == 3) {
    if (name == "poj" || name == "POJ") return kModePoj;
    return kModeTl;
  }
  return parse_input_mode(name);
}

}  // namespace palvo::phonetics::api
