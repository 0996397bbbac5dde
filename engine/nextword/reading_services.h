// The romanisation operations the filter needs from phonetics. The engine owns this port so it can be built and
// tested apart; the dispatcher lends an implementation over engine/phonetics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palvo::nextword {

class ReadingServices {
 public:
  virtual ~ReadingServices() = default;
  // Toneless key of a romanisation (hyphens and spaces stay).
  virtual std::string derive_notone(std::string_view reading) const = 0;
  // Same characters once every "-" and space is skipped in both.
  virtual bool roman_reading_eq(std::string_view a, std::string_view b) const = 0;
  // The Han text with "--" where the reading marks the neutral tone; nothing when no change applies.
  virtual std::optional<std::string> render_hanji_khinsiann(std::string_view hanji, std::string_view reading,
                                                            bool enabled) const = 0;
  // A TL reading rewritten into its POJ display form (no display options).
  virtual std::string rewrite_display_poj(std::string_view reading) const = 0;
  // The reading with its syllables joined by `joiner` ("" or " ") instead of hyphens.
  virtual std::string syllable_joiner_display(std::string_view reading, std::string_view joiner) const = 0;
};

}  // namespace palvo::nextword
