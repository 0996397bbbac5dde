#include "tools/dict-build/importers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "engine/common/unicode.h"
#include "engine/phonetics/char_class.h"
#include "tools/dict-build/csv_reader.h"

namespace palvo::dict_build {
namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  bool changed = true;
  while (changed && !s.empty()) {
    changed = false;
    const char f = s.front();
    if (f == ' ' || f == '\t' || f == '\r' || f == '\n') { s.remove_prefix(1); changed = true; }
    else if (s.starts_with(kIdeographicSpace)) { s.remove_prefix(kIdeographicSpace.size()); changed = true; }
    if (s.empty()) break;
    const char b = s.back();
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n') { s.remove_suffix(1); changed = true; }
    else if (s.ends_with(kIdeographicSpace)) { s.remove_suffix(kIdeographicSpace.size()); changed = true; }
  }
  return s;
}

std::expected<std::vector<CsvRow>, ImportError> read_table(std::string_view text, std::string_view file,
                                                          std::initializer_list<std::string_view> header) {
  auto rows = parse_csv(text);
  if (!rows) return std::unexpected(ImportError{fmt::format("{}: line {}: {}", file, rows.error().line, rows.error().text)});
  if (rows->empty()) return std::unexpected(ImportError{fmt::format("{}: empty file", file)});
  const auto& head = rows->front().fields;
  bool same = head.size() == header.size();
  std::size_t i = 0;
  for (auto name : header) {
    if (!same) break;
    same = trim(head[i++]) == name;
  }
  if (!same) {
    std::string want;
    for (auto name : header) want += fmt::format("{}{}", want.empty() ? "" : ",", name);
    return std::unexpected(ImportError{fmt::format("{}: unexpected header (expected {})", file, want)});
  }
  rows->erase(rows->begin());
  return std::move(*rows);
}

// Pairs the readings of a row with its Han forms: one to one when the counts agree, otherwise one side must hold a
// single value that goes with every value of the other. The first pair is the row's main word, the rest variants.
bool pair_values(const std::vector<std::string>& readings, const std::vector<std::string>& hans, const RawEntry& base,
                 std::vector<RawEntry>& out) {
  const std::size_t n = std::max(readings.size(), hans.size());
  if (!(readings.size() == hans.size() || readings.size() == 1 || hans.size() <= 1)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    RawEntry e = base;
    e.reading = readings.size() == 1 ? readings[0] : readings[i];
    e.han = hans.empty() ? std::string() : (hans.size() == 1 ? hans[0] : hans[i]);
    e.variant = base.variant || i > 0;
    out.push_back(std::move(e));
  }
  return true;
}

// Adds the pairs of one row, counting the row when it yields nothing.
void add_row(ImportResult& result, const std::vector<std::string>& readings, const std::vector<std::string>& hans,
             const RawEntry& base, std::string_view row_text) {
  if (readings.empty()) {
    result.skipped.add(SkipCause::missing_reading, base.line, row_text);
    return;
  }
  if (!pair_values(readings, hans, base, result.entries)) {
    result.skipped.add(SkipCause::reading_count_mismatch, base.line, row_text);
  }
}

std::string joined(const std::vector<std::string>& fields) {
  std::string out;
  for (const auto& f : fields) {
    if (!out.empty()) out += " | ";
    out += f;
  }
  return out;
}

// The frame every CSV source shares: the header checked, each data row counted and a row of the wrong width
// skipped; `add_entries(result, row, base)` turns a well-formed row into entries made from `base`, which carries
// the source, the scripts and the row's line.
template <class AddEntries>
ImportOutcome import_table(std::string_view text, std::string_view file, std::initializer_list<std::string_view> header,
                           RawEntry base, AddEntries add_entries) {
  auto rows = read_table(text, file, header);
  if (!rows) return std::unexpected(rows.error());
  ImportResult result;
  for (const auto& row : *rows) {
    ++result.rows;
    if (row.fields.size() != header.size()) {
      result.skipped.add(SkipCause::malformed_row, row.line, joined(row.fields));
      continue;
    }
    base.line = row.line;
    add_entries(result, row, base);
  }
  return result;
}

RawEntry source_base(SourceCode code, Script reading_script, Script han_script) {
  RawEntry base;
  base.reading_script = reading_script;
  base.han_script = han_script;
  base.source = code;
  return base;
}

// A source whose reading and Han cells each list values cut at `separators`, paired by add_row.
ImportOutcome import_paired_table(std::string_view text, std::string_view file,
                                  std::initializer_list<std::string_view> header, RawEntry base,
                                  std::size_t reading_column, std::size_t han_column,
                                  std::initializer_list<std::string_view> separators) {
  return import_table(text, file, header, std::move(base),
                      [&](ImportResult& result, const CsvRow& row, const RawEntry& row_base) {
                        add_row(result, split_values(row.fields[reading_column], separators),
                                split_values(row.fields[han_column], separators), row_base, joined(row.fields));
                      });
}

// Pieces between spaces and hyphens.
std::size_t syllables_in(std::string_view reading) {
  std::size_t n = 0;
  bool in_piece = false;
  for (char c : reading) {
    const bool sep = c == ' ' || c == '-';
    if (!sep && !in_piece) ++n;
    in_piece = !sep;
  }
  return n;
}

// The readings of a cell cut at "/". In a phrase the "/" may bind the variants of one word instead of the whole
// cell ("Gua2 teh-beh/teh-bueh be7-hu3/bue7-hu3--ah" for 我咧欲袂赴矣): then the cut pieces do not read the one
// Han form, while the phrase with the first variant of every word does; that phrase comes first and the one with
// every last variant second.
std::vector<std::string> slash_readings(std::string_view cell, std::string_view han_cell) {
  auto whole = split_values(cell, {"/"});
  const auto hans = split_values(han_cell, {"/"});
  if (whole.size() < 2 || hans.size() != 1 || cell.find(' ') == std::string_view::npos) return whole;
  const auto chars = unicode::char_spans(hans[0]);
  if (!std::ranges::all_of(chars, [](const auto& c) { return phonetics::hanji::is_han_char(c.c); })) return whole;
  if (syllables_in(whole[0]) == chars.size()) return whole;
  std::string first, last;
  for (const auto& word : split_values(cell, {" "})) {
    const auto variants = split_values(word, {"/"});
    if (variants.empty()) continue;
    if (!first.empty()) first += ' ', last += ' ';
    first += variants.front();
    last += variants.back();
    // A neutral-tone ending written once after the last variant belongs to every variant (bē-hù/buē-hù--ah).
    const auto ending = variants.back().find("--");
    if (variants.size() > 1 && ending != std::string::npos && variants.front().find("--") == std::string::npos) {
      first += variants.back().substr(ending);
    }
  }
  if (syllables_in(first) != chars.size()) return whole;
  std::vector<std::string> out{first};
  if (last != first && syllables_in(last) == chars.size()) out.push_back(last);
  return out;
}

// The three sources exported from the same dictionary tool share one layout.
ImportOutcome import_kip_table(std::string_view text, std::string_view file, SourceCode code,
                               std::initializer_list<std::string_view> header, std::size_t han_column) {
  constexpr std::size_t kKipUnicode = 3, kKipInput = 4;
  // sitbut only has the POJ-written Han form.
  const Script han_script = code == SourceCode::sitbut ? Script::poj : Script::tl;
  return import_table(text, file, header, source_base(code, Script::tl, han_script),
                      [&](ImportResult& result, const CsvRow& row, const RawEntry& base) {
                        std::string_view reading_cell = trim(row.fields[kKipInput]);
                        if (reading_cell.empty()) reading_cell = trim(row.fields[kKipUnicode]);
                        add_row(result, slash_readings(reading_cell, row.fields[han_column]),
                                split_values(row.fields[han_column], {"/"}), base, joined(row.fields));
                      });
}

}  // namespace

std::vector<std::string> split_values(std::string_view cell, std::initializer_list<std::string_view> separators) {
  std::vector<std::string> out;
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    const auto piece = trim(cell.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
  };
  for (std::size_t i = 0; i < cell.size();) {
    bool cut = false;
    for (auto sep : separators) {
      if (!sep.empty() && cell.substr(i).starts_with(sep)) {
        flush(i);
        i += sep.size();
        start = i;
        cut = true;
        break;
      }
    }
    if (!cut) ++i;
  }
  flush(cell.size());
  return out;
}

ImportOutcome import_taihoa(std::string_view text) {
  return import_table(
      text, "taihoa.csv", {"ID", "台語羅馬字", "台語羅馬字2", "台語漢字", "華語對譯", "英文", "freq", "pos_h"},
      source_base(SourceCode::taihoa, Script::poj_ascii, Script::poj_ascii),
      [](ImportResult& result, const CsvRow& row, const RawEntry& base) {
        // A few cells list alternatives with "/", "；" or ","; the second column holds one more alternative.
        auto readings = split_values(row.fields[1], {"/", "；", ","});
        const std::size_t main_count = readings.size();
        for (auto& alt : split_values(row.fields[2], {"/", "；", ","})) readings.push_back(std::move(alt));
        if (main_count == 0) {
          result.skipped.add(SkipCause::missing_reading, row.line, joined(row.fields));
          return;
        }
        const std::string han(trim(row.fields[3]));
        for (std::size_t i = 0; i < readings.size(); ++i) {
          RawEntry e = base;
          e.reading = std::move(readings[i]);
          e.han = han;
          e.variant = i > 0;
          result.entries.push_back(std::move(e));
        }
      });
}

ImportOutcome import_ipalvo(std::string_view text) {
  return import_kip_table(text, "ipalvo.csv", SourceCode::ipalvo,
                          {"DictWordID", "PojUnicode", "PojInput", "KipUnicode", "KipInput", "HanLoTaibunPoj",
                           "HanLoTaibunKip", "HoaBun", "DataProvidedBy"},
                          6);
}

ImportOutcome import_sitbut(std::string_view text) {
  return import_kip_table(text, "sitbut.csv", SourceCode::sitbut,
                          {"DictWordID", "PojUnicode", "PojInput", "KipUnicode", "KipInput", "HanLoTaibunPoj",
                           "PageNumber"},
                          5);
}

ImportOutcome import_palvotv(std::string_view text) {
  return import_paired_table(text, "palvotv.csv", {"id", "漢字", "KPL", "POJ", "對應華語", "標籤", "例句漢羅", "例句KPL"},
                             source_base(SourceCode::palvotv, Script::tl, Script::tl), 2, 1, {"/"});
}

ImportOutcome import_stti(std::string_view text) {
  // One value per line: the n-th Han form goes with the n-th reading.
  return import_paired_table(text, "stti.csv", {"編號", "中文", "分類", "臺灣台語詞彙(漢字)", "KPL"},
                             source_base(SourceCode::stti, Script::tl, Script::tl), 4, 3, {"\r\n", "\n"});
}

ImportOutcome import_tsv(std::string_view text) {
  text = strip_bom(text);
  ImportResult result;
  std::size_t line_no = 0;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (trim(line).empty() || line.starts_with('#')) continue;
    ++result.rows;
    std::vector<std::string_view> cells;
    for (std::size_t start = 0;;) {
      const auto tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (cells.size() > 5) {
      result.skipped.add(SkipCause::malformed_row, line_no, line);
      continue;
    }
    cells.resize(5);
    RawEntry e;
    e.reading = std::string(trim(cells[0]));
    e.han = std::string(trim(cells[1]));
    e.line = line_no;
    if (e.reading.empty()) {
      result.skipped.add(SkipCause::missing_reading, line_no, line);
      continue;
    }
    bool ok = true;
    bool have_source = false;
    for (const auto& name : split_values(cells[2], {","})) {
      if (name == "variant") {
        e.variant = true;
      } else if (auto code = source_code_from_name(name); code && !have_source) {
        e.source = *code;
        have_source = true;
      } else {
        ok = false;  // unknown name, or a second source: one row, one source
      }
    }
    auto parse_number = [&ok](std::string_view cell, auto& value, std::uint64_t max) {
      cell = trim(cell);
      if (cell.empty()) return;
      std::uint64_t v = 0;
      const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
      if (ec != std::errc() || end != cell.data() + cell.size() || v > max) {
        ok = false;
        return;
      }
      value = static_cast<std::remove_reference_t<decltype(value)>>(v);
    };
    parse_number(cells[3], e.subcollections, kSubcollectionMask);
    parse_number(cells[4], e.frequency, UINT32_MAX);
    if (!ok) {
      result.skipped.add(SkipCause::malformed_row, line_no, line);
      continue;
    }
    result.entries.push_back(std::move(e));
  }
  return result;
}

const std::vector<SourceFile>& lexicon_source_files() {
  static const std::vector<SourceFile> kFiles = {
      {"palvotv.csv", SourceCode::palvotv, &import_palvotv},
      {"ipalvo.csv", SourceCode::ipalvo, &import_ipalvo},
      {"sitbut.csv", SourceCode::sitbut, &import_sitbut},
      {"taihoa.csv", SourceCode::taihoa, &import_taihoa},
      {"stti.csv", SourceCode::stti, &import_stti},
  };
  return kFiles;
}

}  // namespace palvo::dict_build
