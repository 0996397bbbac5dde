// A second held-out set of another genre than the news corpus: the example sentences of the new-words lexicon,
// turned into the word-aligned "Han words<TAB>TL words" lines of evaluation.tsv. They are never counted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::dict_build {

// One example sentence as its Han text (characters run together, romanised words and numbers allowed) and its
// tone-marked TL. The result pairs each TL word with the Han characters of its syllables, TL written with tone
// digits as the corpus writes it ("khuann3-0khi2-lai5"); punctuation and numbers stand as words of their own,
// so they break phrases. Nothing when the two sides do not line up syllable for character, or when the TL holds
// a word that is not TL (a loan word in letters).
std::optional<std::string> aligned_example(std::string_view han, std::string_view tl);

struct ExampleLines {
  std::vector<std::string> lines;  // aligned lines
  std::size_t sentences = 0;       // example sentences with both sides
};

// The aligned example sentences of palvotv.csv (its last two columns); rows without both are passed over.
ExampleLines palvotv_example_lines(std::string_view csv_text);

}  // namespace palvo::dict_build
