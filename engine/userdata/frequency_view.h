// The frequency table as the typing path reads it, held in memory by the store's reader until the file changes.
// A phonetic-symbol key asks for the rows of hundreds of words; the held rows answer them in microseconds where
// the statements took milliseconds. The view is read whole once per data version and answers exactly what the
// statement over the file answers, times held to the clock at the look-up as the statement holds them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/common/hash.h"
#include "engine/userdata/change_log.h"
#include "engine/userdata/frequency_store.h"
#include "engine/userdata/read_round.h"
#include "engine/userdata/sqlite.h"

namespace palvo::userdata::frequency {

class FrequencyView {
 public:
  // Reads every row on the reader. A row whose word is not text is left out (no word key meets it); a row that
  // does not decode is kept as a mark that fails every look-up of its word, as the statement fails.
  static std::expected<FrequencyView, SqliteError> load(Connection& reader);

  // The table held no row at all.
  bool empty() const { return live_rows_ == 0; }

  // Past this many words read again over the loaded rows, the table is read whole instead.
  static constexpr std::size_t kMaxPatchedWords = 4096;

  // Reads again, over what was loaded, the words of the rows whose ids the change log named: the words the view
  // held under those ids and the words the table holds under them now (on the reader, in the snapshot the log
  // was read in); false when the words read again are past `kMaxPatchedWords` and the table is better read whole.
  std::expected<bool, SqliteError> patch(Connection& reader, std::span<const std::int64_t> ids);

  // The rows of the keys, grouped by key in the keys' order (a key's rows by reading), with every stored time in
  // the future held to `now_s` (seconds since the epoch); an error when a row of an asked word does not decode.
  std::expected<std::vector<FrequencyRow>, SqliteError> rows_for_keys(std::span<const std::string> keys,
                                                                      std::int64_t now_s) const;

  // The rows of the learning keys of the words, each key once in the order first met, as `rows_for_keys` answers
  // those keys.
  std::expected<std::vector<FrequencyRow>, SqliteError> rows_for_words(std::span<const std::string> words,
                                                                       std::int64_t now_s) const;

  // Bytes the view holds, for the memory report.
  std::size_t held_bytes() const;

 private:
  // A stored time in seconds, or one of these: no readable time, or the stored text "now" (the clock itself).
  static constexpr std::int64_t kNoTime = INT64_MIN;
  static constexpr std::int64_t kClockTime = INT64_MIN + 1;
  static std::int64_t time_ms(std::int64_t stored_s, std::int64_t now_s);

  // One row: word and reading in `text_`; counts already held to their bounds (count < 0 marks a row that did
  // not decode).
  struct Row {
    std::uint32_t word_offset = 0;
    std::uint32_t word_length = 0;
    std::uint32_t tl_offset = 0;
    std::uint32_t tl_length = 0;
    std::int32_t count = 0;
    std::int32_t abbrev_count = 0;
    std::int64_t last_used_s = kNoTime;
    std::int64_t abbrev_last_used_s = kNoTime;
  };
  std::string_view word_of(const Row& row) const {
    return std::string_view(text_).substr(row.word_offset, row.word_length);
  }
  std::string_view tl_of(const Row& row) const { return std::string_view(text_).substr(row.tl_offset, row.tl_length); }
  // The first row of the word, or rows_.size(); `hash` is the word's `std::hash`.
  std::size_t find(std::string_view word) const;
  std::size_t find(std::string_view word, std::size_t hash) const;
  // Brings the slot a look-up of the hash starts at into the cache ahead of the look-up.
  void prefetch(std::size_t hash) const;
  static bool read_row(const Statement& statement, std::string& text, Row& row);

  // A word's rows as read again after a change, in their own text buffer, and their ids; none when the word has
  // no row now.
  struct Patched {
    std::string text;
    std::vector<Row> rows;  // by reading
    std::vector<std::int64_t> ids;
    mutable std::uint8_t answered = 0;
  };
  // The current rows of a word: read again, or as loaded.
  struct WordRows {
    const std::string* text;
    const Row* first;
    const Row* last;
    std::uint8_t* mark;  // the word already answered, in one look-up
  };
  WordRows rows_of(std::string_view word) const;
  WordRows rows_of(std::string_view word, std::size_t hash) const;
  // Adds the words the view holds under the ids, loaded or read again.
  void words_of_ids(std::span<const std::int64_t> ids, std::vector<std::string>& words) const;
  std::expected<void, SqliteError> reread_words(Connection& reader, std::vector<std::string>& words);
  std::expected<void, SqliteError> append_rows(const WordRows& rows, std::string_view word, std::int64_t now_s,
                                               std::vector<FrequencyRow>& found) const;

  std::string text_;
  std::vector<Row> rows_;  // by word, then reading (bytewise)
  // Open addressing over the words: 1 + the index of each word's first row (with bits of the word's hash above it
  // in a view of fewer than 2^24 rows), 0 for a free slot.
  std::vector<std::uint32_t> slots_;
  // Scratch marks by row, one look-up at a time (the reader's lock guards the view): the words already answered.
  mutable std::vector<std::uint8_t> marks_;
  // The ids of the loaded rows, ascending, with the index of each row in `rows_`.
  std::vector<std::int64_t> ids_;
  std::vector<std::uint32_t> id_rows_;
  common::TextMap<Patched> patched_;
  // The ids of the rows read again, with their word (a key of `patched_`, whose nodes stay put).
  std::unordered_map<std::int64_t, const std::string*> patched_ids_;
  std::size_t live_rows_ = 0;  // rows of text words, as read again where read again
};

// The view a reader holds.
using HeldFrequencyView = change_log::HeldView<FrequencyView>;

// The reader's view, brought up to date first when the file changed since: the words the change log names are
// read again, or the whole table when the log cannot tell.
std::expected<const FrequencyView*, SqliteError> current_view(Connection& reader);

// Seconds since the epoch as SQLite's 'now' gives them.
std::int64_t clock_seconds();

}  // namespace palvo::userdata::frequency
