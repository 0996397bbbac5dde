/*
 * Precomputes the answers to short look-up keys and lays them out as one binary artefact.
 * covered_short_keys derives the keys from the readings in the index, short_key_answers runs the
 * look-up for each key and collects record ids, and write_short_keys serialises the result. The
 * steps are meant to be chained in that order, each taking the output of the one before. The kind
 * stored in a ShortKey decides which look-up answers it and is written in front of its text.
 */
#include "engine/lexicon/writer/short_keys_writer.h"

#include <algorithm>
#include <array>

#include "engine/common/unicode.h"
#include "engine/lexicon/tps_key_pattern.h"
#include "engine/lexicon/writer/little_endian.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/raw_candidate.h"

namespace palvo::lexicon::writer {
namespace {

// The byte index_key puts between the key text and the record id; it cannot be part of UTF-8 text.
constexpr std::uint8_t kSeparator = 0xFF;

// The Unicode blocks Bopomofo and Bopomofo Extended. Their characters take three UTF-8 bytes each,
// which is why the n-th symbol can be found at byte 3 * (n - 1) further down. The value 0 from
// three_byte_char falls outside both ranges.
bool is_symbol(char32_t c) { return (c >= 0x3105 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF); }

// The tone mark of two bytes at `at` as a key writes it (U+02D9 as U+0307), or "" when there is none.
std::string_view key_tone_mark(std::string_view text, std::size_t at) {
  constexpr std::string_view kMarks[] = {"\u02CB", "\u02EA", "\u02CA", "\u02C7", "\u02EB", "\u0307", "\u02C6"};
  if (at + 2 > text.size()) return {};
  const std::string_view mark = text.substr(at, 2);
  if (mark == "\u02D9") return "\u0307";
  // Each mark takes two bytes in UTF-8, matching the two bytes cut out above. The returned view
  // points at a literal and not into text, so it stays valid after text is gone.
  for (const std::string_view m : kMarks) {
    if (mark == m) return m;
  }
  return {};
}

// The three-byte character at `at`, or 0 when there is none.
char32_t three_byte_char(std::string_view text, std::size_t at) {
  if (at + 3 > text.size()) return 0;
  const auto b0 = static_cast<std::uint8_t>(text[at]);
  const auto b1 = static_cast<std::uint8_t>(text[at + 1]);
  const auto b2 = static_cast<std::uint8_t>(text[at + 2]);
  if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
  // The bytes E3 84 85 give 0x3000 | 0x100 | 0x05, which is U+3105.
  return (char32_t{b0} & 0x0F) << 12 | (char32_t{b1} & 0x3F) << 6 | (char32_t{b2} & 0x3F);
}

std::size_t char_count(std::string_view text) {
  // Counts the bytes that are not UTF-8 continuation bytes, which is one per character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::vector<ShortKey> covered_short_keys(const transducer::Transducer& index) {
  std::vector<ShortKey> keys;
  constexpr std::array<std::string_view, 3> kAbbrev = {"tl-abbrev:", "poj-abbrev:", "tps-abbrev:"};
  std::string last;
  auto stream = index.range("");
  while (const auto item = stream.next()) {
    const std::string_view entry = item->key;
    const std::size_t separator = entry.find(static_cast<char>(kSeparator));
    if (separator == std::string_view::npos) continue;
    const std::string_view reading = entry.substr(0, separator);
    // Only neighbouring entries are compared; this saves work, while the sort and unique at the
    // end remove the repeats that remain. last owns a copy because item ends with each pass.
    if (reading == last) continue;  // another id of the same reading
    last = reading;
    const std::size_t colon = reading.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view space = reading.substr(0, colon + 1);
    const std::string_view body = reading.substr(colon + 1);
    if (space == "tl:" || space == "poj:") {
      std::size_t letters = 0;
      // For "tl:tai5" this adds "tl:t", "tl:ta" and "tl:tai", as far as kLongestBody allows, and
      // the digit check below adds "tl:tai5". The run ends at the first byte outside a to z, so
      // later syllables add nothing.
      while (letters < std::min(body.size(), short_keys::kLongestBody) && body[letters] >= 'a' && body[letters] <= 'z') {
        ++letters;
        keys.push_back({short_keys::kPartialPrefix, std::string(reading.substr(0, colon + 1 + letters))});
      }
      // The first syllable with its tone digit: the key of a buffer that typed just that.
      if (letters > 0 && letters < body.size() && body[letters] >= '0' && body[letters] <= '9') {
        keys.push_back({short_keys::kPinnedRomanPartialPrefix, std::string(reading.substr(0, colon + 2 + letters))});
      }
    } else if (space == "tps:") {
      for (std::size_t n = 1; n <= short_keys::kLongestBody; ++n) {
        // Here last is the n-th symbol and hides the reading of the same name above. A tone mark
        // is no three-byte character, so the pass after a mark stops here, and only the first mark
        // of a reading gets pinned keys.
        const char32_t last = three_byte_char(body, 3 * (n - 1));
        if (!is_symbol(last)) break;
        keys.push_back({short_keys::kPartialPrefix, std::string(reading.substr(0, colon + 1 + 3 * n))});
        const std::string_view mark = key_tone_mark(body, 3 * n);
        if (mark.empty()) continue;
        // The pattern reads the symbol before a mark in any final form: each typed form is its own key.
        std::vector<char32_t> forms = tps_pattern::consonant_group_forms(last);
        // A symbol without listed forms stands for itself, so a marked symbol yields at least one
        // pinned key.
        if (forms.empty()) forms.push_back(last);
        for (const char32_t form : forms) {
          // Keeps the text up to the symbol before the mark; the typed form and the mark are then
          // added in place of the original bytes. The mark comes from key_tone_mark, so a U+02D9
          // in the reading becomes U+0307 in the key.
          std::string key(reading.substr(0, colon + 1 + 3 * (n - 1)));
          unicode::append_utf8(key, form);
          key += mark;
          keys.push_back({short_keys::kPinnedPartialPrefix, std::move(key)});
        }
      }
    } else if (std::find(kAbbrev.begin(), kAbbrev.end(), space) != kAbbrev.end() &&
               char_count(body) <= short_keys::kLongestAbbreviation) {
      keys.push_back({short_keys::kAbbreviation, std::string(reading)});
    }
  }
  // Different readings share their beginnings: "tl:tai5" and "tl:tan1" both add "tl:t" and
  // "tl:ta". std::unique only drops neighbours, so the sort has to come first.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::vector<ShortKeyAnswer> short_key_answers(const CandidateIndex& index,
                                              const dictionary_reader::DictionaryReader& reader,
                                              const std::vector<ShortKey>& keys, std::size_t fewest_pairs) {
  continuous::ContinuousFetchCtx ctx;  // no filter (every record admitted), no tone pin
  ctx.index = &index;
  ctx.reader = &reader;
  std::vector<ShortKeyAnswer> answers;
  answers.reserve(keys.size());
  for (const ShortKey& key : keys) {
    ShortKeyAnswer answer{key, {}};
    if (key.kind == short_keys::kAbbreviation) {
      // Abbreviations match the whole key and are kept even when no id is found; fewest_pairs does
      // not apply to them.
      answer.ids = index.lookup_exact(key.key);
    } else if (key.kind == short_keys::kPinnedPartialPrefix || key.kind == short_keys::kPinnedRomanPartialPrefix) {
      const bool symbols = key.kind == short_keys::kPinnedPartialPrefix;
      auto pin = symbols ? continuous::TonePin::of_one_mark_tps_key(key.key)
                         : continuous::TonePin::of_one_digit_roman_key(key.key);
      // A pinned key is dropped when no pin can be made from it or when its look-up finds nothing,
      // whatever fewest_pairs says. Answers can thus be fewer than keys, which is why each answer
      // carries its own key.
      if (!pin || (symbols ? index.lookup_prefix_shortest_first_tps_readings(key.key)
                           : index.lookup_prefix_shortest_first(key.key))
                      .empty()) {
        continue;
      }
      // Pinned in place rather than in a copy: the copy would take the forms met so far with it, every key.
      ctx.pin = std::move(*pin);
      for (const auto& admitted : continuous::partial_prefix::partial_prefix_records(key.key, ctx)) {
        answer.ids.push_back(admitted.record.id);
      }
      // ctx is shared by all keys, so a pin left in place would also restrict the unpinned key
      // that follows.
      ctx.pin = {};
    } else {
      const std::size_t pairs = key.key.starts_with("tps:") ? index.lookup_prefix_shortest_first_tps_readings(key.key).size()
                                                             : index.lookup_prefix_shortest_first(key.key).size();
      // Counts what the index look-up returns, not the records collected below, so a key under the
      // limit is skipped before any records are gathered.
      if (pairs < fewest_pairs) continue;
      for (const auto& admitted : continuous::partial_prefix::partial_prefix_records(key.key, ctx)) {
        answer.ids.push_back(admitted.record.id);
      }
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

std::vector<std::uint8_t> write_short_keys(const short_keys::ArtefactIdentity& identity,
                                           std::vector<ShortKeyAnswer> answers) {
  // A key too long for an entry is left out: the look-up answers it from the index.
  std::erase_if(answers, [](const auto& a) { return 1 + a.key.key.size() > short_keys::kLongestText; });
  // Must happen before anything is written: entries, block texts and id lists are three passes
  // over this one order.
  std::sort(answers.begin(), answers.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  std::vector<std::uint8_t> out;
  for (const char c : std::string_view("PKSK")) out.push_back(static_cast<std::uint8_t>(c));
  put_le(out, short_keys::kVersion, 4);
  put_le(out, identity.index_size, 8);
  put_le(out, identity.index_print, 8);
  put_le(out, identity.dictionary_size, 8);
  put_le(out, identity.dictionary_print, 8);
  put_le(out, answers.size(), 4);
  put_le(out, short_keys::kBlock, 4);
  std::uint64_t first = 0;
  for (const auto& a : answers) {
    // The length includes the kind byte, so "tl:ta" has length 6. Padding makes each entry
    // kLongestText + 9 bytes long, and the removal of longer keys above keeps the padding count
    // from going below zero.
    const std::size_t length = 1 + a.key.key.size();
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(a.key.kind));
    out.insert(out.end(), a.key.key.begin(), a.key.key.end());
    out.insert(out.end(), short_keys::kLongestText - length, 0);
    // A position in the id list counted in ids, not bytes: lists of 3, 0 and 2 ids start at 0, 3
    // and 3.
    put_le(out, first, 4);
    put_le(out, a.ids.size(), 4);
    first += a.ids.size();
  }
  // Repeats the padded text of the first entry in each block of kBlock entries, without position
  // or count. No answers means no block texts.
  for (std::size_t b = 0; b < answers.size(); b += short_keys::kBlock) {
    const std::size_t length = 1 + answers[b].key.key.size();
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(answers[b].key.kind));
    out.insert(out.end(), answers[b].key.key.begin(), answers[b].key.key.end());
    out.insert(out.end(), short_keys::kLongestText - length, 0);
  }
  // The ids follow in entry order, and each list keeps the order of its look-up; the positions
  // stored above depend on this.
  for (const auto& a : answers) {
    for (const std::uint32_t id : a.ids) put_le(out, id, 4);
  }
  return out;
}

}  // namespace palvo::lexicon::writer
