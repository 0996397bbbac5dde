#pragma once
// The small text rules of a commit: which text a candidate writes in the chosen script, whether a text begins
// or ends in romanisation (for the spaces between words), the derived forms of typed text, and the spacing of
// a text inserted right after a confirmed composition.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/composing/api.h"
#include "envelope.pb.h"

namespace palvo::composing::commit_text {

struct Resolution {
  std::string text;
  bool wrote_romanization = false;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

// None when nothing may be committed (Other with a Han text while romanisation only is shown).
std::optional<Resolution> resolve_commit_text(CommitScript script, std::string_view roman,
                                              const std::optional<std::string>& hanji,
                                              const engine::AppConfig& config);

bool ends_in_romanization(std::string_view text);
bool starts_with_romanization(std::string_view text);

bool is_tps_mode(const engine::AppConfig& config);

}  // namespace palvo::composing::commit_text

namespace palvo::composing::derived {

// The shown form of typed text: tone digits as marks, phonetic symbols without spaces.
std::string derived_display(std::string_view text, const engine::AppConfig& config);

// `derived_display` of the last text asked for, kept while the text and the settings it reads stay the same:
// each key makes the preedit twice (on the append and on the fetch), and the shown form of a long TL buffer is
// most of a preedit. Not for two threads at once.
class DisplayMemo {
 public:
  // Valid until the next call.
  const std::string& of(std::string_view text, const engine::AppConfig& config);

 private:
  struct Settings {
    std::string input_mode;
    bool oo_doubletap = false;
    bool nn_doubletap = false;
    bool lowercase_nasal = false;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  static Settings settings_of(const engine::AppConfig& config);
  bool filled_ = false;
  std::string text_;
  Settings settings_;
  std::string display_;
};

// The form a committed buffer is learned under.
std::string learning_text(std::string_view text, const engine::AppConfig& config);

struct AbsorbedMarks {
  std::size_t utf16 = 0;
  bool dot_above_right = false;  // U+0358 was among them
};
// Consumes the combining marks starting at `pos` (advanced past them).
AbsorbedMarks absorb_marks(std::string_view text, std::size_t& pos);

std::size_t utf16_length(std::string_view text);

}  // namespace palvo::composing::derived

namespace palvo::composing::external_insert {

struct Insertion {
  std::string text;
  bool leaves_trailing_auto_space = false;
  friend bool operator==(const Insertion&, const Insertion&) = default;
};

// The text to insert after `preceding` (the commit text), spaced when the user wants automatic spaces.
Insertion augment_insert(std::string_view text, std::string_view preceding, bool spaced);

}  // namespace palvo::composing::external_insert
