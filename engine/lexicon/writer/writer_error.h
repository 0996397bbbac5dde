#pragma once
#include <string>

namespace palvo::lexicon::writer {

// Why an artefact could not be written (unsorted keys, a text too long for its length byte, ...).
struct WriterError {
  std::string text;
};

}  // namespace palvo::lexicon::writer
