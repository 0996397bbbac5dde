// The held-out sentences of the bundled dictionary's evaluation.tsv ("Han words<TAB>TL words", one line each),
// split into the stretches a user types as one phrase: runs of romanised words between punctuation.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace palvo::bench {

struct Phrase {
  std::string han;            // the expected Han text, words run together
  std::vector<std::string> tl;  // the TL words as the corpus writes them ("tai5-pak4")
  std::vector<std::string> han_words;  // the Han words, one per TL word
};

struct Sentence {
  std::vector<Phrase> phrases;
};

inline bool is_romanised(const std::string& word) {
  for (const char c : word) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

inline std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Lines whose two columns do not have the same number of words are skipped.
inline std::vector<Sentence> read_evaluation(const std::filesystem::path& path) {
  std::vector<Sentence> sentences;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const auto han = split_words(line.substr(0, tab));
    const auto tl = split_words(line.substr(tab + 1));
    if (han.size() != tl.size()) continue;
    Sentence sentence;
    Phrase current;
    for (std::size_t i = 0; i <= tl.size(); ++i) {
      if (i == tl.size() || !is_romanised(tl[i])) {
        if (!current.tl.empty()) sentence.phrases.push_back(std::move(current));
        current = {};
        continue;
      }
      current.han += han[i];
      current.han_words.push_back(han[i]);
      current.tl.push_back(tl[i]);
    }
    if (!sentence.phrases.empty()) sentences.push_back(std::move(sentence));
  }
  return sentences;
}

// How the syllables of one word are joined when typed: back to back (single hyphens dropped, the corpus's
// neutral-tone "--" kept), as TL writes them ("-", and "--" before a neutral-tone syllable), or with one "-"
// between every two syllables, neutral tone or not, as many people type.
enum class Joins { None, AsWritten, Single };

// The keys a user types for a phrase, tone digits kept or left out. The corpus's "0"/"1" syllable prefixes are
// not typed.
inline std::string typed_form(const std::vector<std::string>& words, bool with_tones, Joins joins = Joins::None) {
  std::string typed;
  for (const std::string& word : words) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = word[i];
      const bool syllable_start = i == 0 || word[i - 1] == '-';
      if ((c == '0' || c == '1') && syllable_start) continue;
      if (c == '-') {
        const bool written_double = i + 1 < word.size() && word[i + 1] == '-';
        if (written_double) ++i;
        if (joins == Joins::Single) {
          typed += "-";
        } else if (written_double) {
          typed += "--";
        } else if (joins == Joins::AsWritten) {
          typed += i + 1 < word.size() && word[i + 1] == '0' ? "--" : "-";
        }
        continue;
      }
      if (!with_tones && c >= '0' && c <= '9') continue;
      typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return typed;
}

// The syllables of the phrases in order, each as typed with its tone digit ("tai5", "pak4").
inline std::vector<std::string> typed_syllables(const std::vector<Sentence>& sentences) {
  std::vector<std::string> syllables;
  for (const auto& sentence : sentences) {
    for (const auto& phrase : sentence.phrases) {
      std::string current;
      for (const char c : typed_form(phrase.tl, true)) {
        current += c;
        if (c >= '0' && c <= '9') {
          syllables.push_back(current);
          current.clear();
        }
      }
      if (!current.empty()) syllables.push_back(current);
    }
  }
  return syllables;
}

}  // namespace palvo::bench
