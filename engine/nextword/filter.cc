/*
 * Turns raw prediction rows from the dictionary and the user's history into the ranked list to
 * display. Rows are merged per word and reading, written variants are folded together, and the
 * survivors are rendered as text with a score. The list is then sorted, stripped of repeated
 * romanisations in Roman-only mode, cut to the limit and, in combined mode, split into separate
 * Han and Roman cells. Folding needs the original readings, so it comes before rendering.
 */
#include "engine/nextword/filter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/common/hash.h"
#include "engine/nextword/text_rules.h"

namespace palvo::nextword {
namespace {

// 168 hours is one week; with 0.693 as ln 2, the recency factor halves each week.
constexpr double kHalfLifeHours = 168.0;
constexpr double kLn2 = 0.693;
constexpr double kMsPerHour = 3'600'000.0;
// Lower bounds for the recency factor: 0.3 below three uses, 0.95 from three on, so a habitual
// word hardly fades.
constexpr double kFloorFewUses = 0.3;
constexpr double kFloorManyUses = 0.95;

struct MergedRow {
  std::string hanji;
  std::string tl;
  double dict_score = 0.0;
  double user_score = 0.0;
  bool has_user_row = false;
  // Folded rows are marked, not erased, because the groups refer to rows by position.
  bool folded_away = false;
};

using TextPair = std::pair<std::string, std::string>;

struct TextPairHash {
  std::size_t operator()(const TextPair& key) const noexcept {
    const std::size_t a = std::hash<std::string>{}(key.first);
    const std::size_t b = std::hash<std::string>{}(key.second);
    return common::hash_combine(a, b);
  }
};

bool has_separator(std::string_view tl) { return tl.find_first_of("- ") != std::string_view::npos; }

double non_negative(std::int64_t count) { return count < 0 ? 0.0 : static_cast<double>(count); }

std::expected<std::vector<MergedRow>, NextWordError> merge(std::span<const RawNextWordPrediction> raw,
                                                           std::int64_t now_ms) {
  std::vector<MergedRow> rows;
  std::unordered_map<TextPair, std::size_t, TextPairHash> index;
  for (const auto& row : raw) {
    // Skipped before the source is looked at, so a row without Han text cannot cause an
    // invalid-source error.
    if (row.hanji.empty()) continue;
    MergedRow scored{.hanji = row.hanji, .tl = row.tl};
    if (row.source == static_cast<std::int32_t>(Source::Dict)) {
      scored.dict_score = non_negative(row.count);
    } else if (row.source == static_cast<std::int32_t>(Source::User)) {
      scored.user_score = user_row_score(row.count, row.last_used_ms, now_ms);
      scored.has_user_row = true;
    } else {
      // One unknown source fails the whole call rather than dropping that row.
      return std::unexpected(NextWordError::invalid_source());
    }
    // Stores a position, not a pointer, since the vector may move its rows as it grows. Rows keep
    // the order in which they were first seen.
    auto [it, inserted] = index.try_emplace(TextPair{row.hanji, row.tl}, rows.size());
    if (inserted) {
      rows.push_back(std::move(scored));
      continue;
    }
    MergedRow& existing = rows[it->second];
    // Dictionary rows of one word add up; only the first user row of a word counts.
    if (scored.has_user_row && existing.has_user_row) continue;
    existing.dict_score += scored.dict_score;
    existing.user_score += scored.user_score;
    existing.has_user_row = existing.has_user_row || scored.has_user_row;
  }
  return rows;
}

// Written variants of one word (same Han text, same toneless reading) fold into the first hyphenated one, but
// only when every hyphenated variant reads the same once separators are ignored.
void fold_variants(std::vector<MergedRow>& rows, const PredictionConfig& config, const ReadingServices& readings) {
  std::unordered_map<TextPair, std::vector<std::size_t>, TextPairHash> groups;
  std::vector<const std::vector<std::size_t>*> group_order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto [it, inserted] = groups.try_emplace(TextPair{rows[i].hanji, readings.derive_notone(rows[i].tl)});
    it->second.push_back(i);
    // Pointers to map values survive rehashing. This list visits groups in first-seen order, which
    // the map itself does not promise.
    if (inserted) group_order.push_back(&it->second);
  }
  for (const auto* group : group_order) {
    if (group->size() < 2) continue;
    const auto anchor_at = std::ranges::find_if(*group, [&](std::size_t i) { return has_separator(rows[i].tl); });
    // Without a separated form there is no anchor, and the variants stay separate rows.
    if (anchor_at == group->end()) continue;
    const std::size_t anchor = *anchor_at;
    const auto rendered =
        readings.render_hanji_khinsiann(rows[anchor].hanji, rows[anchor].tl, config.khinsiann_in_hanji);
    // Starting after the anchor is enough, as earlier members have no separator. Unseparated
    // variants are not compared but are folded with the rest; one disagreeing separated variant
    // keeps the whole group apart.
    const bool consistent = std::all_of(std::next(anchor_at), group->end(), [&](std::size_t i) {
      if (!has_separator(rows[i].tl)) return true;
      if (!readings.roman_reading_eq(rows[i].tl, rows[anchor].tl)) return false;
      return !config.khinsiann_in_hanji ||
             readings.render_hanji_khinsiann(rows[i].hanji, rows[i].tl, config.khinsiann_in_hanji) == rendered;
    });
    if (!consistent) continue;
    for (const std::size_t i : *group) {
      if (i == anchor) continue;
      // Scores are added before the dictionary cap is applied, so the cap limits the folded total,
      // not each variant.
      rows[anchor].dict_score += rows[i].dict_score;
      rows[anchor].user_score += rows[i].user_score;
      rows[i].folded_away = true;
    }
  }
}

std::string display_roman(std::string_view tl, const PredictionConfig& config, const ReadingServices& readings) {
  // The spelling is converted first, so separators are then joined in the form that will be shown.
  std::string roman = shows_poj(config.input_mode) ? readings.rewrite_display_poj(tl) : std::string(tl);
  if (is_tps_mode(config.input_mode)) return roman;
  if (config.syllable_separator == kSeparatorNone) return readings.syllable_joiner_display(roman, "");
  if (config.syllable_separator == kSeparatorSpace) return readings.syllable_joiner_display(roman, " ");
  return roman;
}

std::vector<EnginePrediction> render(const std::vector<MergedRow>& rows, const PredictionConfig& config,
                                     const ReadingServices& readings) {
  std::vector<EnginePrediction> predictions;
  predictions.reserve(rows.size());
  for (const auto& row : rows) {
    if (row.folded_away) continue;
    std::string roman = display_roman(row.tl, config, readings);
    // With romanisation first, a row that has none is dropped; with Han first, it is shown as Han
    // text alone.
    if (!config.is_hanji_first && roman.empty()) continue;
    std::string han = readings.render_hanji_khinsiann(row.hanji, row.tl, config.khinsiann_in_hanji).value_or(row.hanji);
    // Only the dictionary part is capped; the user part can raise a word above that ceiling.
    double score = std::min(row.dict_score, kDictionaryCap) + row.user_score;
    if (std::isnan(score)) score = 0.0;  // the sort needs a strict weak order
    EnginePrediction prediction;
    prediction.tl = row.tl;
    prediction.score = score;
    if (roman.empty()) {
      prediction.text = han;
    } else {
      prediction.text = std::move(roman);
      // A non-empty subtitle therefore means that the main text is a romanisation, which the cell
      // split relies on.
      prediction.subtitle = han;
    }
    prediction.hanji = std::move(han);
    predictions.push_back(std::move(prediction));
  }
  return predictions;
}

// Walks the ranked list, so a repeated text keeps its highest place. Two rows with the same Han
// text but different romanisations give three cells: the Han text, the first romanisation and the
// second.
std::vector<EnginePrediction> split_cells(std::vector<EnginePrediction> predictions) {
  std::vector<EnginePrediction> cells;
  cells.reserve(predictions.size() * 2);
  std::unordered_set<std::string> han_shown;
  std::unordered_set<std::string> roman_shown;
  for (auto& prediction : predictions) {
    const bool han_cell = !prediction.hanji.empty() && han_shown.insert(prediction.hanji).second;
    const bool roman_cell =
        !prediction.subtitle.empty() && !prediction.text.empty() && roman_shown.insert(prediction.text).second;
    if (han_cell) {
      // Copied, because the original may still be moved into the Roman cell below.
      EnginePrediction cell = prediction;
      cell.cell_script = CellScript::Hanji;
      cells.push_back(std::move(cell));
    }
    if (roman_cell) {
      prediction.cell_script = CellScript::Roman;
      cells.push_back(std::move(prediction));
    }
  }
  return cells;
}

}  // namespace

// Zero and negative limits select the default; larger requests are held to the maximum.
std::int64_t effective_limit(std::int64_t limit) { return limit > 0 ? std::min(limit, kMaxLimit) : kDefaultLimit; }

double user_row_score(std::int64_t count, std::int64_t last_used_ms, std::int64_t now_ms) {
  const double uses = non_negative(count);
  // A last use in the future counts as age 0. Converting before subtracting avoids signed overflow
  // on extreme times.
  const double age_ms = std::max(0.0, static_cast<double>(now_ms) - static_cast<double>(last_used_ms));
  const double recency = std::exp(((age_ms / -kMsPerHour) / kHalfLifeHours) * kLn2);
  const double floor = count >= 3 ? kFloorManyUses : kFloorFewUses;
  // Used a week ago, recency is about 0.5: two uses count as 2 * 0.5 = 1, while three count as 3 *
  // 0.95 = 2.85 because the floor takes over. The base score is added even for a count of zero.
  return kUserBaseScore + kUserWeightPerCount * uses * std::max(recency, floor);
}

namespace filter {

std::expected<FilterResult, NextWordError> filter(std::uint64_t current_generation,
                                                  std::span<const RawNextWordPrediction> raw,
                                                  std::uint64_t query_generation, std::int64_t now_ms,
                                                  std::int32_t limit, const PredictionConfig& config,
                                                  const ReadingServices& readings) {
  // Checked before the rows are read, so a stale answer is reported as stale even if it holds an
  // invalid source.
  if (query_generation != current_generation) return FilterResult{.predictions = {}, .was_stale = true};
  const auto wanted = static_cast<std::size_t>(effective_limit(limit));

  auto merged = merge(raw, now_ms);
  if (!merged) return std::unexpected(std::move(merged.error()));
  fold_variants(*merged, config, readings);
  std::vector<EnginePrediction> predictions = render(*merged, config, readings);

  // Stable, so rows with equal scores keep their merged order.
  std::ranges::stable_sort(predictions, std::ranges::greater{}, &EnginePrediction::score);

  // Runs after sorting, so the best-scored row of each romanisation stays, and before the cut, so
  // repeats do not use up places.
  if (config.candidate_display_mode == kDisplayModeRomanOnly) {
    std::unordered_set<std::string> seen;
    std::vector<EnginePrediction> kept;
    kept.reserve(predictions.size());
    for (auto& prediction : predictions) {
      if (seen.insert(prediction.text).second) kept.push_back(std::move(prediction));
    }
    predictions = std::move(kept);
  }
  if (predictions.size() > wanted) predictions.resize(wanted);
  if (config.candidate_display_mode == kDisplayModeCombined && !is_tps_mode(config.input_mode)) {
    // The limit counts predictions, not cells: five predictions can become up to ten cells.
    predictions = split_cells(std::move(predictions));
  }
  return FilterResult{.predictions = std::move(predictions), .was_stale = false};
}

}  // namespace filter
}  // namespace palvo::nextword
