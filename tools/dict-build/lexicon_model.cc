/*
 * Gives source codes and skip causes their text names and keeps the account of rows left out of
 * the lexicon. Source names are looked up in both directions through one table, so reading and
 * printing a name cannot disagree. The account has a counter per cause and a list of rows.
 */
#include "tools/dict-build/lexicon_model.h"

#include <utility>

namespace palvo::dict_build {
namespace {

constexpr std::pair<SourceCode, std::string_view> kSourceNames[] = {
    {SourceCode::kautian, "kautian"}, {SourceCode::palvotv, "palvotv"}, {SourceCode::ipalvo, "ipalvo"},
    {SourceCode::sitbut, "sitbut"},   {SourceCode::taihoa, "taihoa"},   {SourceCode::taijit, "taijit"},
    {SourceCode::kungge, "kungge"},   {SourceCode::stti, "stti"},       {SourceCode::khpoo, "khpoo"},
    {SourceCode::khiin, "khiin"},     {SourceCode::lkk, "lkk"},         {SourceCode::dev, "dev"},
};

}  // namespace

// The match is exact and case-sensitive. import_tsv handles "variant" before asking here and skips
// a row whose source name is not found.
std::optional<SourceCode> source_code_from_name(std::string_view name) {
  for (const auto& [code, text] : kSourceNames) {
    if (text == name) return code;
  }
  return std::nullopt;
}

std::string_view source_name(SourceCode code) {
  for (const auto& [c, text] : kSourceNames) {
    if (c == code) return text;
  }
  return "unknown";
}

// Without a default label, a compiler that checks enum switches can point out a new cause that has
// no name yet.
std::string_view skip_cause_name(SkipCause cause) {
  switch (cause) {
    case SkipCause::malformed_row: return "malformed_row";
    case SkipCause::missing_reading: return "missing_reading";
    case SkipCause::unreadable_reading: return "unreadable_reading";
    case SkipCause::unreadable_han: return "unreadable_han";
    case SkipCause::reading_count_mismatch: return "reading_count_mismatch";
    case SkipCause::too_long: return "too_long";
    case SkipCause::corpus_line_misaligned: return "corpus_line_misaligned";
    case SkipCause::corpus_word_unreadable: return "corpus_word_unreadable";
    case SkipCause::junk_han: return "junk_han";
    case SkipCause::han_syllable_mismatch: return "han_syllable_mismatch";
    case SkipCause::count_: break;
  }
  return "unknown";
}

std::uint64_t SkipCounts::total() const {
  std::uint64_t sum = 0;
  for (auto n : counts) sum += n;
  return sum;
}

// `cause` indexes the array directly, so it must be below count_. The origin stays empty until
// merge fills it in.
void SkipCounts::add(SkipCause cause, std::size_t line, std::string_view text) {
  counts[static_cast<std::size_t>(cause)] += 1;
  rows.push_back(SkippedRow{{}, line, cause, std::string(text)});
}

void SkipCounts::merge(const SkipCounts& other, std::string_view origin) {
  for (std::size_t i = 0; i < kSkipCauseCount; ++i) counts[i] += other.counts[i];
  for (const auto& row : other.rows) {
    rows.push_back(row);
    // A name once set survives later merges: a row labelled "stti.csv" keeps it when its counts
    // are merged again under another origin.
    if (rows.back().origin.empty()) rows.back().origin = origin;
  }
}

}  // namespace palvo::dict_build
