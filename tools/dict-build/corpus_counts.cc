/*
 * Turns two line-aligned texts into word counts, adjacent-pair counts and held-out lines in one
 * pass. Each pair of lines is split on spaces and then held out, skipped as misaligned, or counted
 * word by word through the caller's canonicaliser. A word's index is its position in the output
 * word list, and the parallel counts and the pairs both refer to it. Pairs collect in a hash map
 * and are sorted at the end, so the result does not depend on hash order.
 */
#include "tools/dict-build/corpus_counts.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace palvo::dict_build {
namespace {

// The views point into the caller's text, which must outlive them. A final newline adds no line,
// so "a\nb\n" gives two, but blank lines in between are kept because line numbers pair the two
// texts.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Empty stretches are dropped, so doubled or trailing spaces make no words. After a trailing space
// start equals line.size(), where substr is still valid, and the missing next space ends the loop.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    const auto sp = line.find(' ', start);
    const auto word = line.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start);
    if (!word.empty()) words.push_back(word);
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  return words;
}

bool has_ascii_letter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// With left in the high half, numeric order of keys is order by (left, right): (2, 5) sorts before
// (3, 0).
std::uint64_t pair_key(std::uint32_t left, std::uint32_t right) {
  return (static_cast<std::uint64_t>(left) << 32) | right;
}

}  // namespace

CorpusCounts count_corpus(std::string_view han_text, std::string_view tl_text, const WordCanonicaliser& canon) {
  CorpusCounts out;
  const auto han_lines = split_lines(han_text);
  const auto tl_lines = split_lines(tl_text);
  const std::size_t n = std::max(han_lines.size(), tl_lines.size());

  // Raw (Han, TL) to word index; canonicalising is the costly step and words repeat a lot.
  std::map<std::pair<std::string_view, std::string_view>, std::optional<std::uint32_t>> seen_raw;
  // Different raw spellings with the same canonical key share one index here.
  std::map<WordKey, std::uint32_t> index_of;
  std::unordered_map<std::uint64_t, std::uint32_t> pair_counts;

  auto word_index = [&](std::string_view han, std::string_view tl) -> std::optional<std::uint32_t> {
    // The slot starts out as nullopt and stays so when canon fails, so an unreadable word is
    // remembered too and canon runs once per raw pair.
    auto [it, fresh] = seen_raw.try_emplace({han, tl});
    if (!fresh) return it->second;
    if (auto key = canon(han, tl)) {
      // The index is the list size before the push, so the first word gets 0. The map copies the
      // key, which leaves *key free to be moved into out.words.
      auto [slot, added] = index_of.try_emplace(*key, static_cast<std::uint32_t>(out.words.size()));
      if (added) {
        out.words.push_back(std::move(*key));
        out.counts.push_back(0);
      }
      it->second = slot->second;
    }
    return it->second;
  };

  for (std::size_t i = 0; i < n; ++i) {
    ++out.lines;
    const std::string_view han_line = i < han_lines.size() ? han_lines[i] : std::string_view();
    // Past the end of the shorter text its line counts as empty, so surplus lines with words are
    // reported as misaligned.
    const std::string_view tl_line = i < tl_lines.size() ? tl_lines[i] : std::string_view();
    const auto han_words = split_words(han_line);
    const auto tl_words = split_words(tl_line);
    const bool aligned = han_words.size() == tl_words.size();
    if (is_held_out(i)) {
      if (!aligned) {
        out.skipped.add(SkipCause::corpus_line_misaligned, i + 1, han_line);
      } else if (!han_words.empty()) {
        out.held_out.push_back(std::string(han_line) + '\t' + std::string(tl_line));
      }
      continue;
    }
    if (!aligned) {
      out.skipped.add(SkipCause::corpus_line_misaligned, i + 1, han_line);
      continue;
    }
    ++out.training_lines;
    // Index of the word before, or none after a break.
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::uint32_t previous = kNone;
    for (std::size_t w = 0; w < han_words.size(); ++w) {
      if (!has_ascii_letter(tl_words[w])) {
        previous = kNone;
        continue;
      }
      const auto index = word_index(han_words[w], tl_words[w]);
      if (!index) {
        // Reported at each occurrence, since the cache saves only the conversion.
        out.skipped.add(SkipCause::corpus_word_unreadable, i + 1,
                        std::string(han_words[w]) + " / " + std::string(tl_words[w]));
        previous = kNone;
        continue;
      }
      ++out.counts[*index];
      ++out.tokens;
      if (previous != kNone) {
        auto& c = pair_counts[pair_key(previous, *index)];
        // Stops at the maximum, as wrapping would turn the commonest pair into a rare one.
        if (c < UINT32_MAX) ++c;
      }
      previous = *index;
    }
  }

  out.pairs.reserve(pair_counts.size());
  for (const auto& [key, count] : pair_counts) {
    out.pairs.push_back(WordPair{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), count});
  }
  std::sort(out.pairs.begin(), out.pairs.end(), [](const WordPair& a, const WordPair& b) {
    return pair_key(a.left, a.right) < pair_key(b.left, b.right);
  });
  return out;
}

}  // namespace palvo::dict_build
