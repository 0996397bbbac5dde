// The partial-prefix fetch against a plain rendering of the same rules: every pair read, every test made on
// the whole reading, the index asked band by band. Both must answer the same list for every key, pin, filter.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/common/unicode.h"
#include "engine/lexicon/candidate_fetch.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/reach.h"
#include "engine/ranking/reading_forms.h"
#include "engine/ranking/tests/dictionary_fixture.h"

namespace palvo::lexicon::continuous {
namespace {

using ranking::testing::DictionaryFixture;
using ranking::testing::FixtureWord;
using ranking::testing::word;

// Checks the partial-prefix fetch by computing each answer a second, slower way and comparing the
// whole lists. The reference helpers filter index pairs one reading at a time and hand the
// survivors to the merge step, while a generated word table supplies the dictionary they read. The
// fixture lends that dictionary to a fetch context, which the main test changes for each filter
// mask, pin and set of user entries before asking both sides. A second test compares the
// per-syllable forms, kept in one object, with conversions of the whole reading.
constexpr std::int64_t kFetchNow = 1'700'000'000'000;
// Passed as the limit when the reference must not cut its list.
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

// Decides whether a reading still begins with the typed body once tones are left out. A body that
// already carries a tone (an ASCII digit for poj: and tl:, a tone mark for tps:) passes at once,
// because this toneless comparison has nothing to say about it. Keys in other namespaces, or with
// none, pass too.
bool reference_toneless_prefix(std::string_view key, std::string_view roman) {
  if (key.starts_with("poj:")) {
    const std::string_view body = key.substr(4);
    return forms::has_ascii_digit(body) ||
           toneless_match::starts_with_face_or_nasal_oo_alias(forms::toneless_face(1, roman), body);
  }
  if (key.starts_with("tps:")) {
    const std::string_view body = key.substr(4);
    if (forms::has_tps_tone_mark(body)) return true;
    const std::string face = forms::tps_notone_collecting(roman).text;
    if (face.starts_with(body)) return true;
    // The face is tried as it stands first; the variant exists for some faces only, so an empty
    // optional counts as no match.
    const auto variant = forms::tps_notone_or_variant(face);
    return variant && variant->starts_with(body);
  }
  if (key.starts_with("tl:")) {
    const std::string_view body = key.substr(3);
    return forms::has_ascii_digit(body) ||
           toneless_match::starts_with_face_or_nasal_oo_alias(forms::toneless_face(0, roman), body);
  }
  return true;
}

// Gives the syllable ends of a reading in the same byte units as the typed body. An empty result
// means no reach is known, and the caller then keeps the reading.
std::optional<reach::SyllableReach> reference_reach(std::string_view name_space, std::string_view body,
                                                    std::string_view roman) {
  if (name_space == "tl:" || name_space == "poj:") {
    // The poj: face is built from the rewritten display form, so its ends fit poj: spelling and
    // not the spelling stored in the record.
    const forms::Face face = name_space == "tl:"
                                 ? forms::num_face(roman, false)
                                 : forms::num_face(forms::rewrite_display(roman, true, false, false), true);
    // The last argument is true when no digit was typed. The ends are then counted on the text
    // without its tone digits, since a toneless body has to be measured against toneless text.
    return reach::SyllableReach::covering(body, face.text, face.ends, !forms::has_ascii_digit(body));
  }
  return reach::SyllableReach::syllable_ends(name_space, body, roman);
}

// Builds the expected list: look up every pair, drop the ones a rule rejects, turn the rest into
// candidates, then merge, de-duplicate, sort and cut. The limit is applied only in that last call,
// so no pair is lost to it before all of them have been tested.
std::vector<RawCandidate> reference_fetch(std::string_view key, Span span, std::uint32_t target_end,
                                          const ContinuousFetchCtx& ctx, const transducer::Transducer& fst,
                                          std::size_t limit) {
  if (key.empty()) return {};
  const std::vector<LookupPair> pairs = key.size() >= 4 && key.starts_with("tps:")
                                            ? ctx.index->lookup_prefix_shortest_first_tps_readings(key)
                                            : prefix_index::internal::lookup_prefix_shortest_first_banded(fst, key);
  const std::size_t colon = key.find(':');
  // Empty when the key has none (a key's namespace ends with its colon).
  const std::string_view name_space = colon == std::string_view::npos ? std::string_view() : key.substr(0, colon + 1);
  // Bytes typed after the colon: "tl:tai5" has its colon at 2 and a size of 7, which leaves 4.
  const std::size_t typed_body = colon == std::string_view::npos ? 0 : key.size() - colon - 1;
  const RecordFilter filter{ctx.filter_mask};
  std::vector<RawCandidate> list;
  for (const LookupPair& pair : pairs) {
    auto record = ctx.reader->record(pair.id);
    if (!record || !filter.admits(*record)) continue;
    if (!reference_toneless_prefix(pair.key, record->roman)) continue;
    if (!ctx.pin.admits(pair.key, record->roman)) continue;
    if (!name_space.empty() && pair.key.starts_with(name_space)) {
      const auto reach =
          reference_reach(name_space, std::string_view(pair.key).substr(name_space.size()), record->roman);
      // Drops a reading when the typed body stops at or before the end of its last syllable but
      // one, so that the last syllable is untouched. With ends {3, 6}, a body of 3 bytes is
      // dropped and one of 4 is kept. Readings of one syllable have no such end and stay.
      if (reach && reach->ends.size() >= 2 && reach->ends[reach->ends.size() - 2] >= typed_body) continue;
    }
    // Worked out before the next statement moves the record away. Inside that call the order of
    // evaluating arguments is unspecified, so the record could already be empty.
    const std::uint16_t sources = filter.effective_sources(*record);
    list.push_back(candidate::record_to_candidate(std::move(*record), sources, span.first, span.second,
                                                  *ctx.frequencies, ctx.now_ms, *ctx.context_ranks,
                                                  ranking::sort_key::kMatchPartial));
  }
  return candidate::merge_custom_dedupe_sort(std::move(list), ctx, target_end, key, ranking::sort_key::kMatchPartial,
                                             limit);
}

// Tone marks over the first vowel, as combining marks; composed afterwards for most words.
std::string marked(std::string_view toneless, char tone) {
  // Indexed by the tone digit itself. Tones 1, 4 and 6 add no mark here, and slot 0 only keeps the
  // digits aligned.
  static constexpr std::string_view kMarks[] = {"", "", "\u0301", "\u0300", "", "\u0302", "", "\u0304", "\u030D"};
  const std::string_view mark = tone >= '1' && tone <= '8' ? kMarks[tone - '0'] : "";
  std::string out(toneless);
  // The vowels searched for are single bytes, so the position after one is always a character
  // boundary, even before a multi-byte mark goes in. Without a vowel the text comes back unmarked.
  const std::size_t vowel = out.find_first_of("aeiou");
  if (vowel != std::string::npos) out.insert(vowel + 1, mark);
  return out;
}

// Builds the table from fixed arithmetic with no randomness, so a failing key fails again on the
// next run.
std::vector<FixtureWord> words() {
  const std::vector<std::string> initials = {"",  "p", "ph", "b", "m",  "t",  "th",  "n", "l",
                                             "k", "kh", "g", "ng", "h", "ts", "tsh", "j", "s"};
  const std::vector<std::string> finals = {"a", "ai", "au", "ang", "ap", "ak", "ah", "e", "i", "ia", "iann", "io",
                                           "iong", "u", "ua", "uan", "ui", "oo", "onn", "ing", "ik", "inn"};
  std::vector<FixtureWord> out;
  std::uint32_t n = 0;
  // Wraps both indexes, so callers may pass any number. Syllables ending in p, t, k or h get tone
  // 8 for an odd i and 4 for an even one; the others cycle through 1, 2, 3, 5, 7, 7. For i = 5, f
  // = 0 this gives "ta" with tone 7.
  const auto syllable = [&](std::size_t i, std::size_t f) {
    const std::string& last = finals[f % finals.size()];
    const char end = last.back();
    const bool stop = end == 'p' || end == 't' || end == 'k' || end == 'h';
    const char tone = stop ? (i % 2 ? '8' : '4') : "123577"[(i + f) % 6];
    return std::pair{initials[i % initials.size()] + last, tone};
  };
  // Every initial with every final: single syllables, most with marks, some with digits or capitals.
  for (std::size_t i = 0; i < initials.size(); ++i) {
    for (std::size_t f = 0; f < finals.size(); ++f) {
      const auto [toneless, tone] = syllable(i, f);
      std::string roman;
      // One word in five gets a digit, one a combining mark left uncomposed, one composed
      // capitals, and the other two composed lower case.
      switch (n % 5) {
        case 0: roman = toneless + tone; break;
        case 1: roman = marked(toneless, tone); break;
        case 2: roman = unicode::to_upper(unicode::nfc(marked(toneless, tone))); break;
        default: roman = unicode::nfc(marked(toneless, tone));
      }
      // The product is reduced before 1000 is added, so the number stays within 1000 to 9999 and
      // fits 16 bits. The last argument sets a single bit, cycling through nine.
      out.push_back(word(roman, "字" + std::to_string(n), static_cast<std::uint16_t>(1000 + n * 37 % 9000),
                         static_cast<std::uint16_t>(1u << (n % 9))));
      ++n;
    }
  }
  // Words of two to four syllables joined by "-", a space or a tab, many of them beginning with t.
  for (std::size_t k = 0; k < 900; ++k) {
    const std::size_t count = 2 + k % 3;
    std::string roman;
    for (std::size_t s = 0; s < count; ++s) {
      // When k is a multiple of 3, all syllables of the word start with the same initial: t, th or
      // n. For k = 0 the two syllables are "ta" tone 7 and "tak" tone 8, which the next lines join
      // as "ta7 tak8".
      const auto [toneless, tone] = syllable(k % 3 == 0 ? 5 + (k / 3) % 3 : k * 7 + s, k * 3 + s * 5);
      // The tests run in order, so k = 143, a multiple of both 11 and 13, gets a space and not a
      // tab.
      if (s > 0) roman += k % 11 == 0 ? " " : k % 13 == 0 ? "\t" : k % 17 == 0 ? "--" : "-";
      roman += k % 4 == 0 ? toneless + tone : unicode::nfc(marked(toneless, tone));
    }
    out.push_back(word(roman, "詞" + std::to_string(k), static_cast<std::uint16_t>(500 + k * 53 % 12000),
                       static_cast<std::uint16_t>(1u << (k % 9))));
  }
  // Readings the per-syllable forms must not get wrong.
  for (const char* roman : {"Tâi-uân", "TÂI-UÂN-LÂNG", "tâi-pak tshia-thâu", "tsiⁿ", "chhiú", "o͘", "tsio̍k-ⁿ",
                            "ΣΑΣ-tâi", "ㄊㄞˊ", "tai5\ttâi", "tâi5", "Ta̍k-ke", "tsioonn7", "tsionn7"}) {
    // Appending the reading gives each of these rows its own Han form.
    out.push_back(word(roman, std::string("特") + roman, 3000, 0x0001));
  }
  out.push_back(word("tâi", "台", 2000, 0x1001));  // same reading and Han form as another record
  out.push_back(word("tâi", "台", 2100, 0x0001));
  return out;
}

// Owns the dictionary and a context that borrows its index and reader, so the dictionary must
// outlive the context; the member order sees to that. Frequencies and context ranks keep the
// context's defaults, which the reference dereferences.
class PartialPrefixReference : public ::testing::Test {
 protected:
  PartialPrefixReference() : dictionary_(words()) {
    ctx_.index = &dictionary_.index();
    ctx_.reader = &dictionary_.reader();
    ctx_.now_ms = kFetchNow;
  }

  DictionaryFixture dictionary_;
  ContinuousFetchCtx ctx_;
};

TEST_F(PartialPrefixReference, SameListsAsThePlainRendering) {
  std::vector<std::string> keys;
  for (const char* initial : {"p", "ph", "b", "m", "t", "th", "n", "l", "k", "kh", "g", "ng", "h", "ts", "tsh",
                              "j", "s", "a", "e", "i", "o", "u"}) {
    keys.push_back(std::string("tl:") + initial);
  }
  // Covers bodies with a tone digit, a trailing hyphen, a missing separator and non-ASCII letters,
  // then a key without a namespace and an empty one.
  for (const char* key : {"tl:ta", "tl:tai", "tl:tai5", "tl:tai5u", "tl:tai-u", "tl:tai-", "tl:taiu", "tl:tsioonn",
                          "tl:tsio", "tl:ng", "tl:σ", "tl:tak", "tl:tak8", "tl:x", "poj:chh", "poj:ch", "poj:t",
                          "poj:tai", "poj:o", "poj:chi", "poj:tai5", "tps:ㄅ", "tps:ㄆ", "tps:ㄊ", "tps:ㄐ", "tps:ㄗ",
                          "tps:ㄚ", "tps:ㄊㄞ", "tps:ㄊㄞˊ", "t", ""}) {
    keys.push_back(key);
  }
  // Failure messages print a pin as its index in this list, so a new pin is best added at the end.
  const std::vector<TonePin> pins = {
      TonePin{},
      TonePin{TonePin::Roman{"tai5", {}, {}, 0}},
      TonePin{TonePin::Roman{"t", {{0, true}}, {}, 0}},
      TonePin{TonePin::Roman{"tai", {}, {{0, 3}}, 1}},
      TonePin{TonePin::Tps{"tps:ㄊㄞ", {TpsClose::unmarked(6)}}},
  };
  const std::vector<CustomEntry> custom = {{"台", "tâi"}, {std::nullopt, "tai5-uan5"}, {"自訂", "ㄊㄞˊ"}};
  const std::vector<LearnedEntry> learned = {{"台灣", "tâi-uân"}, {"字3", "ta3"}};
  std::size_t found = 0;
  std::size_t capped = 0;
  for (const std::uint32_t mask : {0xFFFFFFFFu, 0x00000001u, 0x00000006u}) {
    for (std::size_t p = 0; p < pins.size(); ++p) {
      for (const bool with_user : {false, true}) {
        if (with_user && mask != 0xFFFFFFFFu) continue;  // the user's entries do not depend on the filter
        ctx_.filter_mask = mask;
        ctx_.pin = pins[p];
        // These are views of the local vectors above, which have to stay alive and unchanged while
        // the loops run.
        ctx_.custom = with_user ? std::span<const CustomEntry>(custom) : std::span<const CustomEntry>();
        ctx_.learned = with_user ? std::span<const LearnedEntry>(learned) : std::span<const LearnedEntry>();
        for (const std::string& key : keys) {
          // Without a colon, find returns npos and adding 1 wraps to 0, so the whole key counts as
          // body: "t" gives 1. For "tl:tai" it is 6 - 3 = 3.
          const auto body = static_cast<std::uint32_t>(key.size() - std::min(key.size(), key.find(':') + 1));
          const auto unbounded = partial_prefix::fetch_partial_prefix_candidates_unbounded(key, {0, body}, body, ctx_);
          ASSERT_EQ(unbounded, reference_fetch(key, {0, body}, body, ctx_, dictionary_.transducer(), kUnbounded))
              << key << " mask " << mask << " pin " << p << " user " << with_user;
          // The same request under the list cap, so a fetch that stops early must still return the
          // head of the full order.
          const auto cut = partial_prefix::fetch_partial_prefix_candidates(key, {0, body}, body, ctx_);
          ASSERT_EQ(cut, reference_fetch(key, {0, body}, body, ctx_, dictionary_.transducer(),
                                         partial_prefix::kPartialPrefixCap))
              << key << " mask " << mask << " pin " << p << " user " << with_user;
          found += unbounded.size();
          // Counts the runs in which the cap really removed something.
          if (unbounded.size() > cut.size()) ++capped;
        }
      }
    }
  }
  // The table reaches well past the index cap and the list cut.
  EXPECT_GE(dictionary_.index().lookup_prefix_shortest_first("tl:t").size(), prefix_index::kShortestFirstCap);
  // These two floors keep the test from passing on empty or short lists, where both sides would
  // agree without the filters or the cut being exercised.
  EXPECT_GT(found, 1000u);
  EXPECT_GT(capped, 10u);
}

// The per-syllable forms kept across a look-up equal the whole-reading conversions.
TEST(SyllableFormsPieces, EqualTheWholeReadingForms) {
  // One object serves every reading and both rounds, so a syllable such as "tâi" kept from one
  // reading is reused in later ones, where a wrongly kept piece would show.
  forms::SyllableForms kept;
  std::size_t plain_readings = 0;
  for (const std::string_view reading :
       {"Tâi-uân", "TÂI-UÂN-LÂNG", "tâi-pak tshia-thâu", "tsiⁿ", "chhiú", "o͘", "tsio̍k-ⁿ", "ΣΑΣ-tâi", "ΣΑΣ tâi",
        "ㄊㄞˊ", "tai5\ttâi", "tâi5", "Ta̍k-ke", "--ê", "tsiann5-ho2", "a-", " -tâi", "İ-tâi", "ǸG-á", "tâi\tuân-lâng",
        "ta\u0302i-u\u0302an", "\xC3-tâi", "5-tâi", "tâi5-5", "a\u0301\u0300-tâi", "TÂI-uân", "tâi\tuân"}) {
    for (int round = 0; round < 2; ++round) {  // the second round reads the kept pieces
      std::string face;
      kept.tl_toneless_face(reading, face);
      EXPECT_EQ(face, forms::toneless_face(0, reading)) << reading;
      const forms::Face numeric = kept.tl_num_face(reading);
      const forms::Face whole = forms::num_face(reading, false);
      EXPECT_EQ(numeric.text, whole.text) << reading;
      EXPECT_EQ(numeric.ends, whole.ends) << reading;
      // The buffer still holds the tl face here, so the call has to replace its content and not
      // append to it.
      kept.poj_toneless_face(reading, face);
      EXPECT_EQ(face, forms::toneless_face(1, reading)) << reading;
      const forms::Face poj = kept.poj_num_face(reading);
      const forms::Face poj_whole = forms::num_face(forms::rewrite_display(reading, true, false, false), true);
      EXPECT_EQ(poj.text, poj_whole.text) << reading;
      EXPECT_EQ(poj.ends, poj_whole.ends) << reading;
    }
    forms::Face plain;
    // The plain form is offered for some readings only. When the call returns false there is
    // nothing to compare, and the reading is not counted.
    if (forms::plain_toneless_num_face(reading, plain)) {
      ++plain_readings;
      const forms::Face whole = forms::num_face(reading, false);
      std::string digitless;
      for (const char c : whole.text) {
        // Comparing bytes is enough: in UTF-8 no byte of a multi-byte character falls in the range
        // of the ASCII digits.
        if (c < '0' || c > '9') digitless.push_back(c);
      }
      EXPECT_EQ(plain.text, digitless) << reading;
      // Every text begins with an empty body, so this call serves only to get the ends as counted
      // without digits.
      const auto cover = reach::SyllableReach::covering("", whole.text, whole.ends, true);
      ASSERT_TRUE(cover.has_value()) << reading;
      EXPECT_EQ(plain.ends, cover->ends) << reading;
    }
  }
  // Fails if the plain form starts declining most readings, which would otherwise skip the checks
  // above in silence.
  EXPECT_GE(plain_readings, 10u);
}

}  // namespace
}  // namespace palvo::lexicon::continuous
