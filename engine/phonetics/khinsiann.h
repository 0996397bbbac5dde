// The neutral-tone join ("--") in Han text: rendered from the reading, glued between words, and removed again
// wherever Han text keys learned data, so a word learned with and without the join is one word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palvo::phonetics::khinsiann {

// The text an operation was given (not copied) or the new text it made. Borrowed text must outlive it.
class HanjiText {
 public:
  static HanjiText unchanged(std::string_view text) { return HanjiText(text, std::nullopt); }
  static HanjiText changed(std::string text) { return HanjiText({}, std::move(text)); }

  std::string_view view() const { return owned_ ? std::string_view(*owned_) : borrowed_; }
  bool is_changed() const { return owned_.has_value(); }
  std::string to_string() const { return std::string(view()); }

 private:
  HanjiText(std::string_view borrowed, std::optional<std::string> owned)
      : borrowed_(borrowed), owned_(std::move(owned)) {}
  std::string_view borrowed_;
  std::optional<std::string> owned_;
};

// Han or kana text with joins loses them and the single hyphens after them up to the next space; any other
// text comes back unchanged.
HanjiText learning_hanji_key(std::string_view text);
std::string strip_khinsiann_hanji(std::string_view text);

// Carries the reading's neutral-tone joins into the Han text when the two line up token for token.
HanjiText render_hanji_khinsiann(std::string_view hanji, std::string_view reading, bool enabled);
// False when render_hanji_khinsiann answers the Han text unchanged without looking at its characters.
inline bool khinsiann_may_change(std::string_view hanji, std::string_view reading, bool enabled) {
  return !hanji.empty() && enabled && hanji.find("--") == std::string_view::npos &&
         reading.find("--") != std::string_view::npos;
}

// Appends `word`, with "--" before it when `join` is set and neither side already has a hyphen there.
void push_hanji_with_interword_khinsiann(std::string& out, std::string_view word, bool join);

}  // namespace palvo::phonetics::khinsiann
