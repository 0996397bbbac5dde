#include "engine/ranking/reach.h"

#include <algorithm>
#include <string>

#include "engine/ranking/reading_forms.h"

namespace palvo::lexicon::continuous {
namespace {

bool begins_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool toneless_equals_with_alias(std::string_view face, std::string_view body) {
  if (face == body) return true;
  const auto alias = forms::nasal_oo_alias(face);
  return alias && *alias == body;
}

}  // namespace

namespace reach {

std::optional<SyllableReach> SyllableReach::syllable_ends(std::string_view name_space, std::string_view body,
                                                          std::string_view reading) {
  forms::SyllableForms syllable_forms;
  return syllable_ends(name_space, body, reading, syllable_forms);
}

std::optional<SyllableReach> SyllableReach::syllable_ends(std::string_view name_space, std::string_view body,
                                                          std::string_view reading,
                                                          forms::SyllableForms& syllable_forms) {
  const bool toneless = !forms::has_ascii_digit(body);
  if (name_space == "tl:") {
    if (toneless) {
      forms::Face plain;
      if (forms::plain_toneless_num_face(reading, plain)) {
        if (plain.text.size() < body.size() || !begins_with(plain.text, body)) return std::nullopt;
        return SyllableReach{std::move(plain.ends)};
      }
    }
    const forms::Face face = syllable_forms.tl_num_face(reading);
    return covering(body, face.text, face.ends, toneless);
  }
  if (name_space == "poj:") {
    const forms::Face face = syllable_forms.poj_num_face(reading);
    return covering(body, face.text, face.ends, toneless);
  }
  if (name_space == "tps:") {
    forms::Face face = forms::has_tps_tone_mark(body) ? syllable_forms.tps_num_collecting(reading)
                                                      : syllable_forms.tps_notone_collecting(reading);
    if (begins_with(face.text, body)) return SyllableReach{std::move(face.ends)};
    const auto variant = forms::tps_notone_or_variant(face.text);
    if (variant && begins_with(*variant, body)) return SyllableReach{std::move(face.ends)};
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The numeric face of a TL reading, read piece by piece only as far as the answer needs: once the face holds the
// body and reaches `typed`, any further piece is a syllable the body stops before. A short toned key meets
// hundreds of readings of several syllables, and their later syllables need no conversion.
bool toned_tl_stops(std::string_view body, std::string_view reading, std::size_t typed,
                    forms::SyllableForms& syllable_forms) {
  std::size_t length = 0;  // of the face so far
  bool stops = false;
  std::size_t pos = 0;
  for (std::string_view s = forms::next_syllable(reading, pos); !s.empty(); s = forms::next_syllable(reading, pos)) {
    // Every piece adds to the face, so an earlier one ending at or past `typed` is not the last.
    stops = stops || (length > 0 && length >= typed);
    if (stops && length >= body.size()) return true;
    const std::string& piece = syllable_forms.tl_num_piece(s);
    if (length < body.size()) {
      const std::size_t compared = std::min(piece.size(), body.size() - length);
      if (std::string_view(piece).substr(0, compared) != body.substr(length, compared)) return false;
    }
    length += piece.size();
  }
  return stops && length >= body.size();
}

// Whether `part` of a face reads as `want` once every ㄜ of the face is written ㄛ. The two letters differ only
// in their last byte, so the texts line up byte for byte; a face holds whole letters, so a ㄜ's first two bytes
// lie in the same part.
bool equal_with_er_as_o(std::string_view part, std::string_view want) {
  constexpr char kErLast = '\x9C';
  constexpr char kOLast = '\x9B';
  for (std::size_t i = 0; i < part.size(); ++i) {
    const bool er = part[i] == kErLast && i >= 2 && part[i - 2] == '\xE3' && part[i - 1] == '\x84';
    if (want[i] != (er ? kOLast : part[i])) return false;
  }
  return true;
}

// The phonetic-symbol face of a reading, read piece by piece as toned_tl_stops reads the TL one, carrying both
// comparisons syllable_ends makes: with the face as it is and with every ㄜ written ㄛ. Pieces may be empty
// (a syllable without symbols), and an empty piece ends no syllable.
bool tps_stops(std::string_view body, std::string_view reading, std::size_t typed,
               forms::SyllableForms& syllable_forms) {
  const bool toned = forms::has_tps_tone_mark(body);
  std::size_t length = 0;  // of the face so far
  bool stops = false;
  bool as_is = true;
  bool er_as_o = true;
  std::size_t pos = 0;
  for (std::string_view s = forms::next_syllable(reading, pos); !s.empty(); s = forms::next_syllable(reading, pos)) {
    const std::string& piece = toned ? syllable_forms.tps_num(s) : syllable_forms.token(s).tps_notone;
    if (piece.empty()) continue;
    stops = stops || (length > 0 && length >= typed);
    if (stops && length >= body.size()) return true;
    if (length < body.size()) {
      const std::size_t compared = std::min(piece.size(), body.size() - length);
      const std::string_view part = std::string_view(piece).substr(0, compared);
      const std::string_view want = body.substr(length, compared);
      const bool same = part == want;
      as_is = as_is && same;
      er_as_o = er_as_o && equal_with_er_as_o(part, want);
      if (!as_is && !er_as_o) return false;
    }
    length += piece.size();
  }
  return stops && length >= body.size();
}

}  // namespace

bool SyllableReach::stops_before_last_syllable(std::string_view name_space, std::string_view body,
                                               std::string_view reading, std::size_t typed,
                                               forms::SyllableForms& syllable_forms, forms::Face& scratch) {
  const auto stops = [typed](std::span<const std::uint32_t> ends) {
    return ends.size() >= 2 && ends[ends.size() - 2] >= typed;
  };
  if (name_space == "tl:") {
    if (!forms::has_ascii_digit(body)) {
      if (forms::plain_toneless_num_face(reading, scratch)) {
        return scratch.text.size() >= body.size() && begins_with(scratch.text, body) && stops(scratch.ends);
      }
    } else {
      return toned_tl_stops(body, reading, typed, syllable_forms);
    }
  }
  if (name_space == "tps:") return tps_stops(body, reading, typed, syllable_forms);
  const auto reach = syllable_ends(name_space, body, reading, syllable_forms);
  return reach && stops(reach->ends);
}

std::optional<SyllableReach> SyllableReach::covering(std::string_view body, std::string_view face,
                                                     std::span<const std::uint32_t> face_ends, bool toneless) {
  if (!toneless) {
    if (!begins_with(face, body)) return std::nullopt;
    return SyllableReach{{face_ends.begin(), face_ends.end()}};
  }
  std::string text;
  std::vector<std::uint32_t> ends;
  std::uint32_t prev = 0;
  for (const std::uint32_t end : face_ends) {
    if (end < prev || end > face.size() || !forms::is_char_boundary(face, prev) || !forms::is_char_boundary(face, end)) {
      return std::nullopt;
    }
    const std::size_t before = text.size();
    for (const char c : face.substr(prev, end - prev)) {
      if (c < '0' || c > '9') text.push_back(c);
    }
    if (text.size() > before) ends.push_back(static_cast<std::uint32_t>(text.size()));
    prev = end;
  }
  if (text.size() < body.size() || !begins_with(text, body)) return std::nullopt;
  return SyllableReach{std::move(ends)};
}

}  // namespace reach

namespace toneless_match {

bool matches_continuous_toneless_key(std::string_view key, std::string_view reading) {
  forms::SyllableForms syllable_forms;
  return matches_continuous_toneless_key(key, reading, syllable_forms);
}

bool matches_continuous_toneless_key(std::string_view key, std::string_view reading,
                                     forms::SyllableForms& syllable_forms) {
  if (key.starts_with("poj:")) {
    const std::string_view body = key.substr(4);
    if (forms::has_ascii_digit(body)) return true;
    std::string face;
    syllable_forms.poj_toneless_face(reading, face);
    return toneless_equals_with_alias(face, body);
  }
  if (key.starts_with("tps:")) {
    const std::string_view body = key.substr(4);
    if (forms::has_tps_tone_mark(body)) return true;
    std::string face;
    syllable_forms.tps_notone_text(reading, face);
    if (face == body) return true;
    const auto variant = forms::tps_notone_or_variant(face);
    return variant && *variant == body;
  }
  if (key.starts_with("tl:")) {
    const std::string_view body = key.substr(3);
    if (forms::has_ascii_digit(body)) return true;
    std::string face;
    syllable_forms.tl_toneless_face(reading, face);
    return toneless_equals_with_alias(face, body);
  }
  return true;
}

bool starts_with_face_or_nasal_oo_alias(std::string_view face, std::string_view prefix) {
  if (begins_with(face, prefix)) return true;
  if (prefix.find("oonn") == std::string_view::npos) return false;
  const auto alias = forms::nasal_oo_alias(face);
  return alias && begins_with(*alias, prefix);
}

}  // namespace toneless_match
}  // namespace palvo::lexicon::continuous
