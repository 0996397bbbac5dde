#include "engine/userdata/frequency_view.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>

#include "engine/phonetics/khinsiann.h"
#include "engine/userdata/learning_capacity.h"

namespace palvo::userdata::frequency {

namespace {

// The stored times in seconds as the look-up statement reads them before holding them to the clock, and the raw
// values, which tell a stored "now" (read as the clock at each look-up) from a fixed time.
constexpr std::string_view kAllRows =
    "SELECT word, tl, count, abbrev_count, CAST(strftime('%s', last_used) AS INTEGER),\n"
    "  CAST(strftime('%s', abbrev_last_used) AS INTEGER), last_used, abbrev_last_used\n"
    "FROM user_frequency;";

// SQLite's date functions read a text or blob up to its first NUL and take "now", in any case, as the clock.
bool reads_as_clock(const Statement& statement, int column) {
  const int type = sqlite3_column_type(statement.raw(), column);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return false;
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.raw(), column));
  const int size = sqlite3_column_bytes(statement.raw(), column);
  if (bytes == nullptr) return false;
  const std::string_view text(bytes, static_cast<std::size_t>(size));
  const std::string_view until_nul = text.substr(0, text.find('\0'));
  if (until_nul.size() != 3) return false;
  constexpr std::string_view kNow = "now";
  for (std::size_t i = 0; i < 3; ++i) {
    char c = until_nul[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kNow[i]) return false;
  }
  return true;
}

std::size_t hash_of(std::string_view word) { return std::hash<std::string_view>{}(word); }

}  // namespace

std::int64_t clock_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

std::int64_t FrequencyView::time_ms(std::int64_t stored_s, std::int64_t now_s) {
  if (stored_s == kNoTime) return 0;
  const std::int64_t seconds = stored_s == kClockTime ? now_s : std::min(stored_s, now_s);
  return seconds * 1000;
}

std::expected<FrequencyView, SqliteError> FrequencyView::load(Connection& reader) {
  FrequencyView view;
  std::vector<Row> rows;
  {
    auto statement = reader.prepare(kAllRows);
    if (!statement) return std::unexpected(std::move(statement.error()));
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      // The look-up compares the word with bound texts: a word of another type meets none.
      if (sqlite3_column_type(statement->raw(), 0) != SQLITE_TEXT) continue;
      Row row;
      const std::string_view word = statement->column_text_view(0);
      row.word_offset = static_cast<std::uint32_t>(view.text_.size());
      row.word_length = static_cast<std::uint32_t>(word.size());
      view.text_.append(word);
      auto count = capacity::integer_column(*statement, 2);
      auto abbrev = capacity::integer_column(*statement, 3);
      auto last_used = capacity::integer_column(*statement, 4);
      auto abbrev_last_used = capacity::integer_column(*statement, 5);
      if (sqlite3_column_type(statement->raw(), 1) != SQLITE_TEXT || !count || !abbrev || !last_used ||
          !abbrev_last_used) {
        row.count = -1;
        rows.push_back(row);
        continue;
      }
      const std::string_view tl = statement->column_text_view(1);
      row.tl_offset = static_cast<std::uint32_t>(view.text_.size());
      row.tl_length = static_cast<std::uint32_t>(tl.size());
      view.text_.append(tl);
      const std::int64_t held = capacity::clamp_count(*count);
      row.count = static_cast<std::int32_t>(held);
      row.abbrev_count = static_cast<std::int32_t>(std::clamp<std::int64_t>(*abbrev, 0, held));
      const auto stored_time = [&](int column) {
        if (reads_as_clock(*statement, column + 2)) return kClockTime;
        if (sqlite3_column_type(statement->raw(), column) == SQLITE_NULL) return kNoTime;
        return statement->column_int64(column);
      };
      row.last_used_s = stored_time(4);
      row.abbrev_last_used_s = stored_time(5);
      rows.push_back(row);
    }
  }
  std::sort(rows.begin(), rows.end(), [&view](const Row& a, const Row& b) {
    if (const int c = view.word_of(a).compare(view.word_of(b)); c != 0) return c < 0;
    return view.tl_of(a) < view.tl_of(b);
  });
  view.rows_ = std::move(rows);
  std::size_t words = 0;
  for (std::size_t i = 0; i < view.rows_.size(); ++i) {
    if (i == 0 || view.word_of(view.rows_[i]) != view.word_of(view.rows_[i - 1])) ++words;
  }
  view.slots_.assign(std::bit_ceil(std::max<std::size_t>(words * 2, 16)), 0);
  const std::size_t mask = view.slots_.size() - 1;
  for (std::size_t i = 0; i < view.rows_.size(); ++i) {
    const std::string_view word = view.word_of(view.rows_[i]);
    if (i > 0 && word == view.word_of(view.rows_[i - 1])) continue;
    std::size_t slot = hash_of(word) & mask;
    while (view.slots_[slot] != 0) slot = (slot + 1) & mask;
    view.slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
  view.marks_.assign(view.rows_.size(), 0);
  view.text_.shrink_to_fit();
  // The view answers every look-up from now on: the pages this read brought into the reader's cache are not
  // needed again.
  sqlite3_db_release_memory(reader.raw());
  return view;
}

std::size_t FrequencyView::find(std::string_view word) const {
  if (rows_.empty()) return rows_.size();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash_of(word) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::size_t first = slots_[slot] - 1;
    if (word_of(rows_[first]) == word) return first;
  }
  return rows_.size();
}

std::expected<std::vector<FrequencyRow>, SqliteError> FrequencyView::rows_for_keys(std::span<const std::string> keys,
                                                                                   std::int64_t now_s) const {
  std::vector<FrequencyRow> found;
  for (const std::string& key : keys) {
    for (std::size_t i = find(key); i < rows_.size() && word_of(rows_[i]) == key; ++i) {
      const Row& row = rows_[i];
      if (row.count < 0) {
        return std::unexpected(SqliteError{SQLITE_MISMATCH, "a frequency row of the word does not decode"});
      }
      found.push_back(FrequencyRow{std::string(key), std::string(tl_of(row)), row.count,
                                   time_ms(row.last_used_s, now_s), row.abbrev_count,
                                   time_ms(row.abbrev_last_used_s, now_s)});
    }
  }
  return found;
}

std::expected<std::vector<FrequencyRow>, SqliteError> FrequencyView::rows_for_words(
    std::span<const std::string> words, std::int64_t now_s) const {
  std::vector<FrequencyRow> found;
  if (rows_.empty()) return found;
  std::vector<std::size_t> answered;
  const auto unmark = [&] {
    for (const std::size_t first : answered) marks_[first] = 0;
  };
  for (const std::string& word : words) {
    const auto key = phonetics::khinsiann::learning_hanji_key(word);
    const std::string_view text = key.view();
    const std::size_t first = find(text);
    if (first == rows_.size() || marks_[first] != 0) continue;
    marks_[first] = 1;
    answered.push_back(first);
    for (std::size_t i = first; i < rows_.size() && word_of(rows_[i]) == text; ++i) {
      const Row& row = rows_[i];
      if (row.count < 0) {
        unmark();
        return std::unexpected(SqliteError{SQLITE_MISMATCH, "a frequency row of the word does not decode"});
      }
      found.push_back(FrequencyRow{std::string(text), std::string(tl_of(row)), row.count,
                                   time_ms(row.last_used_s, now_s), row.abbrev_count,
                                   time_ms(row.abbrev_last_used_s, now_s)});
    }
  }
  unmark();
  return found;
}

std::size_t FrequencyView::held_bytes() const {
  return text_.capacity() + rows_.capacity() * sizeof(Row) + slots_.capacity() * sizeof(std::uint32_t) +
         marks_.capacity();
}

std::expected<const FrequencyView*, SqliteError> current_view(Connection& reader) {
  auto& held = reader.kept<HeldFrequencyView>();
  auto version = read_round::data_version(reader, held.version_check);
  if (!version) return std::unexpected(std::move(version.error()));
  if (!held.view || *version != held.data_version) {
    held.view.reset();
    auto loaded = FrequencyView::load(reader);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    held.view = std::move(*loaded);
    held.data_version = *version;
  }
  return &*held.view;
}

}  // namespace palvo::userdata::frequency
