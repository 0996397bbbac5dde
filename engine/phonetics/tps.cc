/*
 * Converts between numbered TL syllables and Taiwanese phonetic symbols, and derives search keys
 * from readings. Going to symbols, to_zhuyin takes one syllable apart from the left as
 * punctuation, initial, final pieces and tone, then adjusts spellings that depend on neighbouring
 * parts. Coming back, from_zhuyin matches symbols against reversed copies of the same tables and
 * gathers them into a pending syllable until a tone, a new initial or a foreign character ends it.
 * The key functions first bring each token to digit form, because to_zhuyin reads tones from
 * digits. The reversed tables are built once, on first use, and are not changed afterwards.
 */
#include "engine/phonetics/tps.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/common/unicode.h"
#include "engine/phonetics/tone_marks.h"

namespace palvo::phonetics::tps {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// TL initial to symbols, in the order they are tried; the rows ending in "i" absorb the palatal i.
constexpr std::array<Row, 21> kInitials = {{
    {"tshi", "\u3111\u3127"}, {"tsi", "\u3110\u3127"}, {"tsh", "\u3118"}, {"ph", "\u3106"},
    {"th", "\u310A"},         {"ts", "\u3117"},        {"si", "\u3112\u3127"}, {"ji", "\u31A2\u3127"},
    {"kh", "\u310E"},         {"ng", "\u312B"},        {"p", "\u3105"},     {"m", "\u3107"},
    {"b", "\u31A0"},          {"t", "\u3109"},         {"n", "\u310B"},     {"l", "\u310C"},
    {"s", "\u3119"},          {"j", "\u31A1"},         {"k", "\u310D"},     {"g", "\u31A3"},
    {"h", "\u310F"},
}};

// TL final pieces to symbols, longest first so the first hit is the right one.
constexpr std::array<Row, 27> kVowels = {{
    {"ainn", "\u31AE"}, {"aunn", "\u31AF"}, {"ann", "\u31A9"}, {"enn", "\u31A5"}, {"inn", "\u31AA"},
    {"onn", "\u31A7"},  {"unn", "\u31AB"},  {"ang", "\u3124"}, {"ong", "\u31B2"}, {"oo", "\u31A6"},
    {"ee", "\u311D"},   {"er", "\u311C"},   {"or", "\u311C"},  {"ir", "\u31A8"},  {"ai", "\u311E"},
    {"au", "\u3120"},   {"am", "\u31B0"},   {"an", "\u3122"},  {"om", "\u31B1"},  {"ng", "\u31AD"},
    {"a", "\u311A"},    {"e", "\u31A4"},    {"i", "\u3127"},   {"o", "\u311B"},   {"u", "\u3128"},
    {"m", "\u31AC"},    {"n", "\u3123"},
}};

// Tone keys in the order to_zhuyin tries them (stop keys only where two bytes are left, which a prefix test
// implies).
constexpr std::array<Row, 16> kTones = {{
    {"1", " "},
    {"2", "\u02CB"},
    {"3", "\u02EA"},
    {"p4", "\u31B4"},
    {"t4", "\u31B5"},
    {"k4", "\u31BB"},
    {"h4", "\u31B7"},
    {"5", "\u02CA"},
    {"6", "\u02C7"},
    {"7", "\u02EB"},
    {"p8", "\u31B4\u0307"},
    {"t8", "\u31B5\u0307"},
    {"k8", "\u31BB\u0307"},
    {"h8", "\u31B7\u0307"},
    {"8", "\u0307"},
    {"9", "\u02C6"},
}};

// Each spaced form stands before its bare form so that the space is absorbed; with "." first, ". "
// would leave a stray space behind.
constexpr std::array<Row, 9> kPunctuation = {{
    {"\u3002", ". "},
    {"\u3002", "."},
    {"\u300C", "\""},
    {"\uFF0C", ", "},
    {"\uFF0C", ","},
    {"\uFF1F", "? "},
    {"\uFF1F", "?"},
    {"\uFF0E", "\u00B7 "},
    {"\uFF0E", "\u00B7"},
}};

constexpr std::array<std::string_view, 11> kLeadingPunctuation = {
    "\uFF0E", "\u300C", "\u300D", "\uFF0C", "\u3002", "\uFF1F", "--", "\"", ",", ".", "?"};

constexpr std::string_view kErSymbol = "\u311C";
constexpr std::string_view kOSymbol = "\u311B";
constexpr std::string_view kOoSymbol = "\u31A6";
constexpr std::string_view kMInitial = "\u3107";
constexpr std::string_view kNgInitial = "\u312B";
constexpr std::string_view kMFinal = "\u31AC";
constexpr std::string_view kNgFinal = "\u31AD";
constexpr std::string_view kNgAfterI = "\u3125";
constexpr std::string_view kISymbol = "\u3127";
constexpr std::string_view kInnSymbol = "\u31AA";
constexpr std::string_view kNnPair = "\u3123\u3123";

// Lengths are in bytes, and the stable sort keeps table order among equals. U+311C appears for
// both "er" and "or", so it reads back as "er", the earlier row.
std::vector<Row> sorted_longest_first(std::vector<Row> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.first.size() > b.first.size(); });
  return rows;
}

// (symbol key, value) pairs, longest key first; reading takes the first key that is a prefix.
struct ReverseTables {
  std::vector<Row> initials;
  std::vector<Row> vowels;
  std::vector<Row> tones;
};

ReverseTables build_reverse_tables() {
  ReverseTables t;
  std::vector<Row> initials;
  for (const auto& [tl, sym] : kInitials) initials.emplace_back(sym, tl);
  // Adds the palatal symbols without their i, for syllables where another symbol supplies it:
  // U+3110 followed by U+31AA reads as "ts" plus "inn". The longer keys that include the i still
  // win after sorting.
  initials.insert(initials.end(), {{"\u3110", "ts"}, {"\u3111", "tsh"}, {"\u3112", "s"}, {"\u31A2", "j"}});
  t.initials = sorted_longest_first(std::move(initials));

  std::vector<Row> vowels;
  for (const auto& [tl, sym] : kVowels) vowels.emplace_back(sym, tl);
  // to_zhuyin writes "ng" after i with this symbol, so reading needs it as a second key.
  vowels.emplace_back("\u3125", "ng");
  t.vowels = sorted_longest_first(std::move(vowels));

  // The spacing dot above is read like the combining one.
  static constexpr std::array<Row, 5> kAltDots = {{
      {"\u31B4\u02D9", "p8"}, {"\u31B5\u02D9", "t8"}, {"\u31BB\u02D9", "k8"}, {"\u31B7\u02D9", "h8"},
      {"\u02D9", "8"},
  }};
  std::vector<Row> tones;
  // Tone 1 is written as a space, so a space becomes a key here and ends a syllable when read.
  for (const auto& [key, sym] : kTones) tones.emplace_back(sym, key);
  tones.insert(tones.end(), kAltDots.begin(), kAltDots.end());
  t.tones = sorted_longest_first(std::move(tones));
  return t;
}

const ReverseTables& reverse_tables() {
  static const ReverseTables tables = build_reverse_tables();
  return tables;
}

std::optional<Row> first_prefix(const std::vector<Row>& rows, std::string_view text) {
  for (const Row& row : rows) {
    if (text.starts_with(row.first)) return row;
  }
  return std::nullopt;
}

bool is_stop_letter(char32_t c) { return c == 0x31B4 || c == 0x31B5 || c == 0x31BB || c == 0x31B7; }

// Returns 0 for empty text, which lets a syllable without a tone go through the stop-letter tests
// unharmed.
char32_t first_char(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t pos = 0;
  return unicode::next_char(text, pos);
}

char32_t last_char(std::string_view text) {
  const std::vector<char32_t> chars = unicode::decode(text);
  return chars.empty() ? 0 : chars.back();
}

// A straight double quote opens a quotation at the start or after a space, and closes one after text.
std::string replace_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    if (ch != '"') {
      out += ch;
      continue;
    }
    const bool opens = out.empty() || unicode::is_white_space(last_char(out));
    out += opens ? "\u300C" : "\u300D";
  }
  return out;
}

// Works on the whole string one table row at a time, so later rows see the output of earlier ones.
// The quote row goes to replace_quotes because its symbol depends on context.
std::string apply_punctuation(std::string text) {
  for (const auto& [full, ascii] : kPunctuation) {
    if (text.find(ascii) == std::string::npos) continue;
    text = ascii == "\"" ? replace_quotes(text) : unicode::replace_all(text, ascii, full);
  }
  return text;
}

// Stop letters are not tone marks and stay in the key. Dropping the dot therefore makes "kah4" and
// "kah8" share one toneless key, while "ka1" stays apart from both.
std::string drop_chars(std::string_view text, bool drop_tone_marks) {
  std::string out;
  out.reserve(text.size());
  for (const unicode::CharSpan& ch : unicode::char_spans(text)) {
    if (ch.c == '-' || unicode::is_white_space(ch.c)) continue;
    if (drop_tone_marks && is_tps_tone_mark(ch.c)) continue;
    out.append(text.substr(ch.offset, ch.length));
  }
  return out;
}

// Tokens of a reading: cut at space, tab and "-", empty tokens skipped.
std::vector<std::string_view> reading_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '-') {
      if (i > start) tokens.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return tokens;
}

// Records in ends the byte offset in the key where each token's part stops. A token that yields
// nothing adds no offset, so entries can be fewer than tokens. The vector is appended to, not
// cleared, and may be null.
template <class TokenKey>
std::string collect(std::string_view text, std::vector<std::uint32_t>* ends, TokenKey token_key) {
  std::string key;
  key.reserve(text.size() * 3);
  for (std::string_view token : reading_tokens(text)) {
    const std::size_t before = key.size();
    key += token_key(tone_render::to_tone_number(token));
    if (ends != nullptr && key.size() > before) ends->push_back(static_cast<std::uint32_t>(key.size()));
  }
  return key;
}

struct Pending {
  std::string initial;
  std::string vowels;
  bool empty() const { return initial.empty() && vowels.empty(); }
  std::string syllable() const {
    // The initial and the syllabic m both read as "m"; together they stand for a single "m".
    if (initial == "m" && vowels == "m") return "m";
    return initial + vowels;
  }
  void clear() {
    initial.clear();
    vowels.clear();
  }
};

struct Part {
  std::string text;
  // Tells from_zhuyin whether a hyphen is due: it goes between two neighbouring syllables, not
  // beside copied characters.
  bool syllable;
};

}  // namespace

// Only the two symbol blocks count, so a tone mark on its own does not make a text zhuyin.
bool is_zhuyin(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {  // most text asked is romanisation
      ++pos;
      continue;
    }
    const char32_t c = unicode::next_char(text, pos);
    if ((c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF)) return true;
  }
  return false;
}

// Expects one syllable. "tsiang5" is cut into "tsi", "ang" and "5", giving ㄐㄧㄤˊ. The tone must be
// a digit: in "kah" without one, the h matches neither finals nor tones and is appended as a Latin
// letter.
std::string to_zhuyin(std::string_view input, bool or_maps_to_er) {
  const std::string lowered = unicode::to_lower(input);
  std::string_view text = lowered;

  std::string prefix;
  // Restarts the list after every hit, so a run of several signs is peeled off in whatever order
  // they come.
  for (bool moved = true; moved;) {
    moved = false;
    for (std::string_view p : kLeadingPunctuation) {
      if (text.starts_with(p)) {
        prefix += p;
        text.remove_prefix(p.size());
        moved = true;
        break;
      }
    }
  }

  std::string initial;
  for (const auto& [tl, sym] : kInitials) {
    if (!text.starts_with(tl)) continue;
    // "tsir" is ts + ir, not tsi + r.
    if (tl.back() == 'i' && text.size() > tl.size() && text[tl.size()] == 'r') continue;
    initial = sym;
    text.remove_prefix(tl.size());
    break;
  }

  std::string final;
  std::string_view tone;
  // Final pieces are taken greedily until none fits. Then at most one tone is read and the loop
  // ends; what remains of the text is appended unchanged to the result.
  while (!text.empty()) {
    bool matched = false;
    for (const auto& [tl, sym] : kVowels) {
      if (text.starts_with(tl)) {
        final += (tl == "or" && !or_maps_to_er) ? kOSymbol : sym;
        text.remove_prefix(tl.size());
        matched = true;
        break;
      }
    }
    if (matched) continue;
    for (const auto& [key, sym] : kTones) {
      if (text.starts_with(key)) {
        tone = sym;
        text.remove_prefix(key.size());
        break;
      }
    }
    break;
  }

  // "m" and "ng" are matched as initials first. If no final follows, as in "ng5", they are the
  // syllable itself and need the syllabic symbol.
  if (final.empty() && initial == kMInitial) {
    final = kMFinal;
    initial.clear();
  } else if (final.empty() && initial == kNgInitial) {
    final = kNgFinal;
    initial.clear();
  }
  // The i may sit in the final, as in "king", or inside the palatal initial, as in "tsing", so the
  // test looks at both parts joined.
  const std::string joined = initial + final;
  if (joined.ends_with(kNgFinal) && joined.size() >= kNgFinal.size() + kISymbol.size() &&
      std::string_view(joined).substr(0, joined.size() - kNgFinal.size()).ends_with(kISymbol)) {
    final = unicode::replace_all(final, kNgFinal, kNgAfterI);
  }
  // In "sinn" the initial "si" has already taken the i, leaving "nn" to be read as two n symbols.
  // The i is taken back from the initial and the pair becomes the single "inn" symbol, giving ㄒㆪ.
  if (initial.ends_with(kISymbol) && final == kNnPair) {
    initial.resize(initial.size() - kISymbol.size());
    final = kInnSymbol;
  }
  // Before a p, t or k stop the o is written with the "oo" symbol, so "kok4" gives ㄍㆦㆻ. An h stop
  // is excluded and "koh4" keeps ㄛ.
  if (final.find(kOSymbol) != std::string::npos && is_stop_letter(first_char(tone)) &&
      first_char(tone) != 0x31B7) {
    final = unicode::replace_all(final, kOSymbol, kOoSymbol);
  }

  std::string result = prefix + initial + final + std::string(tone) + std::string(text);
  result = apply_punctuation(std::move(result));
  // Has to follow the punctuation pass, which would otherwise turn the new middle dot into a
  // full-width stop. A tone 1 syllable still ends in its space here; callers that don't want it
  // remove it.
  return unicode::replace_all(result, "--", "\u00B7");
}

std::string from_zhuyin(std::string_view input) {
  std::string folded;
  folded.reserve(input.size());
  // Folding comes before matching because the tables hold only one of the two glyphs.
  for (char32_t c : unicode::decode(input)) unicode::append_utf8(folded, fold_tps_glyph_alias(c));
  static constexpr std::array<Row, 6> kBack = {{
      {"\u3002", "."}, {"\u300C", "\""}, {"\u300D", "\""}, {"\uFF0C", ","}, {"\uFF1F", "?"}, {"\uFF0E", "\u00B7"},
  }};
  for (const auto& [from, to] : kBack) folded = unicode::replace_all(folded, from, to);

  const ReverseTables& rev = reverse_tables();
  std::vector<Part> parts;
  Pending pending;
  // Undoes the open o that to_zhuyin writes before p, t and k stops: "koo" with "k4" loses one o
  // and becomes "kok4". An empty tone key ends a syllable that had no tone.
  const auto flush = [&](std::string_view tone_key) {
    std::string syl = pending.syllable();
    static constexpr std::array<std::string_view, 6> kOpenStops = {"p4", "t4", "k4", "p8", "t8", "k8"};
    if (std::find(kOpenStops.begin(), kOpenStops.end(), tone_key) != kOpenStops.end()) {
      const std::size_t oo = syl.find("oo");
      if (oo != std::string::npos) syl.erase(oo, 1);
    }
    parts.push_back({syl + std::string(tone_key), true});
    pending.clear();
  };

  std::string_view text = folded;
  while (!text.empty()) {
    if (const auto tone = first_prefix(rev.tones, text)) {
      text.remove_prefix(tone->first.size());
      // A tone with nothing pending is consumed without output, so the space after an already
      // toned syllable disappears.
      if (!pending.empty()) flush(tone->second);
      continue;
    }
    if (const auto initial = first_prefix(rev.initials, text)) {
      // A symbol that can only begin a syllable starts a new one, even when the last had no tone mark.
      if (!pending.empty()) flush("");
      pending.initial = initial->second;
      text.remove_prefix(initial->first.size());
      continue;
    }
    if (const auto vowel = first_prefix(rev.vowels, text)) {
      // Vowel symbols accumulate, as one final may take several: ㄧ and ㄤ together give "iang". A
      // vowel never starts a new syllable while one is pending.
      pending.vowels += vowel->second;
      text.remove_prefix(vowel->first.size());
      continue;
    }
    if (!pending.empty()) flush("");
    std::size_t len = 0;
    // Moves by a whole character, so an unknown symbol of several bytes is copied intact.
    unicode::next_char(text, len);
    parts.push_back({std::string(text.substr(0, len)), false});
    text.remove_prefix(len);
  }
  if (!pending.empty()) flush("");

  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && parts[i].syllable && parts[i - 1].syllable) out += '-';
    out += parts[i].text;
  }
  return out;
}

std::string tps_notone_from_numeric_token(std::string_view token) {
  return drop_chars(to_zhuyin(token, true), /*drop_tone_marks=*/true);
}

std::string tps_notone_collecting(std::string_view text, std::vector<std::uint32_t>* ends) {
  return collect(text, ends, [](const std::string& token) { return tps_notone_from_numeric_token(token); });
}

// Keeps tone marks, but the space of tone 1 goes with the other white space, so tone 1 is shown in
// the key by the absence of a mark.
std::string tps_num_collecting(std::string_view text, std::vector<std::uint32_t>* ends) {
  return collect(text, ends,
                 [](const std::string& token) { return drop_chars(to_zhuyin(token, true), false); });
}

// The key functions write "or" with the "er" symbol; this gives the same key with ㄛ in every such
// place. An empty result means there is no variant to look up.
std::string tps_notone_or_variant(std::string_view key) {
  if (key.find(kErSymbol) == std::string_view::npos) return {};
  return unicode::replace_all(key, kErSymbol, kOSymbol);
}

// Covers the combining and the spacing dot, but neither the stop letters nor the space of tone 1.
bool is_tps_tone_mark(char32_t c) {
  switch (c) {
    case 0x02C6: case 0x02C7: case 0x02CA: case 0x02CB: case 0x02D9: case 0x02EA: case 0x02EB: case 0x0307:
      return true;
    default:
      return false;
  }
}

bool contains_tps_tone_mark(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (is_tps_tone_mark(unicode::next_char(text, pos))) return true;
  }
  return false;
}

char32_t fold_tps_glyph_alias(char32_t c) { return c == 0x31B3 ? 0x31AA : c; }

}  // namespace palvo::phonetics::tps

namespace palvo::phonetics::tps_adjust {

// Accepts tone marks, stop letters and nasal or nasalised finals. Plain vowels such as ㄚ are
// absent, so an open syllable without a mark is not reported as ended.
bool is_syllable_boundary(char32_t c) {
  if (tps::is_tps_tone_mark(c)) return true;
  static const std::unordered_set<char32_t> kBoundary = {
      0x31B4, 0x31B5, 0x31BB, 0x31B7, 0x31AC, 0x3123, 0x31AD, 0x3125, 0x31B0, 0x3122,
      0x3124, 0x31B1, 0x31B2, 0x31AA, 0x31A5, 0x31A7, 0x31AB, 0x31A9, 0x31AE, 0x31AF};
  return kBoundary.contains(tps::fold_tps_glyph_alias(c));
}

}  // namespace palvo::phonetics::tps_adjust

namespace palvo::phonetics::api {
namespace {

// Scans forward by character because white space can take several bytes. Text that is all white
// space becomes empty.
void trim_end_white_space(std::string& text) {
  std::size_t keep = 0;
  for (const unicode::CharSpan& ch : unicode::char_spans(text)) {
    if (!unicode::is_white_space(ch.c)) keep = ch.offset + ch.length;
  }
  text.resize(keep);
}

}  // namespace

// Cuts at spaces and tabs into words, at "--" into pieces and at single hyphens into syllables,
// then joins the results with one space each. Every syllable with a letter that follows a "--" in
// its word gets a middle dot: "lai5--khi3" gives ㄌㄞˊ ·ㄎㄧ˪.
std::string tl_numeric_to_tps(std::string_view text, bool or_maps_to_er) {
  std::vector<std::string> out;
  std::size_t start = 0;
  const auto add_word = [&](std::string_view word) {
    std::size_t piece_no = 0;
    std::size_t from = 0;
    while (true) {
      const std::size_t join = word.find("--", from);
      const std::string_view piece = word.substr(from, join == std::string_view::npos ? join : join - from);
      std::size_t s = 0;
      for (std::size_t i = 0; i <= piece.size(); ++i) {
        if (i < piece.size() && piece[i] != ' ' && piece[i] != '\t' && piece[i] != '-') continue;
        if (i > s) {
          const std::string_view syl = piece.substr(s, i - s);
          std::string converted = tps::to_zhuyin(syl, or_maps_to_er);
          // Tone 1 ends in a space, which would otherwise double the separator added when joining.
          trim_end_white_space(converted);
          bool has_letter = false;
          for (char32_t c : unicode::decode(syl)) has_letter = has_letter || unicode::is_ascii_letter(c) ||
                                                              unicode::is_alphabetic(c);
          // A leading "--" makes the first piece empty, so the syllable after it already counts as
          // a later piece and gets the dot.
          if (piece_no != 0 && has_letter) converted = "\u00B7" + converted;
          out.push_back(std::move(converted));
        }
        s = i + 1;
      }
      if (join == std::string_view::npos) break;
      from = join + 2;
      ++piece_no;
    }
  };
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // Running one step past the end lets the last word be handled by the same branch as the
    // others.
    if (i == text.size() || text[i] == ' ' || text[i] == '\t') {
      if (i > start) add_word(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += out[i];
  }
  return joined;
}

}  // namespace palvo::phonetics::api
