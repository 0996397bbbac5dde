// palvo-accuracy: types every held-out phrase of evaluation.tsv (news lines) and evaluation-examples.tsv (example
// sentences of another genre) as TL (with tone digits, then without), takes what the engine commits with its lead
// candidates, and reports character accuracy, whole-sentence accuracy and the ten most frequent kinds of error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "bench/evaluation_lines.h"
#include "tools/palvo-type/type_session.h"

namespace {

namespace fs = std::filesystem;
using palvo::type::Key;
using palvo::type::KeyKind;

std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

struct Tally {
  std::size_t characters = 0;
  std::size_t matched = 0;
  std::size_t sentences = 0;
  std::size_t sentences_right = 0;
  std::map<std::string, std::size_t> errors;  // "expected→got"
};

// Aligns the committed text with the expected one (edit distance); counts matching characters and names each
// substitution, omission and addition.
void score(const std::string& expected, const std::string& got, Tally& tally) {
  const auto a = characters(expected);
  const auto b = characters(got);
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
  }
  tally.characters += a.size();
  // Walk back through the alignment; a run of differences between two matches is one error, so a word left in
  // romanisation counts once ("的→ê") rather than once per letter.
  std::string want, got_run;
  auto close_run = [&] {
    if (want.empty() && got_run.empty()) return;
    ++tally.errors[(want.empty() ? "∅" : want) + "→" + (got_run.empty() ? "∅" : got_run)];
    want.clear();
    got_run.clear();
  };
  std::size_t i = a.size(), j = b.size();
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)) {
      if (a[i - 1] == b[j - 1]) {
        ++tally.matched;
        close_run();
      } else {
        want.insert(0, a[i - 1]);
        got_run.insert(0, b[j - 1]);
      }
      --i, --j;
    } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
      want.insert(0, a[i - 1]);
      --i;
    } else {
      got_run.insert(0, b[j - 1]);
      --j;
    }
  }
  close_run();
}

std::string type_phrase(palvo::type::TypeSession& session, const std::string& typed) {
  std::string committed;
  auto collect = [&](const Key& key) {
    auto out = session.press(key);
    if (!out) {
      std::fprintf(stderr, "palvo-accuracy: %s\n", out.error().c_str());
      std::exit(1);
    }
    for (const auto& text : *out) committed += text;
  };
  for (const char c : typed) collect({KeyKind::Text, std::string(1, c)});
  collect({KeyKind::Return, {}});
  return committed;
}

void report(const char* label, const Tally& tally, std::size_t shown) {
  const auto share = [](std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  };
  fmt::print("{}: character accuracy {:.2f} % ({} of {}), sentence accuracy {:.2f} % ({} of {})\n", label,
             share(tally.matched, tally.characters), tally.matched, tally.characters,
             share(tally.sentences_right, tally.sentences), tally.sentences_right, tally.sentences);
  std::vector<std::pair<std::string, std::size_t>> kinds(tally.errors.begin(), tally.errors.end());
  std::stable_sort(kinds.begin(), kinds.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  fmt::print("    most frequent errors (expected→committed):");
  for (std::size_t k = 0; k < kinds.size() && k < shown; ++k) fmt::print(" {} ×{};", kinds[k].first, kinds[k].second);
  fmt::print("\n");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = PALVO_BENCH_DICTIONARY_DIR;
  std::size_t limit = SIZE_MAX;
  std::size_t shown = 10;
  bool with_hyphens = false;
  bool show_wrong = false;  // every phrase that came out wrong, on stderr
  // Every sentence, or alternate ones: constants are tuned on the even-numbered sentences ("tuning") and judged
  // on the odd-numbered ones ("checking"), so a gain on the checking half was not fitted to it.
  enum class Lines { All, Tuning, Checking } lines = Lines::All;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (arg == "--hyphens") {
      with_hyphens = true;
      --i;
    } else if (arg == "--wrong") {
      show_wrong = true;
      --i;
    } else if (i + 1 == argc) {
      std::fprintf(stderr, "palvo-accuracy: %s needs a value\n", argv[i]);
      return 2;
    } else if (arg == "--dictionary") {
      dir = argv[i + 1];
    } else if (arg == "--lines" && (std::string_view(argv[i + 1]) == "all" ||
                                    std::string_view(argv[i + 1]) == "tuning" ||
                                    std::string_view(argv[i + 1]) == "checking")) {
      const std::string_view v = argv[i + 1];
      lines = v == "tuning" ? Lines::Tuning : v == "checking" ? Lines::Checking : Lines::All;
    } else if (arg == "--limit") {
      limit = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (arg == "--errors") {
      shown = std::strtoull(argv[i + 1], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: palvo-accuracy [--dictionary DIR] [--limit SENTENCES] [--errors KINDS] [--hyphens] [--wrong] "
                           "[--lines all|tuning|checking]\n");
      return 2;
    }
  }
  // Without user data: the figures are the bundled dictionary's alone, not what earlier phrases taught.
  auto session = palvo::type::TypeSession::open({palvo::type::InputMode::Tl, dir, std::nullopt});
  if (!session) {
    std::fprintf(stderr, "palvo-accuracy: %s\n", session.error().c_str());
    return 1;
  }
  bool any = false;
  for (const auto& [file, title] : {std::pair{"evaluation.tsv", "news held-out lines"},
                                    std::pair{"evaluation-examples.tsv", "example sentences"}}) {
    auto sentences = palvo::bench::read_evaluation(dir / file);
    if (lines != Lines::All) {
      std::vector<palvo::bench::Sentence> kept;
      for (std::size_t s = lines == Lines::Tuning ? 0 : 1; s < sentences.size(); s += 2) {
        kept.push_back(std::move(sentences[s]));
      }
      sentences = std::move(kept);
    }
    if (sentences.empty()) continue;
    any = true;
    fmt::print("{} ({}, {} sentences)\n", title, file, std::min(sentences.size(), limit));
    using palvo::bench::Joins;
    struct Way {
      const char* label;
      bool toned;
      Joins joins;
    };
    for (const Way way : {Way{"  TL with tone digits", true, Joins::None}, Way{"  TL without tones", false, Joins::None},
                          Way{"  TL with tone digits and hyphens", true, Joins::AsWritten},
                          Way{"  TL with tone digits and single hyphens", true, Joins::Single}}) {
      if (way.joins != Joins::None && !with_hyphens) continue;
      Tally tally;
      for (std::size_t s = 0; s < sentences.size() && s < limit; ++s) {
        // Each sentence on its own: the word committed last in the one before would otherwise rank the
        // continuations of it first, and the figures would depend on the order of the sentences.
        if (auto forgotten = (*session)->forget_context(); !forgotten) {
          std::fprintf(stderr, "palvo-accuracy: %s\n", forgotten.error().c_str());
          return 1;
        }
        bool right = true;
        for (const auto& phrase : sentences[s].phrases) {
          const std::string typed = palvo::bench::typed_form(phrase.tl, way.toned, way.joins);
          const std::string got = type_phrase(**session, typed);
          score(phrase.han, got, tally);
          if (show_wrong && got != phrase.han) {
            std::fprintf(stderr, "%s\t%s\t%s\t%s\n", way.label + 2, typed.c_str(), phrase.han.c_str(), got.c_str());
          }
          right = right && got == phrase.han;
        }
        ++tally.sentences;
        if (right) ++tally.sentences_right;
      }
      report(way.label, tally, shown);
    }
  }
  if (!any) {
    std::fprintf(stderr, "palvo-accuracy: no held-out sentences in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
