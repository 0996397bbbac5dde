// A small stand-in for the phonetics operations, with just enough romanisation rules for the filter's tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/common/unicode.h"
#include "engine/nextword/reading_services.h"

namespace palvo::nextword::testing {

// Has no fields and only const methods, so tests can share one instance between threads.
// Subclasses override derive_notone to change the grouping or to throw.
class FakeReadings : public ReadingServices {
 public:
  // Separators stay in the key: "Tsiah8-png7" gives "tsiah-png".
  std::string derive_notone(std::string_view reading) const override {
    std::string out;
    for (const char32_t c : unicode::decode(unicode::nfd(unicode::to_lower(reading)))) {
      // The range holds combining marks. Only the decomposed form has them apart from their
      // letters, hence nfd before the loop and nfc after it.
      if (unicode::is_ascii_digit(c) || (c >= 0x300 && c <= 0x36F)) continue;
      unicode::append_utf8(out, c);
    }
    return unicode::nfc(out);
  }
  // Tone digits still count: "tsiah8-png7" equals "tsiah8 png7" but not "tsiah4png7".
  bool roman_reading_eq(std::string_view a, std::string_view b) const override {
    return strip_separators(a) == strip_separators(b);
  }
  // "--" goes after as many Han characters as the reading has syllables before its "--".
  std::optional<std::string> render_hanji_khinsiann(std::string_view hanji, std::string_view reading,
                                                    bool enabled) const override {
    const auto mark = reading.find("--");
    if (hanji.empty() || !enabled || hanji.find("--") != std::string_view::npos || mark == std::string_view::npos) {
      return std::nullopt;
    }
    std::size_t syllables = 1;
    // Stops before the mark, so its own hyphens are not counted: "tsau2--khi3" has one syllable
    // and turns 走去 into 走--去.
    for (std::size_t i = 0; i < mark; ++i) syllables += reading[i] == '-' || reading[i] == ' ';
    const auto spans = unicode::char_spans(hanji);
    // At least one character must follow the mark: "tsau2-khi3--" counts two syllables, which uses
    // up 走去, so nothing is rendered.
    if (syllables >= spans.size()) return std::nullopt;
    std::string out(hanji.substr(0, spans[syllables].offset));
    out += "--";
    out += hanji.substr(spans[syllables].offset);
    return out;
  }
  std::string rewrite_display_poj(std::string_view reading) const override {
    std::string out = unicode::replace_all(reading, "ts", "ch");
    out = unicode::replace_all(out, "ua", "oa");
    return unicode::replace_all(out, "nn", "\u207F");
  }
  // A run of hyphens becomes one joiner, so "a--b" with a space gives "a b".
  std::string syllable_joiner_display(std::string_view reading, std::string_view joiner) const override {
    std::string out;
    bool in_run = false;
    for (const char c : reading) {
      if (c == '-') {
        if (!in_run) out += joiner;
        in_run = true;
        continue;
      }
      in_run = false;
      out += c;
    }
    return out;
  }

 private:
  static std::string strip_separators(std::string_view text) {
    std::string out;
    for (const char c : text) {
      if (c != '-' && c != ' ') out += c;
    }
    return out;
  }
};

}  // namespace palvo::nextword::testing
