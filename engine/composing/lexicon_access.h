#pragma once
// How the composing engine reaches the installed dictionary: a view of the three parts it reads, lent for
// the length of one call under the lexicon's read lock. The installed lexicon is the default source; tests
// hand in dictionaries of their own.
#include <functional>

#include "engine/composing/syllable_lookup.h"
#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/dictionary_reader.h"

namespace palvo::composing {

struct LexiconView {
  const lexicon::CandidateIndex* index = nullptr;                          // may be absent
  const lexicon::dictionary_reader::DictionaryReader* reader = nullptr;  // may be absent
  const SyllableLookup* syllables = nullptr;                              // may be absent
};

class LexiconAccess {
 public:
  virtual ~LexiconAccess() = default;
  // Calls `use` with the view while the dictionary stays valid; false (and no call) when nothing is installed.
  virtual bool with_lexicon(const std::function<void(const LexiconView&)>& use) const = 0;
};

// The process-wide installed lexicon, read under its read lock.
class InstalledLexicon final : public LexiconAccess {
 public:
  bool with_lexicon(const std::function<void(const LexiconView&)>& use) const override;
  static const InstalledLexicon& instance();
};

}  // namespace palvo::composing
