// Importers of the lexicon sources. Each turns the text of one source file into raw (reading, Han form) pairs;
// canonicalisation through phonetics happens afterwards (canonical_entry.h). Rows that cannot be used are counted
// by cause, never dropped silently.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dict-build/lexicon_model.h"

namespace palvo::dict_build {

struct ImportResult {
  std::vector<RawEntry> entries;
  SkipCounts skipped;
  std::size_t rows = 0;  // data rows read, header excluded
};

struct ImportError {
  std::string text;
};

using ImportOutcome = std::expected<ImportResult, ImportError>;

ImportOutcome import_taihoa(std::string_view text);
ImportOutcome import_ipalvo(std::string_view text);
ImportOutcome import_sitbut(std::string_view text);
ImportOutcome import_palvotv(std::string_view text);
ImportOutcome import_stti(std::string_view text);

// Our own format, one word per line, fields separated by tabs:
//   reading  Han form  sources  sub-collections  frequency
// The reading is TL (tone marks or digits); the Han form may be empty; sources is a comma-separated list of
// source names (default "dev"), "variant" marking a variant form; sub-collections and frequency are decimal
// numbers (default 0). Blank lines and lines starting with "#" are skipped.
ImportOutcome import_tsv(std::string_view text);

// A source file of the lexicon folder and the importer that reads it.
struct SourceFile {
  std::string_view file_name;
  SourceCode code;
  ImportOutcome (*import)(std::string_view);
};
// The five dictionaries of the lexicon folder, in a fixed order.
const std::vector<SourceFile>& lexicon_source_files();

// Cuts a multi-value cell at any of the separators, trims white space (ASCII and U+3000) from each piece and
// drops empty pieces.
std::vector<std::string> split_values(std::string_view cell, std::initializer_list<std::string_view> separators);

}  // namespace palvo::dict_build
