// Every syllable of the model, for the property tests.
#pragma once

#include <string>
#include <vector>

namespace palvo::phonetics::testing {

struct ModelSyllable {
  std::string initial;
  std::string final;
  std::vector<std::string> tones;  // the tones that fit the final: 4 and 8 after a stop, the others otherwise
};

std::vector<ModelSyllable> all_model_syllables();

// The POJ writing of a TL initial and final, spelled here independently of the code under test.
std::string poj_spelling(const std::string& initial, const std::string& final);

}  // namespace palvo::phonetics::testing
