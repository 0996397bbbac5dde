/*
 * Turns one committed word into a frequency pick and, when both its hanji key and its TL are
 * usable, a touch of the matching learned phrase.
 */
#include "engine/userdata/usage_recording.h"

#include "engine/phonetics/khinsiann.h"
#include "engine/userdata/frequency_store.h"
#include "engine/userdata/learned_phrases.h"

namespace palvo::userdata {

void stores::UserDataStores::record_usage(std::string_view display_text, std::string_view canonical_tl,
                                          std::optional<std::string_view> hanji, bool by_abbreviation) const {
  // Runs before the guards below, so a word without hanji or with an empty TL is still passed on
  // as a pick.
  frequency::UserFrequencyStore::of(*this).write_pick(display_text, canonical_tl, by_abbreviation);
  if (!hanji) return;
  const auto key = phonetics::khinsiann::learning_hanji_key(*hanji);
  // Tests the derived key, not the raw hanji, so text that yields an empty key stops here too.
  if (canonical_tl.empty() || key.view().empty()) return;
  // The pick and the touch go to two workers; either may be dropped or fail alone.
  learned_phrases::LearnedPhraseStore::of(*this).touch_phrase(key.view(), canonical_tl);
}

void usage_recording::write_pick(const stores::UserDataStores& stores, std::string_view display_text,
                                 std::string_view canonical_tl) {
  frequency::UserFrequencyStore::of(stores).write_pick(display_text, canonical_tl, /*by_abbreviation=*/false);
}

}  // namespace palvo::userdata
