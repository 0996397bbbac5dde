// The look-up's shortcuts (kept syllable conversions, the ASCII face, duplicate removal that renders only
// colliding Han forms, the bounded sort) against the plain computations they stand for, on random input.
#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <tuple>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ranking/candidate.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/reach.h"
#include "engine/ranking/reading_forms.h"
#include "engine/ranking/tests/dictionary_fixture.h"

namespace palvo::lexicon::continuous {
namespace {

// Deliberately uneven material: numbered tones, diacritics, capitals, phonetic symbols, syllables
// with no tone, an empty one, and "a1b2" with a digit in the middle.
const std::vector<std::string> kSyllables = {
    "tsa1", "bo5",  "Tsiann5", "tai5", "uan5", "kok4", "hak8",  "ng5",   "m7",   "sionn1", "tsit8", "e5",
    "oo2",  "tso3", "ah4",     "ui9",  "kam2", "Tâi",  "uân",   "tsiánn", "kò",  "bô",     "x",     "ㄅㄚ",
    "o",    "ing1", "ionn7",   "hooh8", "ma",  "",     "a1b2",  "gua2",  "li2",  "in1",    "tshi7", "peh4",
    "kor3", "or"};

// Joins zero to four syllables, so the reading may be empty. The empty separator glues two
// syllables together, and about one reading in eight starts with a separator.
std::string random_reading(std::mt19937& rng) {
  static const std::vector<std::string> separators = {"-", "-", "-", " ", "--", "\t", "- ", ""};
  std::string reading;
  const int n = static_cast<int>(rng() % 5);
  for (int i = 0; i < n; ++i) {
    if (i > 0 || rng() % 8 == 0) reading += separators[rng() % separators.size()];
    reading += kSyllables[rng() % kSyllables.size()];
  }
  return reading;
}

TEST(SyllableForms, AnswerTheWholeReadingConversions) {
  std::mt19937 rng(11);
  forms::SyllableForms kept;  // shared across readings, as within one look-up
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const std::string reading = random_reading(rng);
    const forms::Face notone = forms::tps_notone_collecting(reading);
    const forms::Face num = forms::tps_num_collecting(reading);
    const forms::Face kept_notone = kept.tps_notone_collecting(reading);
    const forms::Face kept_num = kept.tps_num_collecting(reading);
    EXPECT_EQ(kept_notone.text, notone.text) << reading;
    EXPECT_EQ(kept_notone.ends, notone.ends) << reading;
    EXPECT_EQ(kept_num.text, num.text) << reading;
    EXPECT_EQ(kept_num.ends, num.ends) << reading;
    // The same buffer is passed on every turn, so the call has to replace the previous text, not
    // append to it. Mode 2 is the phonetic-symbol face.
    kept.tps_notone_text(reading, text);
    EXPECT_EQ(text, forms::toneless_face(2, reading)) << reading;
  }
}

TEST(TonelessFace, AsciiShortcutEqualsTheNormalisedFace) {
  std::mt19937 rng(12);
  std::string face;
  for (int i = 0; i < 3000; ++i) {
    std::string reading;
    const int n = static_cast<int>(rng() % 14);
    // Bytes run from 1 to 127: plain ASCII including control characters, but no NUL.
    for (int c = 0; c < n; ++c) reading.push_back(static_cast<char>(1 + rng() % 127));
    if (i % 2) reading = random_reading(rng);  // also real readings, marks and symbols among them
    forms::toneless_face_into(0, reading, face);
    EXPECT_EQ(face, forms::toneless_face(0, reading)) << reading;
  }
}

// The phonetic-symbol pin as first written: every close converted from scratch, tones compared at the end.
bool reference_tps_admits(const TonePin::Tps& pin, std::string_view k, std::string_view reading) {
  const bool has_colon = k.find(':') != std::string_view::npos;
  std::string_view body = k;
  // A key shorter than "tps:" that has a colon, such as "tl:", names another namespace, and the
  // pin has no say over it. A key without a colon is taken whole as the body.
  if (k.size() < 4 && has_colon) return true;
  if (k.starts_with("tps:")) {
    body = k.substr(4);
  } else if (has_colon) {
    return true;
  }
  // Declared outside the branch because body becomes a view into it and is read until the end of
  // the function.
  std::string toneless;
  if (forms::has_tps_tone_mark(body)) {
    toneless = forms::strip_tps_tone_marks(body);
    body = toneless;
  }
  std::vector<std::string_view> pieces;
  for (std::size_t pos = 0;;) {
    const std::string_view s = forms::next_syllable(reading, pos);
    if (s.empty()) break;
    pieces.push_back(s);
  }
  std::size_t next = 0;
  std::string accumulated;
  std::vector<char> tones;
  // Closes are consumed in order, and `next` and `accumulated` carry over, so each close continues
  // from the syllable where the one before it ended.
  for (const TpsClose& close : pin.closes) {
    if (close.end == 0) return false;
    char tone = 0;
    // Takes at least one syllable per close and goes on until the face is as long as the close.
    // For "tsiann5-bo5" and a close at 9, the first syllable gives ㄐㄧㆩ, three symbols of three
    // bytes, and the loop stops there.
    do {
      if (next == pieces.size()) return false;
      const std::string numeric = forms::to_tone_number(pieces[next++]);
      // A syllable without a final tone digit cannot be compared with a typed tone, so the reading
      // is refused.
      if (numeric.empty() || numeric.back() < '0' || numeric.back() > '9') return false;
      tone = numeric.back();
      accumulated += forms::tps_notone_from_numeric_token(numeric);
    } while (accumulated.size() < close.end);
    // A close must fall exactly on a syllable end. If the face has run past it, the typed boundary
    // lies inside a syllable. The size and character checks come first so that the cut below is
    // valid.
    if (close.end > body.size() || !forms::is_char_boundary(body, close.end) || accumulated.size() != close.end) {
      return false;
    }
    const std::string_view typed = body.substr(0, close.end);
    if (accumulated != typed) {
      // The typed text may also use the variant spelling of the face, but the whole prefix has to
      // match that variant.
      const auto variant = forms::tps_notone_or_variant(accumulated);
      if (!variant || *variant != typed) return false;
    }
    // When a close covers several syllables, the tone kept is that of the last one.
    tones.push_back(tone);
  }
  // A marked close wants its exact digit and an unmarked one accepts tones 1 and 4; any other kind
  // of close leaves the tone free. Tones and closes share an index because the loop above pushed
  // one tone per close.
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const TpsClose& close = pin.closes[i];
    if (close.tone == TpsClose::Tone::Digit && tones[i] != close.digit) return false;
    if (close.tone == TpsClose::Tone::Unmarked && tones[i] != '1' && tones[i] != '4') return false;
  }
  return true;
}

TEST(TonePinShortcut, PhoneticSymbolPinAnswersAsFirstWritten) {
  std::mt19937 rng(13);
  forms::SyllableForms kept;
  int admitted = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string reading = random_reading(rng);
    // Mostly keys read off a reading, so that closes land on its syllable ends and many readings pass.
    const std::string source = rng() % 4 ? reading : random_reading(rng);
    const forms::Face face = forms::tps_notone_collecting(source);
    TonePin::Tps pin;
    // A third of the keys keep their tone marks, which sends them through the stripping step. The
    // closes still use the ends of the toneless face, the form the body has after stripping.
    pin.key = "tps:" + (rng() % 3 ? face.text : forms::tps_num_collecting(source).text);
    for (const std::uint32_t end : face.ends) {
      // One close in ten is moved a byte past the syllable end, which exercises the refusals for
      // misplaced closes.
      const std::uint32_t at = rng() % 10 == 0 ? end + 1 : end;
      switch (rng() % 3) {
        case 0: pin.closes.push_back(TpsClose::any(at)); break;
        case 1: pin.closes.push_back(TpsClose::unmarked(at)); break;
        default: pin.closes.push_back(TpsClose::marked(at, "1234578"[rng() % 7])); break;
      }
    }
    const TonePin tone_pin{pin};
    // Without a key the pin must fall back on its own, so the reference is given pin.key in that
    // case.
    const std::optional<std::string_view> key =
        rng() % 5 == 0 ? std::nullopt : std::optional<std::string_view>(pin.key);
    const bool expected = reference_tps_admits(pin, key.value_or(pin.key), reading);
    EXPECT_EQ(tone_pin.admits(key, reading, kept), expected) << pin.key << " / " << reading;
    EXPECT_EQ(tone_pin.admits(key, reading), expected) << pin.key << " / " << reading;
    admitted += expected;
  }
  EXPECT_GT(admitted, 200);  // the table exercises admissions, not only refusals
}

TEST(TonelessMatchShortcut, KeptConversionsAnswerAlike) {
  std::mt19937 rng(14);
  forms::SyllableForms kept;
  for (int i = 0; i < 3000; ++i) {
    const std::string reading = random_reading(rng);
    // Two times in three the key comes from the reading itself, which gives matches as well as
    // mismatches.
    const std::string other = rng() % 3 ? reading : random_reading(rng);
    const std::string keys[] = {"tps:" + forms::tps_notone_collecting(other).text,
                                "tps:" + forms::tps_num_collecting(other).text, "tl:" + forms::toneless_face(0, other),
                                "tl:" + forms::toneless_face(0, other).substr(0, 2)};
    for (const std::string& key : keys) {
      EXPECT_EQ(toneless_match::matches_continuous_toneless_key(key, reading, kept),
                toneless_match::matches_continuous_toneless_key(key, reading))
          << key << " / " << reading;
      // The namespace keeps its colon and the body starts after it; both are views into `key`,
      // which outlives them.
      const std::string_view body = std::string_view(key).substr(key.find(':') + 1);
      const std::string_view name_space = std::string_view(key).substr(0, key.find(':') + 1);
      EXPECT_EQ(reach::SyllableReach::syllable_ends(name_space, body, reading, kept),
                reach::SyllableReach::syllable_ends(name_space, body, reading))
          << key << " / " << reading;
    }
  }
}

TEST(ReachShortcut, ScratchFaceAnswersAsSyllableEnds) {
  std::mt19937 rng(15);
  forms::SyllableForms kept;
  forms::Face scratch;  // shared across readings, as within one look-up
  int stopped = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string reading = random_reading(rng);
    const std::string other = rng() % 3 ? reading : random_reading(rng);
    const std::string notone = forms::tps_notone_collecting(other).text;
    const std::string toned = forms::tps_num_collecting(other).text;
    // ㄛ for the face's ㄜ: everywhere (the variant syllable_ends also accepts), and only the first or the last
    // (which it does not, when the face has two).
    const std::string all_o = forms::tps_notone_or_variant(notone).value_or(notone);
    std::string first_o = notone;
    std::string last_o = notone;
    // Both symbols take three bytes in UTF-8, so the replacement leaves the length and the
    // syllable ends of the face unchanged.
    if (const std::size_t er = first_o.find("ㄜ"); er != std::string::npos) first_o.replace(er, 3, "ㄛ");
    if (const std::size_t er = last_o.rfind("ㄜ"); er != std::string::npos) last_o.replace(er, 3, "ㄛ");
    // Besides whole faces there are cut ones. In a body made of phonetic symbols, 7 or 8 bytes end
    // inside the third symbol, so partial characters are covered too.
    const std::string keys[] = {"tl:" + forms::toneless_face(0, other), "tl:" + forms::num_face(other, false).text,
                                "tl:" + forms::toneless_face(0, other).substr(0, 3), "poj:" + forms::toneless_face(1, other),
                                "tps:" + notone, "tps:" + notone.substr(0, 7), "tps:" + toned,
                                "tps:" + toned.substr(0, 8), "tps:" + all_o, "tps:" + first_o, "tps:" + last_o};
    for (const std::string& key : keys) {
      const std::string_view body = std::string_view(key).substr(key.find(':') + 1);
      const std::string_view name_space = std::string_view(key).substr(0, key.find(':') + 1);
      const auto reach = reach::SyllableReach::syllable_ends(name_space, body, reading);
      // Goes one past the body, so that a typed length beyond the key is asked as well.
      for (std::size_t typed = 0; typed <= body.size() + 1; ++typed) {
        // True when the second-to-last syllable already ends at or after the typed length. For
        // ends 6 and 8 ("tsiann", "bo"), 6 typed bytes stop before the last syllable and 7 reach
        // into it. A body that does not fit, or a reading with fewer than two ends, gives false.
        const bool expected = reach && reach->ends.size() >= 2 && reach->ends[reach->ends.size() - 2] >= typed;
        EXPECT_EQ(reach::SyllableReach::stops_before_last_syllable(name_space, body, reading, typed, kept, scratch),
                  expected)
            << key << " / " << reading << " / " << typed;
        stopped += expected;
      }
    }
  }
  EXPECT_GT(stopped, 1000);  // the table exercises refusals, not only readings the body reaches into
}

// Duplicate removal as first written: every Han form rendered and keyed.
void reference_dedupe(std::vector<RawCandidate>& list, bool khinsiann) {
  // Maps reading, rendered Han form and span to the best priority so far and the index of the
  // candidate that has it. A missing Han form and an empty one are different keys.
  std::map<std::tuple<std::string, std::optional<std::string>, Span>, std::pair<std::uint8_t, std::size_t>> kept;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const RawCandidate& c = list[i];
    const std::uint8_t priority = ranking::sort_key::source_priority(c.is_custom, c.sources);
    std::optional<std::string> hanji;
    // Rendering depends on the canonical reading, so the same Han form can give two keys under two
    // canonical readings.
    if (c.hanji) hanji = forms::render_hanji_khinsiann(*c.hanji, c.canonical_tl, khinsiann);
    auto [at, inserted] = kept.try_emplace({c.roman, hanji, c.span}, priority, i);
    // A lower number is the better source. The strict comparison leaves the earlier candidate in
    // place on a tie.
    if (!inserted && priority < at->second.first) at->second = {priority, i};
  }
  // Marks the winners first and then copies in input order, because the map is ordered by key and
  // would otherwise reorder the list.
  std::vector<bool> keep(list.size(), false);
  for (const auto& [key, chosen] : kept) keep[chosen.second] = true;
  std::vector<RawCandidate> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (keep[i]) out.push_back(list[i]);
  }
  list = std::move(out);
}

// Draws from small pools so that readings, Han forms, spans and costs often collide. Two of the
// readings differ only in "-" against "--", which matters when neutral-tone joins are rendered.
std::vector<RawCandidate> random_candidates(std::mt19937& rng, std::size_t n) {
  static const std::vector<std::string> romans = {"tsa1-bo5", "tsa1--bo5", "tai5-uan5", "hak8", "a--sí", "ang1"};
  static const std::vector<std::string> hans = {"查某", "臺灣", "學", "阿", ""};
  std::vector<RawCandidate> list(n);
  for (RawCandidate& c : list) {
    c.roman = romans[rng() % romans.size()];
    // About one candidate in four draws its canonical reading separately, so candidates with equal
    // roman may still render their Han forms differently.
    c.canonical_tl = rng() % 4 ? c.roman : romans[rng() % romans.size()];
    if (rng() % 4) c.hanji = hans[rng() % hans.size()];
    c.text = c.hanji.value_or(c.roman);
    c.span = {0, static_cast<std::uint32_t>(3 + rng() % 2)};
    c.sources = static_cast<std::uint16_t>(1u << (rng() % 9));
    c.is_custom = rng() % 10 == 0;
    c.cost = static_cast<std::uint16_t>(rng() % 4);
    c.frequency = static_cast<std::uint32_t>(rng() % 3);
    c.weighted_frequency = static_cast<float>(c.frequency);
    c.user_score = rng() % 5 == 0 ? 0.5 : 0.0;
    c.match_kind = static_cast<std::uint8_t>(rng() % 3);
    // Drawn from the full 32 bits, so candidates alike in all other fields can still be told apart
    // when lists are compared.
    c.record_id = static_cast<std::uint32_t>(rng());
  }
  return list;
}

TEST(DedupeShortcut, RemovesWhatRenderingEveryHanFormRemoves) {
  std::mt19937 rng(15);
  for (int round = 0; round < 600; ++round) {
    std::vector<RawCandidate> list = random_candidates(rng, rng() % 40);
    std::vector<RawCandidate> expected = list;
    const bool khinsiann = round % 2;
    reference_dedupe(expected, khinsiann);
    // Keys by the typed reading, as the reference does. The explicit return type makes the result
    // a view of the candidate's own string instead of a copy.
    candidate::dedupe_by_reading(list, khinsiann, [](const RawCandidate& c) -> std::string_view { return c.roman; });
    EXPECT_EQ(list, expected) << "round " << round;
  }
}

TEST(BoundedSort, FirstCandidatesOfTheFullOrder) {
  std::mt19937 rng(16);
  const auto facts = [](const RawCandidate& c) { return c.rank_facts(); };
  for (int round = 0; round < 300; ++round) {
    const std::vector<RawCandidate> list = random_candidates(rng, rng() % 120);
    // Limits of 0 and limits longer than the list both occur.
    const std::size_t limit = rng() % 50;
    std::vector<RawCandidate> full = ranking::sort_key::sort_by_candidate_key(list, 4, facts);
    // Cuts only a longer list, since resize would pad a shorter one with default candidates.
    if (full.size() > limit) full.resize(limit);
    // Costs, frequencies and scores take few values, so ties are common; the bounded sort must
    // settle them just as the full sort does.
    EXPECT_EQ(ranking::sort_key::sort_by_candidate_key(list, 4, facts, limit), full) << "round " << round;
  }
}

// The capped fetch is the unbounded fetch cut to 30, over a dictionary where many records tie on cost.
// The kept readings of custom entries (and their canonical readings in each mode) answer as rewriting each
// reading afresh, also once the keeper was filled by other look-ups and emptied at its bound.
TEST(CustomReadings, KeptAcrossLookUpsAnswerAsRewrittenAfresh) {
  std::mt19937 rng(18);
  static const std::vector<std::string> symbols = {"ㄅㄚ", "ㄍㄚˋ", "ㄊㄞˊ", "ㄅㄛ", "ㄐㄧㄚ̇", "ㄏㆤ"};
  const auto random_roman = [&] {
    std::string roman = random_reading(rng);
    if (rng() % 4 == 0) roman = symbols[rng() % symbols.size()] + (rng() % 2 ? symbols[rng() % symbols.size()] : "");
    // The cast matters: the first byte of a marked letter or symbol may be negative as a char, and
    // toupper is undefined for such values.
    if (rng() % 5 == 0 && !roman.empty()) roman[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(roman[0])));
    if (rng() % 6 == 0) roman = "Pe̍h-uē-jī" + roman;
    return roman;
  };
  // The uncached computation to compare with: symbols are converted to TL, other spellings are
  // rewritten, and the result is lower-cased.
  const auto plain = [](const std::string& roman) {
    return forms::to_lower(forms::is_zhuyin(roman) ? forms::from_zhuyin(roman)
                                                   : forms::rewrite_display(roman, false, false, false));
  };
  forms::CustomReadings kept;
  // Three times as many rounds as the keeper holds, so its bound comes into play; the size is
  // checked on every turn, not just at the end.
  for (int i = 0; i < 3 * static_cast<int>(forms::CustomReadings::kKept); ++i) {
    const std::string roman = random_roman();
    EXPECT_EQ(kept.of(roman), plain(roman)) << roman;
    const auto mode = static_cast<std::uint8_t>(rng() % 4);
    // Readings and canonical forms come from the same keeper, and the mode changes with each draw,
    // so an answer kept for one mode must not be given for another.
    EXPECT_EQ(kept.canonical(roman, mode), forms::canonical_tl_form(roman, mode)) << roman << " mode " << int(mode);
    ASSERT_LE(kept.size(), forms::CustomReadings::kKept);
  }

  // Whole look-ups: one context lent the kept readings against a fresh context per key, in every family.
  static const std::vector<std::string> keys = {"tl:tsa", "tl:t", "tl:tsa1b", "tl:bo", "tl:ka", "poj:chia",
                                                "poj:t", "tps:ㄅㄚ", "tps:ㄍ", "tps:ㄊㄞ", "tps:ㄅ", "tl:pe"};
  // Lives through all the rounds and carries readings over from earlier entry lists, while the
  // context it is compared with has none lent to it.
  forms::CustomReadings lent;
  std::size_t taken = 0;
  std::size_t went_past = 0;
  for (int round = 0; round < 1000; ++round) {
    std::vector<CustomEntry> custom;
    const int n = 1 + static_cast<int>(rng() % 20);
    for (int k = 0; k < n; ++k) {
      custom.push_back({rng() % 3 ? std::optional<std::string>("甲") : std::nullopt, random_roman()});
    }
    const std::vector<LearnedEntry> learned = {{"戊", "tsa1-kok4"}};
    std::string key = keys[rng() % keys.size()];
    // Half the keys spell the beginning of an entry's face, cut anywhere: into its first, a middle or its last
    // syllable, or past it.
    if (rng() % 2) {
      const std::string reading = plain(custom[rng() % custom.size()].roman);
      if (rng() % 2) {
        const std::string face = forms::tps_notone_collecting(reading).text;
        // Cuts in steps of three bytes, the size of one symbol. A face of 9 bytes gives cuts from
        // 0 to 12, and substr turns the last into the whole face.
        key = "tps:" + face.substr(0, 3 * (rng() % (face.size() / 3 + 2)));
      } else {
        const std::string face = forms::toneless_face(0, reading);
        key = "tl:" + face.substr(0, rng() % (face.size() + 2));
      }
    }
    const std::uint8_t mode = key.starts_with("tps:") ? 2 : key.starts_with("poj:") ? 1 : 0;
    const std::uint8_t kind = rng() % 2 ? ranking::sort_key::kMatchPartial : ranking::sort_key::kMatchExact;
    // The two contexts differ in nothing but the lent keeper, so a difference in the lists can
    // come only from it.
    const auto make = [&](forms::CustomReadings* readings) {
      ContinuousFetchCtx ctx;
      ctx.custom = custom;
      ctx.learned = learned;
      ctx.input_mode = mode;
      ctx.now_ms = 1'700'000'000'000;
      ctx.lent_custom_readings = readings;
      return ctx;
    };
    const ContinuousFetchCtx fresh = make(nullptr);
    const ContinuousFetchCtx reused = make(&lent);
    const auto listed = candidate::user_entries_for_key(reused, 9, key, kind);
    EXPECT_EQ(listed, candidate::user_entries_for_key(fresh, 9, key, kind)) << key;

    // The entries taken, reckoned from the whole syllable ends of their readings: those the body reaches the last
    // syllable of, or reaches into at all for a partial match.
    const std::string_view name_space = std::string_view(key).substr(0, key.find(':') + 1);
    const std::string_view body = std::string_view(key).substr(key.find(':') + 1);
    std::size_t expected = 0;
    for (const CustomEntry& entry : custom) {
      // No result means the body does not fit the reading, so the entry is not expected in the
      // list.
      const auto reach = reach::SyllableReach::syllable_ends(name_space, body, plain(entry.roman));
      if (!reach) continue;
      const auto& ends = reach->ends;
      const bool partial_ok = kind != ranking::sort_key::kMatchExact;
      const bool past_last = ends.size() >= 2 && ends[ends.size() - 2] >= body.size();
      // Take "tsa1-bo5" with ends 3 and 5. The body "tsa" stops at 3 and is refused for both
      // kinds; "tsab" is inside the last syllable and is taken only as a partial match; "tsabo"
      // ends at 5 and is taken for both.
      const bool takes = ends.empty() ? partial_ok : ends.back() == body.size() || (!past_last && partial_ok);
      expected += takes;
      went_past += past_last;
    }
    // Counts custom candidates alone, because the list also holds the learned entry, which the
    // reckoning above leaves out.
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count_if(listed, &RawCandidate::is_custom)), expected) << key;
    taken += expected;
  }
  EXPECT_GT(taken, 100);
  // Counted whatever the match kind, this shows that the case of a body stopping before the last
  // syllable really occurs.
  EXPECT_GT(went_past, 100);
}

TEST(BoundedFetch, EqualsTheUnboundedFetchCut) {
  std::mt19937 rng(17);
  std::vector<ranking::testing::FixtureWord> words;
  for (int i = 0; i < 900; ++i) {
    ranking::testing::FixtureWord w;
    static const std::vector<std::string> finals = {"", "i", "u", "m", "n", "ng", "nn", "p", "t", "k", "h"};
    const std::string tone = std::to_string(1 + rng() % 8);
    // Half the words are single syllables beginning with "tsa", the rest have a second syllable in
    // "b", so "tl:tsab" reaches the last syllable of the latter.
    w.roman = rng() % 2 ? "tsa" + finals[rng() % finals.size()] + tone : "tsa" + tone + "-b" + "aoiu"[rng() % 4] + "5";
    w.hanji = std::string(rng() % 2 ? "甲" : "乙") + (rng() % 2 ? "丙" : "");
    // Three possible costs over 900 words make long runs of ties, and the cut at the cap is then
    // likely to fall inside one.
    w.cost = static_cast<std::uint16_t>(4000 + rng() % 3);
    w.frequency = static_cast<std::uint32_t>(rng() % 4);
    w.sources = static_cast<std::uint16_t>(1u << (rng() % 9));
    words.push_back(std::move(w));
  }
  const ranking::testing::DictionaryFixture dictionary(words);
  const std::vector<CustomEntry> custom = {{std::string("丁"), "tsa1-bo5"}, {std::nullopt, "tsa2"}};
  const std::vector<LearnedEntry> learned = {{"戊", "tsa1-kok4"}};
  ContinuousFetchCtx ctx;
  ctx.index = &dictionary.index();
  ctx.reader = &dictionary.reader();
  ctx.now_ms = 1'700'000'000'000;
  ctx.custom = custom;
  ctx.learned = learned;
  for (const std::string key : {"tl:tsa", "tl:tsab", "tl:ts", "tl:t"}) {
    // Drops the three bytes of "tl:", leaving the typed length: 4 for "tl:tsab".
    const auto end = static_cast<std::uint32_t>(key.size() - 3);
    auto all = partial_prefix::fetch_partial_prefix_candidates_unbounded(key, {0, end}, end, ctx);
    // The unbounded list has to be longer than the cap; otherwise nothing is cut and the
    // comparison below would prove little.
    ASSERT_GT(all.size(), partial_prefix::kPartialPrefixCap) << key;
    all.resize(partial_prefix::kPartialPrefixCap);
    EXPECT_EQ(partial_prefix::fetch_partial_prefix_candidates(key, {0, end}, end, ctx), all) << key;
  }
}

}  // namespace
}  // namespace palvo::lexicon::continuous
