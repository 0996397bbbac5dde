/*
 * Turns lexicon entries and corpus counts into scored records, record pairs and a table of next
 * words. merge_entries folds duplicates together and in_record_order settles the order; from then
 * on a record is known by its index, so compile_dictionary needs its input in final order.
 * character_readings, pair_phrases and phrase_words gather counts that can serve twice: as new
 * records, through character_entries and phrase_entries, and as priors on the costs.
 * compile_associations needs the compiled dictionary, since it takes its entries and indices from
 * there.
 */
#include "tools/dict-build/dictionary_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/common/unicode.h"
#include "engine/phonetics/char_class.h"
#include "engine/phonetics/khinsiann.h"
#include "tools/dict-build/canonical_entry.h"

namespace palvo::dict_build {
namespace {

// Adds in 64 bits and stops at UINT32_MAX instead of wrapping, which would turn a very frequent
// word into a rare one. With `a` at 0 it is a plain clamp to 32 bits.
std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
  const std::uint64_t sum = static_cast<std::uint64_t>(a) + b;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
}

// The dictionaries proper: every source bit but dev (records derived from the corpus and from longer words).
constexpr std::uint16_t kListingSources = 0x0FFF & ~source_bit(SourceCode::dev);

bool is_han_or_kana(char32_t c) { return phonetics::hanji::is_han_char(c) || (c >= 0x3040 && c <= 0x30FF); }

// Smoothed cost -1000 ln((count + alpha) / z), rounded. With count 0, alpha 0.5 and z 1000 it is
// -1000 ln 0.0005, so 7601. The negated test also sends NaN to 0, and the upper bound comes before
// the cast because converting a double that does not fit is undefined.
std::uint16_t unigram_cost(double count, double alpha, double z) {
  const double cost = std::nearbyint(-1000.0 * std::log((count + alpha) / z));
  if (!(cost > 0)) return 0;
  return cost >= 65535.0 ? 65535 : static_cast<std::uint16_t>(cost);
}

using WordIdentity = std::pair<std::string, std::optional<std::string>>;

// Record index of every corpus word that is a dictionary word.
std::vector<std::optional<std::uint32_t>> records_of_words(const std::vector<LexiconEntry>& records,
                                                           const CorpusCounts& corpus) {
  std::map<WordIdentity, std::uint32_t> by_identity;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    // The first record with an identity keeps it: two readings that differ only in space or hyphen
    // share one key, and the corpus count then goes to the lower index.
    by_identity.try_emplace(WordIdentity{match_reading(records[i].roman), records[i].han}, i);
  }
  std::vector<std::optional<std::uint32_t>> out(corpus.words.size());
  for (std::size_t w = 0; w < corpus.words.size(); ++w) {
    const auto& word = corpus.words[w];
    if (auto it = by_identity.find(WordIdentity{match_reading(word.roman), word.han}); it != by_identity.end()) {
      out[w] = it->second;
    }
  }
  return out;
}

// The syllables of a reading cut at single hyphens and spaces; nothing when it has a neutral-tone join.
std::optional<std::vector<std::string_view>> plain_syllables(std::string_view roman) {
  // The loop below skips empty pieces, so it would read "--" as a single cut and lose the neutral
  // mark.
  if (roman.find("--") != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> out;
  while (!roman.empty()) {
    const auto cut = std::min(roman.find_first_of(" -"), roman.size());
    if (cut > 0) out.push_back(roman.substr(0, cut));
    roman.remove_prefix(std::min(cut + 1, roman.size()));
  }
  return out;
}

// Adds the character readings of one word when its characters and syllables pair one to one.
void add_character_readings(std::string_view roman, const std::optional<std::string>& han, std::uint64_t weight,
                            CharacterReadings& out) {
  if (!han || weight == 0) return;
  const auto syllables = plain_syllables(roman);
  if (!syllables || syllables->size() < 2) return;
  const auto chars = unicode::char_spans(*han);
  if (chars.size() != syllables->size()) return;
  for (const auto& c : chars) {
    if (!phonetics::hanji::is_han_char(c.c)) return;
  }
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // 報導 pò-tō with a weight of 12 adds 12 to (報, pò) and 12 to (導, tō). The Han check above has
    // covered the whole word by now, so a mixed form adds nothing at all.
    out[{han->substr(chars[i].offset, chars[i].length), std::string((*syllables)[i])}] += weight;
  }
}

bool is_one_character(const std::optional<std::string>& han) {
  if (!han) return false;
  const auto chars = unicode::char_spans(*han);
  return chars.size() == 1 && phonetics::hanji::is_han_char(chars[0].c);
}

// Latin letters, with or without tone marks: a romanised syllable inside a Han form.
bool has_romanised_syllable(std::string_view han) {
  for (const auto& c : unicode::char_spans(han)) {
    const char32_t u = c.c;
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x00C0 && u <= 0x024F) ||
        (u >= 0x0300 && u <= 0x036F) || (u >= 0x1E00 && u <= 0x1EFF)) {
      return true;
    }
  }
  return false;
}

}  // namespace

ModelOptions tuned_model_options() {
  ModelOptions options;
  options.character_weight = 0.04;
  options.unlisted_character_weight = 0.002;
  options.character_prior = 2.0;
  options.listing_weight = 1.0;
  options.word_bonus = 1.0;
  options.pair_weight = 1.0;
  options.phrase_weight = 0.5;
  return options;
}

CharacterReadings character_readings(const std::vector<LexiconEntry>& entries, const CorpusCounts& corpus) {
  CharacterReadings out;
  for (const auto& e : entries) add_character_readings(e.roman, e.han, 1, out);
  for (std::size_t w = 0; w < corpus.words.size(); ++w) {
    add_character_readings(corpus.words[w].roman, corpus.words[w].han, corpus.counts[w], out);
  }
  return out;
}

// Splits the reading at spaces, then hands each word as many characters as it has syllables. For
// guá bē-hiáu with 我袂曉 the words need 1 and 2 characters, so guá gets 我 and bē-hiáu gets 袂曉.
PhraseWordCounts phrase_words(const std::vector<LexiconEntry>& entries, std::uint16_t excluded_sources) {
  PhraseWordCounts out;
  std::vector<std::pair<std::string_view, std::size_t>> words;  // (reading, syllables)
  for (const auto& e : entries) {
    if (!e.han || (e.sources & excluded_sources) || e.roman.find(' ') == std::string::npos) continue;
    words.clear();
    std::size_t syllables = 0;
    for (std::string_view rest = e.roman; !rest.empty();) {
      const auto cut = std::min(rest.find(' '), rest.size());
      if (cut > 0) {
        const auto word = rest.substr(0, cut);
        words.emplace_back(word, syllable_count_of(word));
        syllables += words.back().second;
      }
      rest.remove_prefix(std::min(cut + 1, rest.size()));
    }
    const auto chars = unicode::char_spans(*e.han);
    // The totals must agree before characters are handed out, or words would get the wrong ones
    // and `at` could run past the end.
    if (words.size() < 2 || chars.size() != syllables) continue;
    if (!std::ranges::all_of(chars, [](const auto& c) { return phonetics::hanji::is_han_char(c.c); })) continue;
    std::size_t at = 0;
    for (const auto& [word, n] : words) {
      const std::size_t begin = chars[at].offset;
      at += n;
      // Offsets are in bytes. The last word has no next character to stop at, so it runs to the
      // end of the string.
      const std::size_t end = at < chars.size() ? chars[at].offset : e.han->size();
      ++out[{match_reading(word), e.han->substr(begin, end - begin)}];
    }
  }
  return out;
}

std::vector<LexiconEntry> character_entries(const CharacterReadings& readings, const std::vector<LexiconEntry>& entries,
                                            std::uint64_t min_weight, std::uint16_t sources) {
  std::set<std::pair<std::string_view, std::string_view>> listed;
  for (const auto& e : entries) {
    if (is_one_character(e.han)) listed.emplace(*e.han, e.roman);
  }
  std::vector<LexiconEntry> out;
  for (const auto& [key, weight] : readings) {
    if (weight < min_weight || listed.contains({key.first, key.second})) continue;
    out.push_back(LexiconEntry{key.second, key.first, sources, 0, 0});
  }
  return out;
}

PairCounts pair_phrases(const CorpusCounts& corpus, std::uint64_t min_count) {
  const auto all_han = [](const std::optional<std::string>& han) {
    return han && !han->empty() &&
           std::ranges::all_of(unicode::char_spans(*han), [](const auto& c) { return phonetics::hanji::is_han_char(c.c); });
  };
  PairCounts out;
  for (const auto& p : corpus.pairs) {
    // The limit applies to each corpus pair by itself. Pairs that pass are then summed by their
    // joined text, as when AB + C and A + BC spell the same phrase.
    if (p.count < min_count) continue;
    const auto& left = corpus.words[p.left];
    const auto& right = corpus.words[p.right];
    if (!all_han(left.han) || !all_han(right.han)) continue;
    out[{match_reading(left.roman + '-' + right.roman), *left.han + *right.han}] += p.count;
  }
  return out;
}

std::vector<LexiconEntry> phrase_entries(const PairCounts& phrases, const std::vector<LexiconEntry>& entries,
                                         std::uint16_t sources) {
  std::set<std::pair<std::string, std::string>> held;
  for (const auto& e : entries) {
    // The keys of `phrases` went through match_reading, so these must too; otherwise an entry
    // spelled with a space would gain a hyphenated twin.
    if (e.han) held.emplace(match_reading(e.roman), *e.han);
  }
  std::vector<LexiconEntry> out;
  for (const auto& [key, count] : phrases) {
    if (!held.contains(key)) out.push_back(LexiconEntry{key.first, key.second, sources, 0, 0});
  }
  return out;
}

// Counts the starts of pieces, so doubled, leading or trailing separators add nothing: "khì--lâi"
// gives 2 and an empty reading 0.
std::size_t syllable_count_of(std::string_view roman) {
  std::size_t n = 0;
  bool in_piece = false;
  for (char c : roman) {
    const bool sep = c == ' ' || c == '-' || c == '\t';
    if (!sep && !in_piece) ++n;
    in_piece = !sep;
  }
  return n;
}

std::string match_reading(std::string_view roman) {
  std::string out(roman);
  std::replace(out.begin(), out.end(), ' ', '-');
  return out;
}

std::string learning_key(std::string_view han) { return phonetics::khinsiann::strip_khinsiann_hanji(han); }

std::vector<LexiconEntry> merge_entries(std::vector<LexiconEntry> entries) {
  // Equal entries must be neighbours, since the loop below compares each one only with the last
  // merged. An entry without a Han form sorts before those of the same reading that have one, as
  // an empty optional compares lowest.
  std::stable_sort(entries.begin(), entries.end(), [](const LexiconEntry& a, const LexiconEntry& b) {
    if (a.roman != b.roman) return a.roman < b.roman;
    return a.han < b.han;
  });
  std::vector<LexiconEntry> merged;
  for (auto& e : entries) {
    if (!merged.empty() && merged.back().roman == e.roman && merged.back().han == e.han) {
      auto& m = merged.back();
      // The variant bit cannot be OR-ed like the rest: one contributor without it clears it, and a
      // later variant does not bring it back. The other bits of both sides are kept either way.
      const bool variant = (m.sources & kVariantBit) && (e.sources & kVariantBit);
      m.sources = static_cast<std::uint16_t>(((m.sources | e.sources) & ~kVariantBit) | (variant ? kVariantBit : 0));
      m.subcollections |= e.subcollections;
      m.frequency = saturating_add(m.frequency, e.frequency);
    } else {
      merged.push_back(std::move(e));
    }
  }
  return merged;
}

std::vector<LexiconEntry> in_record_order(std::vector<LexiconEntry> merged) {
  // The sort must be stable to keep the merged order within one syllable count. Pairs refer to
  // records by index, so another order here renumbers them.
  std::stable_sort(merged.begin(), merged.end(), [](const LexiconEntry& a, const LexiconEntry& b) {
    return syllable_count_of(a.roman) < syllable_count_of(b.roman);
  });
  return merged;
}

CompiledDictionary compile_dictionary(const std::vector<LexiconEntry>& merged, const CorpusCounts& corpus,
                                      const ModelOptions& options, const CharacterReadings& character_counts,
                                      const PairCounts& pair_counts, const PhraseWordCounts& phrase_counts) {
  CompiledDictionary out;
  out.records.reserve(merged.size());
  std::uint64_t own_weights = 0;
  for (const auto& e : merged) {
    CompiledRecord r;
    r.entry = e;
    r.syllable_count = static_cast<std::uint8_t>(std::min<std::size_t>(syllable_count_of(e.roman), 255));
    // Summed from the entries' own weights, before corpus counts join the frequencies. The corpus
    // enters the total through corpus.tokens, so summing later would count it twice.
    own_weights += e.frequency;
    out.records.push_back(std::move(r));
  }

  // A record is a word of its own when a dictionary lists it, it carries its own weight or the corpus writes it.
  std::vector<bool> own_word(out.records.size());
  for (std::size_t i = 0; i < out.records.size(); ++i) {
    own_word[i] = (merged[i].sources & kListingSources) != 0 || merged[i].frequency > 0;
  }
  const auto word_record = records_of_words(merged, corpus);
  std::uint64_t words_outside = 0;
  for (std::size_t w = 0; w < corpus.words.size(); ++w) {
    if (word_record[w]) {
      auto& f = out.records[*word_record[w]].entry.frequency;
      f = saturating_add(f, corpus.counts[w]);
      if (corpus.counts[w] > 0) own_word[*word_record[w]] = true;
    } else {
      ++words_outside;
    }
  }

  // Counts the costs come from: a one-character record adds what longer words say of its character reading.
  std::vector<double> counts(out.records.size());
  // Priors from outside the news counts: the word pairs as records, the words of the dictionaries' phrases.
  const auto add_prior = [&](const std::map<std::pair<std::string, std::string>, std::uint64_t>& seen, double weight) {
    if (weight <= 0 || seen.empty()) return;
    // Goes through the records, so a seen pair without a record adds nothing. The prior lands in
    // `counts` alone and leaves the token total as it is.
    for (std::size_t i = 0; i < out.records.size(); ++i) {
      const auto& e = out.records[i].entry;
      if (!e.han) continue;
      if (const auto it = seen.find({match_reading(e.roman), *e.han}); it != seen.end()) {
        counts[i] += weight * static_cast<double>(it->second);
      }
    }
  };
  add_prior(pair_counts, options.pair_weight);
  add_prior(phrase_counts, options.phrase_weight);
  for (std::size_t i = 0; i < out.records.size(); ++i) {
    counts[i] += out.records[i].entry.frequency;
    if (options.listing_weight > 0) {
      const auto listed_by = std::popcount(static_cast<unsigned>(out.records[i].entry.sources & kListingSources));
      counts[i] += options.listing_weight * listed_by;
    }
  }
  if (options.character_weight > 0 || options.unlisted_character_weight > 0 || options.character_prior > 0) {
    std::unordered_map<std::string_view, std::uint64_t> reading_totals;
    // Sums each syllable over all its characters, which gives the divisor that turns an in-word
    // count into a share of the reading.
    for (const auto& [key, n] : character_counts) reading_totals[key.second] += n;
    for (std::size_t i = 0; i < out.records.size(); ++i) {
      auto& r = out.records[i];
      if (r.syllable_count != 1 || !is_one_character(r.entry.han)) continue;
      const auto it = character_counts.find({*r.entry.han, r.entry.roman});
      if (it == character_counts.end()) continue;
      const double in_words = static_cast<double>(it->second);
      const double weight = own_word[i] ? options.character_weight : options.unlisted_character_weight;
      // A character read this way 30 times, of 120 for the syllable, gains 0.04 * 30 + 2.0 * 30 /
      // 120 = 1.7 under the tuned options when it is a word of its own. Otherwise the first term
      // uses 0.002 and the gain is 0.56.
      counts[i] += weight * in_words +
                   options.character_prior * in_words / static_cast<double>(reading_totals[r.entry.roman]);
      // Replaces the frequency with the rounded sum, priors included, so that it agrees with the
      // count the cost comes from.
      r.entry.frequency = saturating_add(0, static_cast<std::uint64_t>(std::llround(counts[i])));
    }
  }

  out.model.alpha = options.alpha;
  out.model.discount = options.discount;
  out.model.token_total = corpus.tokens + own_weights;
  // At least 1, so that empty input still leaves a smoothing mass above zero when alpha is.
  out.model.vocabulary_size = std::max<std::uint64_t>(1, merged.size() + words_outside);
  const double smoothing_mass = static_cast<double>(out.model.vocabulary_size) * out.model.alpha;
  if (options.word_bonus > 0) {
    // The total the costs are taken against, lowered so that every word costs `word_bonus` nats less; written to
    // the header as the model's total, so that the user entries' floor, which the walk derives from it, moves
    // with the words it competes with. Never below what the smoothing alone needs.
    const double counted = smoothing_mass + static_cast<double>(out.model.token_total);
    // With a smoothing mass of 500 and 9500 tokens, `counted` is 10000; a bonus of 1 makes it
    // 3678.8, and 3179 is stored as the total. Then z is 3679 instead of 10000, and costs fall by
    // about 1000. With few tokens the difference can be negative, and the total becomes 0.
    const double lowered = counted * std::exp(-options.word_bonus) - smoothing_mass;
    out.model.token_total = lowered > 0 ? static_cast<std::uint64_t>(std::llround(lowered)) : 0;
  }
  // Built from the rounded total that the model stores, so the same z can be worked out again from
  // its fields.
  const double z = smoothing_mass + static_cast<double>(out.model.token_total);
  for (std::size_t i = 0; i < out.records.size(); ++i) {
    out.records[i].cost = unigram_cost(counts[i], out.model.alpha, z);
  }

  // A Han form with romanised syllables in it (siânn人) goes below the cheapest all-Han record of its reading
  // (唌人), and romanised-only records below the cheapest Han record of theirs.
  std::unordered_map<std::string_view, std::uint16_t> cheapest_all_han;
  // Minima are taken in one pass and costs raised in the next, so the result does not depend on
  // record order. This stage must precede the romanised one: with costs of 9000 (all Han), 8000
  // (mixed) and 7000 (romanised), the mixed record goes to 9001 and the romanised one is then
  // measured against 9000. The other way round it would stop at 8001.
  for (const auto& r : out.records) {
    if (!r.entry.han || has_romanised_syllable(*r.entry.han)) continue;
    auto [it, fresh] = cheapest_all_han.try_emplace(r.entry.roman, r.cost);
    if (!fresh) it->second = std::min(it->second, r.cost);
  }
  for (auto& r : out.records) {
    if (!r.entry.han || !has_romanised_syllable(*r.entry.han)) continue;
    // A record that is already dearer keeps its cost; 7500 against a minimum of 8000 becomes 8001.
    // At 65535 there is no room above, so both share the ceiling.
    if (const auto it = cheapest_all_han.find(r.entry.roman); it != cheapest_all_han.end() && r.cost <= it->second) {
      r.cost = it->second == 65535 ? 65535 : static_cast<std::uint16_t>(it->second + 1);
    }
  }
  std::unordered_map<std::string_view, std::uint16_t> cheapest_han;
  for (const auto& r : out.records) {
    // Mixed forms count here as well, so a romanised record goes below one even where the reading
    // has no all-Han record.
    if (!r.entry.han) continue;
    auto [it, fresh] = cheapest_han.try_emplace(r.entry.roman, r.cost);
    if (!fresh) it->second = std::min(it->second, r.cost);
  }
  for (auto& r : out.records) {
    if (r.entry.han) continue;
    if (const auto it = cheapest_han.find(r.entry.roman); it != cheapest_han.end() && r.cost <= it->second) {
      r.cost = it->second == 65535 ? 65535 : static_cast<std::uint16_t>(it->second + 1);
    }
  }

  // Corpus words whose readings differ only in space or hyphen can match one record, so counts are
  // summed by record. The ordered map also yields the (left, right) order that `pairs` promises.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> record_pairs;
  for (const auto& p : corpus.pairs) {
    const auto left = word_record[p.left];
    const auto right = word_record[p.right];
    if (left && right) record_pairs[{*left, *right}] += p.count;
  }
  out.pairs.reserve(record_pairs.size());
  for (const auto& [pair, count] : record_pairs) {
    out.pairs.push_back({pair.first, pair.second, saturating_add(0, count)});
  }
  return out;
}

std::vector<AssociationKey> compile_associations(const CompiledDictionary& dictionary, const CorpusCounts& corpus,
                                                 const ModelOptions& options) {
  std::vector<LexiconEntry> entries;
  entries.reserve(dictionary.records.size());
  for (const auto& r : dictionary.records) entries.push_back(r.entry);
  // Compiling leaves readings and Han forms unchanged, so matching again gives the same indices as
  // in compile_dictionary.
  const auto word_record = records_of_words(entries, corpus);

  struct Weight {
    std::uint64_t weight = 0;
    std::uint16_t mask = 0;
  };
  using Next = std::pair<std::string, std::string>;  // (next word, next TL)
  std::map<std::string, std::map<Next, Weight>> table;

  for (const auto& p : corpus.pairs) {
    const auto right = word_record[p.right];
    if (!right) continue;  // only dictionary words carry the source masks the filter needs
    const auto& next = dictionary.records[*right].entry;
    const Next key_next{next.han.value_or(next.roman), next.roman};
    const std::uint16_t mask = next.sources & 0x0FFF;

    const auto& word = corpus.words[p.left];
    const auto left = word_record[p.left];
    // The record's spelling wins over the corpus's, so corpus words that differ only in space or
    // hyphen share one key.
    const std::string& roman = left ? dictionary.records[*left].entry.roman : word.roman;
    const std::string k = learning_key(word.han.value_or(roman));
    if (k.empty()) continue;

    // Each key gets the pair's full count. When several pairs lead to the same next word, their
    // counts are summed and their masks united.
    auto add = [&](std::string key) {
      auto& w = table[std::move(key)][key_next];
      w.weight += p.count;
      w.mask |= mask;
    };
    // The 0x01 byte keeps full keys apart from pooled ones: 我 read guá feeds both the key with
    // 0x01 and guá after it and the bare 我.
    add(k + '\x01' + roman);
    // Pooled by the last character, which the look-up falls back to; only a Han or kana character makes sense.
    const auto chars = unicode::char_spans(k);
    if (is_han_or_kana(chars.back().c)) add(k.substr(chars.back().offset));
  }

  std::vector<AssociationKey> out;
  out.reserve(table.size());
  for (auto& [key, nexts] : table) {
    if (key.size() > kMaxTextBytes) continue;
    AssociationKey ak;
    ak.key = key;
    for (auto& [next, w] : nexts) {
      ak.entries.push_back({next.first, next.second, saturating_add(0, w.weight), w.mask});
    }
    // Heaviest first, with equal weights left in the map's byte order. The resize below relies on
    // this, as it cuts from the end and so drops the lightest.
    std::stable_sort(ak.entries.begin(), ak.entries.end(),
                     [](const auto& a, const auto& b) { return a.weight > b.weight; });
    if (ak.entries.size() > options.max_continuations_per_key) ak.entries.resize(options.max_continuations_per_key);
    out.push_back(std::move(ak));
  }
  return out;
}

}  // namespace palvo::dict_build
