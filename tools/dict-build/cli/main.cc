// palvo-dict-build: compiles the lexicon sources into the four dictionary artefacts.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <string_view>

#include "tools/dict-build/artefact_check.h"
#include "tools/dict-build/artefact_files.h"
#include "tools/dict-build/dictionary_build.h"

namespace {

// Goes to standard output for --help, and to standard error after an unexpected argument or a
// missing --out.
constexpr std::string_view kUsage =
    "usage: palvo-dict-build --out DIR [--lexicon DIR] [--tsv FILE]... [--corpus HAN_FILE TL_FILE]\n"
    "                        [--attribution FILE] [--skipped FILE] [--no-verify]\n"
    "                        [--corpus-words SOURCE [--corpus-words-min N]] [--character-min N]\n"
    "                        [--alpha X] [--discount X] [--character-weight X] [--character-prior X]\n"
    "                        [--listing-weight X] [--unlisted-character-weight X] [--word-bonus X]\n"
    "                        [--pair-min N] [--no-phrase-word-records] [--pair-weight X] [--phrase-weight X]\n"
    "Writes dictionary.fst, dictionary.bin, association.bin and syllables.fst into DIR, with the held-out\n"
    "corpus lines (evaluation.tsv) and the attribution of the sources (ATTRIBUTION.md); --skipped lists every\n"
    "row and corpus word that was left out, with its cause. The artefacts are then read back through the\n"
    "lexicon's readers (every record under every key) unless --no-verify is given. --corpus-words adds the\n"
    "corpus words no dictionary lists (seen at least N times, default 1) as records of SOURCE (e.g. dev).\n"
    "--character-min N: one-character records for character readings of longer words seen with weight N\n"
    "(default 3, 0 for none). --pair-min N: records for the word pairs the corpus writes side by side N times\n"
    "(default 3, 0 for none). The words of the dictionaries' multi-word rows that no row lists alone become\n"
    "records unless --no-phrase-word-records is given. --alpha, --discount, --character-weight,\n"
    "--unlisted-character-weight, --character-prior, --listing-weight, --word-bonus, --pair-weight and\n"
    "--phrase-weight override the tuned model constants.\n";

// Returns 0 for success or help, 2 for a command line it cannot use, and 1 when building, checking
// or writing fails. Nothing is built until the whole command line has been accepted.
int run(int argc, char** argv) {
  palvo::dict_build::BuildInputs inputs;
  std::optional<std::filesystem::path> out;
  std::optional<std::filesystem::path> skipped;
  bool verify = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // True when n more arguments follow. An option that lacks its value fails this test, falls
    // through to the last branch and is reported as unexpected: with "--out" as the final
    // argument, i + 1 equals argc. The content is not examined, so "--out --no-verify" takes
    // "--no-verify" as the directory.
    auto value = [&](int n = 1) -> bool { return i + n < argc; };
    if (arg == "--help" || arg == "-h") {
      fmt::print("{}", kUsage);
      return 0;
    } else if (arg == "--out" && value()) {
      out = argv[++i];
    } else if (arg == "--lexicon" && value()) {
      inputs.lexicon_dir = argv[++i];
    } else if (arg == "--tsv" && value()) {
      // Adds to a list, so each --tsv counts; for the other options that take a value, the last
      // one given wins.
      inputs.tsv_files.emplace_back(argv[++i]);
    } else if (arg == "--corpus" && value(2)) {
      inputs.corpus_han = argv[++i];
      inputs.corpus_tl = argv[++i];
    } else if (arg == "--corpus-words" && value()) {
      const auto code = palvo::dict_build::source_code_from_name(argv[++i]);
      if (!code) {
        fmt::print(stderr, "palvo-dict-build: unknown source '{}'\n", argv[i]);
        return 2;
      }
      inputs.corpus_word_source = code;
    } else if (arg == "--corpus-words-min" && value()) {
      const std::string_view text = argv[++i];
      std::uint32_t n = 0;
      // For an unsigned type from_chars takes digits only, so a sign or a leading space is
      // refused. A number too large, such as 4294967296, sets ec, and "3x" leaves end short of the
      // text's end.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || end != text.data() + text.size() || n == 0) {
        fmt::print(stderr, "palvo-dict-build: --corpus-words-min needs a positive number\n");
        return 2;
      }
      // These options share one parser, and the chain of conditions after it yields the field
      // itself, so the assignment lands in the chosen one. character_prior is the chain's
      // fallback: an option added to this test but not to the chain would silently overwrite it.
      inputs.corpus_word_min_count = n;
    } else if ((arg == "--alpha" || arg == "--discount" || arg == "--character-weight" || arg == "--character-prior" ||
                arg == "--listing-weight" || arg == "--unlisted-character-weight" || arg == "--word-bonus" ||
                arg == "--pair-weight" || arg == "--phrase-weight") &&
               value()) {
      char* end = nullptr;
      const double x = std::strtod(argv[++i], &end);
      // The first comparison refuses an empty value and the second trailing text such as "0.5x";
      // strtod accepts "inf" and "nan", so isfinite must refuse them. The range depends on the
      // option: --discount takes 1 but not 0 or 1.2, --alpha must be above 0, and the rest may be
      // 0.
      const bool ok = end != argv[i] && *end == '\0' && std::isfinite(x) &&
                      (arg == "--discount" ? x > 0 && x <= 1 : arg == "--alpha" ? x > 0 : x >= 0);
      if (!ok) {
        fmt::print(stderr, "palvo-dict-build: {} needs a number in range\n", arg);
        return 2;
      }
      (arg == "--alpha"              ? inputs.model.alpha
       : arg == "--discount"         ? inputs.model.discount
       : arg == "--character-weight" ? inputs.model.character_weight
       : arg == "--listing-weight"   ? inputs.model.listing_weight
       : arg == "--unlisted-character-weight" ? inputs.model.unlisted_character_weight
       : arg == "--word-bonus" ? inputs.model.word_bonus
       : arg == "--pair-weight" ? inputs.model.pair_weight
       : arg == "--phrase-weight" ? inputs.model.phrase_weight
                                     : inputs.model.character_prior) = x;
    } else if ((arg == "--character-min" || arg == "--pair-min") && value()) {
      const std::string_view text = argv[++i];
      std::uint32_t n = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // Unlike --corpus-words-min, zero passes here, because it switches these records off. The
      // assignment below again has a fallback, character_min_weight, for whatever is not
      // --pair-min.
      if (ec != std::errc() || end != text.data() + text.size()) {
        fmt::print(stderr, "palvo-dict-build: {} needs a number\n", arg);
        return 2;
      }
      (arg == "--pair-min" ? inputs.pair_min_count : inputs.character_min_weight) = n;
    } else if (arg == "--no-phrase-word-records") {
      inputs.phrase_word_records = false;
    } else if (arg == "--no-verify") {
      verify = false;
    } else if (arg == "--skipped" && value()) {
      skipped = argv[++i];
    } else if (arg == "--attribution" && value()) {
      inputs.attribution = argv[++i];
    } else {
      fmt::print(stderr, "palvo-dict-build: unexpected argument '{}'\n{}", arg, kUsage);
      return 2;
    }
  }
  // Tested after the loop because --out may stand anywhere on the command line.
  if (!out) {
    fmt::print(stderr, "palvo-dict-build: --out is required\n{}", kUsage);
    return 2;
  }
  auto report = palvo::dict_build::build_dictionary(inputs, *out);
  if (!report) {
    fmt::print(stderr, "palvo-dict-build: {}\n", report.error().text);
    return 1;
  }
  if (verify) {
    // The check needs the report of this same build, whose counts it compares with the files. A
    // failure gives exit code 1 but does not remove the artefacts, which are already in the
    // directory.
    if (auto checked = palvo::dict_build::verify_artefacts(*out, *report); !checked) {
      fmt::print(stderr, "palvo-dict-build: {}\n", checked.error().text);
      return 1;
    }
  }
  // Written only after the build and any check have succeeded, so a failed run leaves an earlier
  // list at that path unchanged.
  if (skipped) {
    if (auto w = palvo::dict_build::write_file_atomically(*skipped, palvo::dict_build::skipped_rows_tsv(report->skipped));
        !w) {
      fmt::print(stderr, "palvo-dict-build: {}\n", w.error().text);
      return 1;
    }
  }
  // Reached only when everything asked for has succeeded, so this line on standard output marks a
  // complete run.
  fmt::print("{}\n", report->statistics_line());
  return 0;
}

}  // namespace

// Expected failures arrive as values and are handled in run; this catches what the standard
// library and fmt throw, such as a failed allocation, which would otherwise end the process
// through std::terminate without the usual message and exit code.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "palvo-dict-build: %s\n", e.what());
    return 1;
  }
}
