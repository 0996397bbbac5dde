/*
 * Runs a build from source texts to installed files and stops at the first error. Imported rows
 * are canonicalised into one entry list, to which corpus words, single characters, word pairs and
 * phrase words may be added in that order before everything is merged. The merged list and the
 * corpus counts then give the model, the associations and the index keys. The four main artefacts
 * are encoded in memory before the output folder is created, so bad input or an encoding error
 * leaves the folder untouched, while a failed write can leave earlier files in place.
 */
#include "tools/dict-build/dictionary_build.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "engine/lexicon/writer/association_writer.h"
#include "engine/lexicon/writer/dictionary_writer.h"
#include "engine/lexicon/writer/transducer_writer.h"
#include "tools/dict-build/artefact_files.h"
#include "tools/dict-build/short_keys_file.h"
#include "tools/dict-build/canonical_entry.h"
#include "tools/dict-build/corpus_counts.h"
#include "tools/dict-build/dictionary_model.h"
#include "tools/dict-build/example_sentences.h"
#include "tools/dict-build/importers.h"
#include "tools/dict-build/index_keys.h"

namespace palvo::dict_build {
namespace {

namespace fs = std::filesystem;
namespace writer = lexicon::writer;

BuildError file_error(const FileError& e) { return BuildError{e.text}; }

// Key bytes of the prefix index: key text, 0xFF, little-endian record id.
std::string index_entry(std::string_view key, std::uint32_t id) {
  // The byte 0xFF never occurs in UTF-8, so it marks where the key ends. Key "a" with id 258
  // becomes 61 FF 02 01 00 00 in hexadecimal.
  std::string out(key);
  out.push_back('\xFF');
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
  return out;
}

// Passed to count_corpus as its canonicaliser. Both sides must convert and fit in kMaxTextBytes; a
// failure on either gives nullopt, which the count reports as an unreadable word.
std::optional<WordKey> canonical_corpus_word(std::string_view han, std::string_view tl) {
  auto roman = canonical_reading(corpus_tl_word(tl), Script::tl);
  if (!roman || roman->size() > kMaxTextBytes) return std::nullopt;
  auto written = canonical_han(han, Script::tl);
  if (!written || written->size() > kMaxTextBytes) return std::nullopt;
  WordKey key{std::move(*roman), std::nullopt};
  // A Han form is kept only where it differs from the reading, so a word romanised on both sides
  // is keyed by its reading alone.
  if (*written != key.roman) key.han = std::move(*written);
  return key;
}

// Appends to entries, so calls for several sources accumulate. Rows refused by the importer and
// rows refused by canonicalise are merged under the same origin, and neither kind stops the build.
void canonicalise_into(const ImportResult& imported, std::string_view origin, std::vector<LexiconEntry>& entries,
                       SkipCounts& skipped) {
  skipped.merge(imported.skipped, origin);
  SkipCounts rejected;
  for (const auto& raw : imported.entries) {
    if (auto entry = canonicalise(raw)) {
      entries.push_back(std::move(*entry));
    } else {
      rejected.add(entry.error(), raw.line, raw.han.empty() ? raw.reading : raw.reading + " / " + raw.han);
    }
  }
  skipped.merge(rejected, origin);
}

std::expected<void, BuildError> write_artefact(const fs::path& path, const std::vector<std::uint8_t>& bytes,
                                               std::uint64_t& size) {
  // The size is set only once the write has succeeded.
  if (auto written = write_file_atomically(path, bytes); !written) return std::unexpected(file_error(written.error()));
  size = bytes.size();
  return {};
}

// Corpus words with a Han form that no entry lists under the same reading and Han form. Unlike the sources' junk
// Han forms these are kept: the corpus writes them so, and its held-out lines expect them.
std::vector<LexiconEntry> corpus_word_entries(const CorpusCounts& corpus, const std::vector<LexiconEntry>& entries,
                                              SourceCode source, std::uint32_t min_count) {
  // Keyed by match_reading instead of the raw reading, so spellings it maps to the same text count
  // as one listing.
  std::set<std::pair<std::string, std::string>> listed;
  for (const auto& e : entries) {
    if (e.han) listed.emplace(match_reading(e.roman), *e.han);
  }
  std::vector<LexiconEntry> out;
  for (std::size_t w = 0; w < corpus.words.size(); ++w) {
    const auto& word = corpus.words[w];
    // The threshold applies to each corpus word by itself: with min_count 3, two spellings seen
    // twice each are both dropped, even if match_reading makes them equal.
    if (!word.han || corpus.counts[w] < min_count) continue;
    // The insertion is both test and record, so of several corpus words with the same matching
    // reading and Han form only the first that reaches the threshold is added.
    if (listed.emplace(match_reading(word.roman), *word.han).second) {
      out.push_back(LexiconEntry{word.roman, word.han, source_bit(source), 0, 0});
    }
  }
  return out;
}

}  // namespace

std::string attribution_section(std::string_view readme) {
  const auto start = readme.find("## Attribution");
  if (start == std::string_view::npos) return {};
  auto rest = readme.substr(start);
  // The trailing space in the pattern lets "### " subheadings stay in the section. Taking next + 1
  // characters keeps the newline before the following heading and drops the heading itself.
  const auto next = rest.find("\n## ");
  if (next != std::string_view::npos) rest = rest.substr(0, next + 1);
  std::string out(rest);
  if (!out.ends_with('\n')) out.push_back('\n');
  return out;
}

std::string skipped_rows_tsv(const SkipCounts& skipped) {
  std::string out = "# origin\tline\tcause\ttext\n";
  for (const auto& row : skipped.rows) {
    std::string text = row.text;
    // A tab or line break in the text would add a column or a row to the table. The change is made
    // on a copy, so the report keeps the original text.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    out += fmt::format("{}\t{}\t{}\t{}\n", row.origin, row.line, skip_cause_name(row.cause), text);
  }
  return out;
}

// The parenthesised counts appear only when not zero. They are numbers of entries added before
// merging, whereas records is the total after it.
std::string BuildReport::statistics_line() const {
  std::string causes;
  // The loop index doubles as the enum value, so SkipCause must number its causes from 0 in the
  // order of the counts array.
  for (std::size_t i = 0; i < kSkipCauseCount; ++i) {
    if (skipped.counts[i] == 0) continue;
    causes += fmt::format("{}{}={}", causes.empty() ? "" : ",", skip_cause_name(static_cast<SkipCause>(i)),
                          skipped.counts[i]);
  }
  // The byte slots are read by position and must match the order in which build_dictionary fills
  // them.
  return fmt::format(
      "dict-build: records={}{}{}{}{} index_keys={} bigram_pairs={} association_keys={} syllable_keys={} "
      "bytes[dictionary.fst={} dictionary.bin={} association.bin={} syllables.fst={}] "
      "held_out={} examples={}/{} skipped={} [{}] time={:.2f}s",
      records, corpus_word_records ? fmt::format(" (from corpus {})", corpus_word_records) : std::string(),
      character_records ? fmt::format(" (characters {})", character_records) : std::string(),
      pair_records ? fmt::format(" (word pairs {})", pair_records) : std::string(),
      phrase_word_records ? fmt::format(" (phrase words {})", phrase_word_records) : std::string(), index_keys,
      bigram_pairs, association_keys, syllable_keys, bytes[0], bytes[1], bytes[2], bytes[3],
      held_out_lines, example_lines, example_sentences, skipped.total(), causes.empty() ? "none" : causes, seconds);
}

// The order of the stages matters: each derivation sees the entries added before it, and record
// ids are fixed only after merging.
std::expected<BuildReport, BuildError> build_dictionary(const BuildInputs& inputs, const fs::path& out_dir) {
  const auto started = std::chrono::steady_clock::now();
  BuildReport report;
  std::vector<LexiconEntry> entries;

  if (!inputs.lexicon_dir && inputs.tsv_files.empty()) {
    return std::unexpected(BuildError{"no lexicon sources given"});
  }
  // Later code tests corpus_han alone before it dereferences corpus_tl, and relies on this check
  // for that.
  if (inputs.corpus_han.has_value() != inputs.corpus_tl.has_value()) {
    return std::unexpected(BuildError{"the corpus needs both its Han and its TL file"});
  }

  // Local copies, because the lexicon folder may supply both paths below. A corpus given
  // explicitly takes precedence over the folder's own.
  std::optional<fs::path> corpus_han = inputs.corpus_han;
  std::optional<fs::path> corpus_tl = inputs.corpus_tl;
  std::string attribution;
  ExampleLines examples;

  if (inputs.lexicon_dir) {
    const fs::path& dir = *inputs.lexicon_dir;
    for (const auto& source : lexicon_source_files()) {
      auto text = read_file(dir / source.file_name);
      if (!text) return std::unexpected(file_error(text.error()));
      auto imported = source.import(*text);
      if (!imported) return std::unexpected(BuildError{imported.error().text});
      report.rows += imported->rows;
      canonicalise_into(*imported, source.file_name, entries, report.skipped);
      // The example sentences come from the same text as this source's rows, so they are taken
      // while it is still loaded.
      if (source.code == SourceCode::palvotv) examples = palvotv_example_lines(*text);
    }
    if (!corpus_han) {
      corpus_han = dir / "corpus" / "news-han.txt";
      corpus_tl = dir / "corpus" / "news-tl.txt";
    }
    // The README is needed only when no attribution file is given, and then a missing section
    // fails the build. A build from TSV files alone may end with no attribution, in which case no
    // attribution file is written.
    if (!inputs.attribution) {
      auto readme = read_file(dir / "README.md");
      if (!readme) return std::unexpected(file_error(readme.error()));
      attribution = attribution_section(*readme);
      if (attribution.empty()) {
        return std::unexpected(BuildError{fmt::format("{}: no attribution section", (dir / "README.md").string())});
      }
    }
  }
  for (const auto& path : inputs.tsv_files) {
    auto text = read_file(path);
    if (!text) return std::unexpected(file_error(text.error()));
    auto imported = import_tsv(*text);
    if (!imported) return std::unexpected(BuildError{fmt::format("{}: {}", path.string(), imported.error().text)});
    report.rows += imported->rows;
    canonicalise_into(*imported, path.filename().string(), entries, report.skipped);
  }
  if (inputs.attribution) {
    auto text = read_file(*inputs.attribution);
    if (!text) return std::unexpected(file_error(text.error()));
    attribution = std::move(*text);
  }

  // Stays empty when there is no corpus, and the stages below then run on zero counts.
  CorpusCounts corpus;
  if (corpus_han) {
    auto han = read_file(*corpus_han);
    if (!han) return std::unexpected(file_error(han.error()));
    auto tl = read_file(*corpus_tl);
    if (!tl) return std::unexpected(file_error(tl.error()));
    corpus = count_corpus(*han, *tl, &canonical_corpus_word);
    // Skipped corpus lines carry the name of the Han file, though the line number applies to both
    // texts.
    report.skipped.merge(corpus.skipped, corpus_han->filename().string());
  }
  report.corpus_tokens = corpus.tokens;
  report.held_out_lines = corpus.held_out.size();

  // Comes before the other derivations so that they treat these words as existing entries.
  if (inputs.corpus_word_source) {
    const auto added = corpus_word_entries(corpus, entries, *inputs.corpus_word_source, inputs.corpus_word_min_count);
    report.corpus_word_records = added.size();
    entries.insert(entries.end(), added.begin(), added.end());
  }

  // Computed even when no character records are wanted, since compile_dictionary takes the
  // readings as well.
  const auto characters = character_readings(entries, corpus);
  if (inputs.character_min_weight > 0) {
    const auto added = character_entries(characters, entries, inputs.character_min_weight, source_bit(SourceCode::dev));
    report.character_records = added.size();
    entries.insert(entries.end(), added.begin(), added.end());
  }

  // Left empty when pair_min_count is 0, so switching off the pair records also withholds the
  // pairs from compile_dictionary.
  PairCounts pairs;
  if (inputs.pair_min_count > 0) {
    pairs = pair_phrases(corpus, inputs.pair_min_count);
    const auto added = phrase_entries(pairs, entries, source_bit(SourceCode::dev));
    report.pair_records = added.size();
    entries.insert(entries.end(), added.begin(), added.end());
  }

  // The example sentences illustrate the rows of their own source, which stays out of the phrase counts too.
  const auto phrases = phrase_words(entries, source_bit(SourceCode::palvotv));
  // The switch governs only the extra records; the phrase counts reach compile_dictionary either
  // way.
  if (inputs.phrase_word_records) {
    const auto added = phrase_entries(phrases, entries, source_bit(SourceCode::dev));
    report.phrase_word_records = added.size();
    entries.insert(entries.end(), added.begin(), added.end());
  }
  // The entry list is moved from here and must not be used afterwards. Positions in merged
  // determine the record ids, so nothing may reorder it from now on.
  const auto merged = in_record_order(merge_entries(std::move(entries)));
  // Record ids are position + 1 in 32 bits. The limit keeps the largest id below UINT32_MAX and
  // lets the 32-bit loop counter reach the end.
  if (merged.size() >= UINT32_MAX) return std::unexpected(BuildError{"too many records"});
  const CompiledDictionary dictionary = compile_dictionary(merged, corpus, inputs.model, characters, pairs, phrases);
  const auto associations = compile_associations(dictionary, corpus, inputs.model);
  report.records = dictionary.records.size();
  report.bigram_pairs = dictionary.pairs.size();
  report.association_keys = associations.size();

  // Prefix index.
  std::vector<std::string> index;
  std::vector<std::string> readings;
  readings.reserve(merged.size());
  for (std::uint32_t i = 0; i < merged.size(); ++i) {
    // Ids count from 1, so merged[0] is record 1, and each key of a record becomes an entry of its
    // own.
    for (const auto& key : record_index_keys(merged[i])) index.push_back(index_entry(key, i + 1));
    readings.push_back(merged[i].roman);
  }
  // The id is part of the entry, so only a key repeated within one record is removed; two records
  // that share a key keep one entry each. Strings compare as unsigned bytes, so the 0xFF after "a"
  // sorts behind the entries for "ab".
  std::sort(index.begin(), index.end());
  index.erase(std::unique(index.begin(), index.end()), index.end());
  report.index_keys = index.size();
  auto fst = writer::build_transducer_set(index);
  if (!fst) return std::unexpected(BuildError{fmt::format("dictionary.fst: {}", fst.error().text)});

  // Records and the word-transition model.
  writer::DictionaryInput bin_input;
  bin_input.records.reserve(dictionary.records.size());
  for (const auto& r : dictionary.records) {
    bin_input.records.push_back(writer::RecordInput{r.entry.roman, r.entry.han, r.entry.frequency, r.entry.sources,
                                              r.entry.subcollections, r.cost, r.syllable_count});
  }
  bin_input.token_total = dictionary.model.token_total;
  bin_input.vocabulary_size = dictionary.model.vocabulary_size;
  bin_input.alpha = dictionary.model.alpha;
  bin_input.discount = dictionary.model.discount;
  bin_input.bigrams.reserve(dictionary.pairs.size());
  // Shifts positions to the 1-based ids used in the prefix index: the pair (0, 4) is written as
  // (1, 5).
  for (const auto& p : dictionary.pairs) bin_input.bigrams.push_back({p.left + 1, p.right + 1, p.count});
  auto bin = writer::write_dictionary(bin_input);
  if (!bin) return std::unexpected(BuildError{fmt::format("dictionary.bin: {}", bin.error().text)});

  std::vector<writer::AssociationInputKey> association_input;
  association_input.reserve(associations.size());
  for (const auto& k : associations) {
    writer::AssociationInputKey key{k.key, {}};
    for (const auto& e : k.entries) key.entries.push_back({e.next_word, e.next_tl, e.weight, e.source_mask});
    association_input.push_back(std::move(key));
  }
  auto assoc = writer::write_associations(std::move(association_input));
  if (!assoc) return std::unexpected(BuildError{fmt::format("association.bin: {}", assoc.error().text)});

  // Uses the readings gathered in the index loop, one for each merged record.
  const auto syllables = syllable_inventory_keys(readings);
  report.syllable_keys = syllables.size();
  auto inventory = writer::build_transducer_set(syllables);
  if (!inventory) return std::unexpected(BuildError{fmt::format("syllables.fst: {}", inventory.error().text)});

  // The first change to the output folder. A folder that already exists is no error.
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) return std::unexpected(BuildError{fmt::format("cannot create {}: {}", out_dir.string(), ec.message())});
  // Slots 0 to 3 follow the order statistics_line prints. Each file is replaced on its own, so a
  // failure midway can leave new files beside old ones.
  if (auto w = write_artefact(out_dir / kDictionaryFst, *fst, report.bytes[0]); !w) return std::unexpected(w.error());
  if (auto w = write_artefact(out_dir / kDictionaryBin, *bin, report.bytes[1]); !w) return std::unexpected(w.error());
  if (auto w = write_artefact(out_dir / kAssociationBin, *assoc, report.bytes[2]); !w) return std::unexpected(w.error());
  if (auto w = write_artefact(out_dir / kSyllablesFst, *inventory, report.bytes[3]); !w) {
    return std::unexpected(w.error());
  }
  if (auto w = write_short_keys_file(out_dir); !w) {
    return std::unexpected(BuildError{fmt::format("short_keys.bin: {}", w.error())});
  }

  // Written even when no line was held out, in which case it holds just the heading.
  std::string evaluation = "# held-out corpus lines: Han words<TAB>TL words\n";
  for (const auto& line : corpus.held_out) evaluation += line + '\n';
  if (auto w = write_file_atomically(out_dir / kEvaluationFile, evaluation); !w) {
    return std::unexpected(file_error(w.error()));
  }
  // Depends on the number of sentences, not of aligned lines, so a source whose sentences all fail
  // to align still gets a file with only the heading.
  if (examples.sentences > 0) {
    std::string text = "# example sentences of palvotv.csv, never counted: Han words<TAB>TL words\n";
    for (const auto& line : examples.lines) text += line + '\n';
    if (auto w = write_file_atomically(out_dir / kExampleEvaluationFile, text); !w) {
      return std::unexpected(file_error(w.error()));
    }
  }
  report.example_lines = examples.lines.size();
  report.example_sentences = examples.sentences;
  if (!attribution.empty()) {
    if (auto w = write_file_atomically(out_dir / kAttributionFile, attribution); !w) {
      return std::unexpected(file_error(w.error()));
    }
  }

  // Taken after the last write, so the time covers reading, computing and writing.
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

}  // namespace palvo::dict_build
