/*
 * Holds the constant spelling data of TL syllables and the lookups over it. Membership tests go
 * through hash sets built from the arrays on first use, while tones are mapped by switches between
 * digits and combining marks in both directions. The rewrite rules are handed out as an ordered
 * array, and applying them in that order is left to the caller.
 */
#include "engine/phonetics/tables.h"

#include <unordered_set>

namespace palvo::phonetics::tables {
namespace {

// The empty entry stands for a syllable without an initial; without it "ang" or "ai" could not be
// split.
constexpr std::array<std::string_view, 18> kInitials = {
    "p", "ph", "m", "b", "t", "th", "n", "l", "k", "kh", "ng", "g", "ts", "tsh", "s", "j", "h", ""};

// The size is also written in the header's return type, so both change together. A size larger
// than the list would add empty entries, and the empty string would then pass as a final.
constexpr std::array<std::string_view, 124> kFinals = {
    "a",     "ah",    "ap",     "at",    "ak",    "ann",   "annh",   "am",    "an",    "ang",   "e",
    "eh",    "enn",   "ennh",   "i",     "ih",    "ip",    "it",     "ik",    "inn",   "innh",  "im",
    "in",    "ing",   "o",      "oh",    "oo",    "ooh",   "op",     "ok",    "om",    "ong",   "onn",
    "onnh",  "u",     "uh",     "ut",    "un",    "ai",    "aih",    "ainn",  "ainnh", "au",    "auh",
    "aunn",  "aunnh", "ia",     "iah",   "iap",   "iat",   "iak",    "iam",   "ian",   "iang",  "iann",
    "iannh", "io",    "ioh",    "iok",   "iong",  "ionn",  "iu",     "iuh",   "iut",   "iunn",  "iunnh",
    "ua",    "uah",   "uat",    "uak",   "uan",   "uann",  "uannh",  "ue",    "ueh",   "uenn",  "uennh",
    "ui",    "uih",   "uinn",   "uinnh", "iau",   "iauh",  "iaunn",  "iaunnh", "uai",  "uaih",  "uainn",
    "uainnh", "m",    "mh",     "ng",    "ngh",   "ioo",   "iooh",   "iai",   "iaih",  "er",    "erh",
    "erk",   "erm",   "ere",    "ereh",  "eng",   "ir",    "irh",    "irp",   "irt",   "irk",   "irm",
    "irn",   "irng",  "iri",    "irinn", "ie",    "or",    "orh",    "ior",   "iorh",  "uang",  "oi",
    "oih",   "ee",    "eeh"};

// Order matters where one rule feeds another: "o͘ⁿ" becomes "ooⁿ", then "oonn", and the last rule
// folds it to "onn". "ch" also covers the aspirated "chh", which turns into "tsh".
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kPojToTl = {{
    {"ch", "ts"},
    {"ou", "oo"},
    {"o\u0358", "oo"},
    {"\u207F", "nn"},
    {"\u1D3A", "nn"},
    {"oa", "ua"},
    {"oe", "ue"},
    {"eng", "ing"},
    {"ek", "ik"},
    {"oonn", "onn"},
}};

}  // namespace

const std::array<std::string_view, 18>& tl_initials() { return kInitials; }
const std::array<std::string_view, 124>& tl_finals() { return kFinals; }

bool is_tl_initial(std::string_view s) {
  // Built once, on the first call, with initialisation that the language makes thread-safe. The
  // views stay valid because they point at string literals.
  static const std::unordered_set<std::string_view> set(kInitials.begin(), kInitials.end());
  return set.contains(s);
}

bool is_tl_final(std::string_view s) {
  static const std::unordered_set<std::string_view> set(kFinals.begin(), kFinals.end());
  return set.contains(s);
}

// The text must be exactly one character, so "" and "22" have no mark.
std::string_view poj_tone_mark(std::string_view tone) {
  if (tone.size() != 1) return "";
  switch (tone[0]) {
    case '2': return "\u0301";
    case '3': return "\u0300";
    case '5': return "\u0302";
    case '6': return "\u030C";
    case '7': return "\u0304";
    case '8': return "\u030D";
    case '9': return "\u0306";
    default: return "";
  }
}

// TL and POJ differ in tone 9 alone: "a9" is written with U+030B in TL and with U+0306 in POJ.
std::string_view tl_tone_mark(std::string_view tone) {
  if (tone == "9") return "\u030B";
  return poj_tone_mark(tone);
}

// Both marks of tone 9 are read as "9", so a marked text can be read without knowing its
// romanisation.
std::string_view tone_of_combining(char32_t mark) {
  switch (mark) {
    case 0x0301: return "2";
    case 0x0300: return "3";
    case 0x0302: return "5";
    case 0x030C: return "6";
    case 0x0304: return "7";
    case 0x030D: return "8";
    case 0x0306:
    case 0x030B: return "9";
    default: return "";
  }
}

std::string_view poj_initial_from_tl(std::string_view initial) {
  if (initial == "ts") return "ch";
  if (initial == "tsh") return "chh";
  return initial;
}

const std::array<std::pair<std::string_view, std::string_view>, 10>& poj_to_tl_rules() { return kPojToTl; }

}  // namespace palvo::phonetics::tables
