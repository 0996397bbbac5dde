/*
 * Builds an in-memory copy of the frequency table and answers word look-ups from it. A load packs
 * the texts into one buffer, sorts the rows by word and reading, and builds a hash table that
 * points at each word's first row. A change does not edit those loaded rows: the changed ids are
 * turned into words, and those words are read again into a second layer that look-ups consult
 * first. Look-ups share scratch marks that have to be back at zero when a call ends. Stored times
 * stay in seconds until a look-up holds them to the clock it is given.
 */
#include "engine/userdata/frequency_view.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

#include "engine/phonetics/khinsiann.h"
#include "engine/userdata/change_log.h"
#include "engine/userdata/learning_capacity.h"

namespace palvo::userdata::frequency {

namespace {

// The stored times in seconds as the look-up statement reads them before holding them to the clock, and the raw
// values, which tell a stored "now" (read as the clock at each look-up) from a fixed time.
constexpr std::string_view kAllRows =
    "SELECT word, tl, count, abbrev_count, CAST(strftime('%s', last_used) AS INTEGER),\n"
    "  CAST(strftime('%s', abbrev_last_used) AS INTEGER), last_used, abbrev_last_used, id\n"
    "FROM user_frequency";
// Position of `id` in the select list above, counted from 0; it has to move with that list, since
// both the full load and the reading again of single words take the id from here.
constexpr int kIdColumn = 8;

// SQLite's date functions read a text or blob up to its first NUL and take "now", in any case, as the clock.
bool reads_as_clock(const Statement& statement, int column) {
  const int type = sqlite3_column_type(statement.raw(), column);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return false;
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.raw(), column));
  const int size = sqlite3_column_bytes(statement.raw(), column);
  if (bytes == nullptr) return false;
  const std::string_view text(bytes, static_cast<std::size_t>(size));
  // Without a NUL, find gives npos and substr keeps the whole text, so one expression serves both
  // cases.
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

// Loading and look-up have to hash a word the same way, or a stored word would be sought from the
// wrong slot.
std::size_t hash_of(std::string_view word) { return std::hash<std::string_view>{}(word); }

// A slot holds 1 + the index of a word's first row in its low bits and, while the rows leave room, the top bits
// of the word's hash above them: most probes that meet another word then tell it apart without reading its row
// and text, two cache misses each in a table of tens of thousands of words.
constexpr unsigned kTagShift = 24;
constexpr std::uint32_t kPlaceMask = (std::uint32_t{1} << kTagShift) - 1;

// The largest place stored is the row count itself, so below 2^24 - 1 rows each place fits in the
// low 24 bits. Loading and look-up both ask this of `rows_.size()`, which a patch leaves alone, so
// they agree on the slot layout.
bool has_tags(std::size_t rows) { return rows < kPlaceMask; }

// Takes the top 8 bits of the hash and puts them at bits 24 to 31: a 64-bit hash starting with
// 0xAB gives 0xAB000000. The slot index comes from the low bits, so words that meet in one slot
// can still differ in their tags.
std::uint32_t tag_of(std::size_t hash) {
  return static_cast<std::uint32_t>(hash >> (std::numeric_limits<std::size_t>::digits - (32 - kTagShift)))
         << kTagShift;
}

}  // namespace

// The cast drops the fraction of a second, which matches the whole seconds that strftime('%s')
// yields for stored times.
std::int64_t clock_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

// The two marks are tested before the minimum because both are huge negative numbers that would
// otherwise pass as times. With the clock at 1500, a stored 2000 gives 1500000 and a stored 1200
// gives 1200000.
std::int64_t FrequencyView::time_ms(std::int64_t stored_s, std::int64_t now_s) {
  if (stored_s == kNoTime) return 0;
  const std::int64_t seconds = stored_s == kClockTime ? now_s : std::min(stored_s, now_s);
  return seconds * 1000;
}

// Appends the row's texts to `text` and records their offsets there, which stay right when the
// buffer grows. False means the row is to be left out; true with a count of -1 means it is held
// but does not decode.
bool FrequencyView::read_row(const Statement& statement, std::string& text, Row& row) {
  // The look-up compares the word with bound texts: a word of another type meets none.
  if (sqlite3_column_type(statement.raw(), 0) != SQLITE_TEXT) return false;
  row = Row{};
  const std::string_view word = statement.column_text_view(0);
  row.word_offset = static_cast<std::uint32_t>(text.size());
  row.word_length = static_cast<std::uint32_t>(word.size());
  // The word goes in before the other columns are checked, because a row that does not decode must
  // still be found under its word to make that look-up fail.
  text.append(word);
  auto count = capacity::integer_column(statement, 2);
  auto abbrev = capacity::integer_column(statement, 3);
  auto last_used = capacity::integer_column(statement, 4);
  auto abbrev_last_used = capacity::integer_column(statement, 5);
  if (sqlite3_column_type(statement.raw(), 1) != SQLITE_TEXT || !count || !abbrev || !last_used ||
      !abbrev_last_used) {
    row.count = -1;
    return true;
  }
  const std::string_view tl = statement.column_text_view(1);
  row.tl_offset = static_cast<std::uint32_t>(text.size());
  row.tl_length = static_cast<std::uint32_t>(tl.size());
  text.append(tl);
  // The abbreviation count is bounded by the count already held, not by the raw one, so it cannot
  // exceed it: a held count of 5 with a stored abbreviation count of 9 keeps 5.
  const std::int64_t held = capacity::clamp_count(*count);
  row.count = static_cast<std::int32_t>(held);
  row.abbrev_count = static_cast<std::int32_t>(std::clamp<std::int64_t>(*abbrev, 0, held));
  // Columns 4 and 5 hold the converted times, and their raw values sit two places on, in 6 and 7.
  // The raw value is asked first: for "now" the converted column holds the moment of this read,
  // which would freeze a time that should follow the clock.
  const auto stored_time = [&](int column) {
    if (reads_as_clock(statement, column + 2)) return kClockTime;
    if (sqlite3_column_type(statement.raw(), column) == SQLITE_NULL) return kNoTime;
    return statement.column_int64(column);
  };
  row.last_used_s = stored_time(4);
  row.abbrev_last_used_s = stored_time(5);
  return true;
}

std::expected<FrequencyView, SqliteError> FrequencyView::load(Connection& reader) {
  FrequencyView view;
  std::vector<Row> rows;
  {
    auto statement = reader.prepare(fmt::format("{};", kAllRows));
    if (!statement) return std::unexpected(std::move(statement.error()));
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      Row row;
      if (read_row(*statement, view.text_, row)) {
        rows.push_back(row);
        // Pushed together with the row, so that `ids_[i]` belongs to `rows[i]` until the sort
        // below gives the rows new places.
        view.ids_.push_back(statement->column_int64(kIdColumn));
      }
    }
  }
  // The rows by word and reading; each id keeps the place its row takes there.
  std::vector<std::uint32_t> order(rows.size());
  // Sorts indices instead of the rows, so the new place of each row can be written back to its id.
  // If the words b and a are read in that order, `order` becomes {1, 0}, `rows_` holds a then b,
  // and `id_rows_` is {1, 0}.
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&view, &rows](std::uint32_t a, std::uint32_t b) {
    if (const int c = view.word_of(rows[a]).compare(view.word_of(rows[b])); c != 0) return c < 0;
    return view.tl_of(rows[a]) < view.tl_of(rows[b]);
  });
  view.rows_.resize(rows.size());
  view.id_rows_.resize(rows.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    view.rows_[i] = rows[order[i]];
    view.id_rows_[order[i]] = i;
  }
  // A scan of the table meets its ids in order; only an unusual plan would need the sort.
  if (!std::is_sorted(view.ids_.begin(), view.ids_.end())) {
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&view](std::uint32_t a, std::uint32_t b) {
      return view.ids_[a] < view.ids_[b];
    });
    // Both arrays are rearranged by the same order, which keeps each id beside its row's place;
    // `words_of_ids` searches `ids_` by halves and needs it ascending.
    std::vector<std::int64_t> ids(order.size());
    std::vector<std::uint32_t> id_rows(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      ids[i] = view.ids_[order[i]];
      id_rows[i] = view.id_rows_[order[i]];
    }
    view.ids_ = std::move(ids);
    view.id_rows_ = std::move(id_rows);
  }
  view.ids_.shrink_to_fit();
  // Equal words are neighbours after the sort, so counting the changes of word counts the distinct
  // words.
  std::size_t words = 0;
  for (std::size_t i = 0; i < view.rows_.size(); ++i) {
    if (i == 0 || view.word_of(view.rows_[i]) != view.word_of(view.rows_[i - 1])) ++words;
  }
  // A power of two lets a mask stand in for the remainder, and twice the words leaves at least
  // half the slots free, so a probe for an absent word always ends. 100 words ask for 200 slots
  // and get 256.
  view.slots_.assign(std::bit_ceil(std::max<std::size_t>(words * 2, 16)), 0);
  const std::size_t mask = view.slots_.size() - 1;
  const bool tagged = has_tags(view.rows_.size());
  for (std::size_t i = 0; i < view.rows_.size(); ++i) {
    const std::string_view word = view.word_of(view.rows_[i]);
    // Only the first row of a word takes a slot; its other rows follow it in `rows_` and are
    // reached by walking on.
    if (i > 0 && word == view.word_of(view.rows_[i - 1])) continue;
    const std::size_t hash = hash_of(word);
    std::size_t slot = hash & mask;
    while (view.slots_[slot] != 0) slot = (slot + 1) & mask;
    view.slots_[slot] = static_cast<std::uint32_t>(i + 1) | (tagged ? tag_of(hash) : 0);
  }
  // One mark per row, though only the one at a word's first row is used, so the row index serves
  // as the mark's index too.
  view.marks_.assign(view.rows_.size(), 0);
  view.live_rows_ = view.rows_.size();
  view.text_.shrink_to_fit();
  // The view answers every look-up from now on: the pages this read brought into the reader's cache are not
  // needed again.
  sqlite3_db_release_memory(reader.raw());
  return view;
}

std::size_t FrequencyView::find(std::string_view word) const { return find(word, hash_of(word)); }

// Walks the slots from the hash's home until the word or a free slot is met. The early return also
// covers a view without slots, where the mask would wrap around.
std::size_t FrequencyView::find(std::string_view word, std::size_t hash) const {
  if (rows_.empty()) return rows_.size();
  const std::size_t mask = slots_.size() - 1;
  const bool tagged = has_tags(rows_.size());
  const std::uint32_t tag_bits = tagged ? ~kPlaceMask : 0;
  const std::uint32_t tag = tagged ? tag_of(hash) : 0;
  for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    // Without tags both `tag_bits` and `tag` are 0, so nothing is skipped here and the whole slot
    // value is read as the place. A matching tag is only a hint; the text comparison decides.
    if ((slots_[slot] & tag_bits) != tag) continue;
    const std::size_t first = (slots_[slot] & ~tag_bits) - 1;
    if (word_of(rows_[first]) == word) return first;
  }
  return rows_.size();
}

void FrequencyView::prefetch(std::size_t hash) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

FrequencyView::WordRows FrequencyView::rows_of(std::string_view word) const { return rows_of(word, hash_of(word)); }

// Words read again hide their loaded rows, even when they have no rows left, which is how a
// deleted word disappears. The pointers lead into the view itself, so the result must not be kept
// across a patch.
FrequencyView::WordRows FrequencyView::rows_of(std::string_view word, std::size_t hash) const {
  if (!patched_.empty()) {
    if (const auto found = patched_.find(word); found != patched_.end()) {
      const Patched& patched = found->second;
      return WordRows{&patched.text, patched.rows.data(), patched.rows.data() + patched.rows.size(),
                      &patched.answered};
    }
  }
  const std::size_t first = find(word, hash);
  // For an unknown word `first` is already `rows_.size()`, so the range is empty and the mark is
  // null; callers have to test the range before touching the mark.
  std::size_t last = first;
  while (last < rows_.size() && word_of(rows_[last]) == word) ++last;
  return WordRows{&text_, rows_.data() + first, rows_.data() + last, first < marks_.size() ? &marks_[first] : nullptr};
}

std::expected<void, SqliteError> FrequencyView::append_rows(const WordRows& rows, std::string_view word,
                                                            std::int64_t now_s,
                                                            std::vector<FrequencyRow>& found) const {
  // One row that does not decode fails the whole call, and the rows already added to `found` are
  // dropped by the callers.
  for (const Row* row = rows.first; row != rows.last; ++row) {
    if (row->count < 0) {
      return std::unexpected(SqliteError{SQLITE_MISMATCH, "a frequency row of the word does not decode"});
    }
    found.push_back(FrequencyRow{std::string(word),
                                 std::string(std::string_view(*rows.text).substr(row->tl_offset, row->tl_length)),
                                 row->count, time_ms(row->last_used_s, now_s), row->abbrev_count,
                                 time_ms(row->abbrev_last_used_s, now_s)});
  }
  return {};
}

// Keys are taken as they come: a key given twice has its rows answered twice, unlike in
// `rows_for_words`.
std::expected<std::vector<FrequencyRow>, SqliteError> FrequencyView::rows_for_keys(std::span<const std::string> keys,
                                                                                   std::int64_t now_s) const {
  std::vector<FrequencyRow> found;
  if (empty()) return found;
  for (const std::string& key : keys) {
    if (auto added = append_rows(rows_of(key), key, now_s, found); !added) return std::unexpected(added.error());
  }
  return found;
}

std::expected<std::vector<FrequencyRow>, SqliteError> FrequencyView::rows_for_words(
    std::span<const std::string> words, std::int64_t now_s) const {
  std::vector<FrequencyRow> found;
  if (empty()) return found;
  // Remembers which marks were set, so clearing them costs only the words answered, not a pass
  // over the table. Both ways out below have to clear them, or the next look-up would skip those
  // words.
  std::vector<std::uint8_t*> answered;
  const auto unmark = [&] {
    for (std::uint8_t* mark : answered) *mark = 0;
  };
  // A batch's slots are asked of memory before any is read, so that their cache misses overlap: a closing key
  // asks for the words of every edge of the buffer, hundreds of them, scattered over a table of tens of thousands.
  constexpr std::size_t kBatch = 16;
  std::vector<phonetics::khinsiann::HanjiText> keys;
  keys.reserve(kBatch);
  std::array<std::size_t, kBatch> hashes{};
  for (std::size_t at = 0; at < words.size(); at += kBatch) {
    const std::size_t n = std::min(kBatch, words.size() - at);
    keys.clear();
    for (std::size_t i = 0; i < n; ++i) {
      keys.push_back(phonetics::khinsiann::learning_hanji_key(words[at + i]));
      hashes[i] = hash_of(keys.back().view());
      prefetch(hashes[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view text = keys[i].view();
      const WordRows rows = rows_of(text, hashes[i]);
      // Different words can share one learning key; the mark makes the second of them add nothing.
      // The empty range is tested first because the mark may then be null.
      if (rows.first == rows.last || *rows.mark != 0) continue;
      *rows.mark = 1;
      // Recorded before the rows are added, so a failure in `append_rows` clears this mark as
      // well.
      answered.push_back(rows.mark);
      if (auto added = append_rows(rows, text, now_s, found); !added) {
        unmark();
        return std::unexpected(added.error());
      }
    }
  }
  unmark();
  return found;
}

// Both layers are asked, since an id can be known to each under a different word: loaded under
// one, then read again under another. Repeated words are harmless, as `reread_words` removes them.
void FrequencyView::words_of_ids(std::span<const std::int64_t> ids, std::vector<std::string>& words) const {
  for (const std::int64_t id : ids) {
    const auto loaded = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (loaded != ids_.end() && *loaded == id) {
      words.emplace_back(word_of(rows_[id_rows_[static_cast<std::size_t>(loaded - ids_.begin())]]));
    }
    if (const auto patched = patched_ids_.find(id); patched != patched_ids_.end()) {
      words.push_back(*patched->second);
    }
  }
}

// Old and new words are both needed. If row 7 changes from word A to B, the view supplies A and
// the table supplies B; a deleted row is found only through the view, an inserted one only through
// the table.
std::expected<bool, SqliteError> FrequencyView::patch(Connection& reader, std::span<const std::int64_t> ids) {
  std::vector<std::string> words;
  words_of_ids(ids, words);
  if (!ids.empty()) {
    // The ids reach SQL as one bound JSON array.
    std::string list = "[";
    for (const std::int64_t id : ids) {
      if (list.size() > 1) list += ',';
      list += std::to_string(id);
    }
    list += ']';
    auto statement =
        reader.prepare("SELECT word FROM user_frequency WHERE id IN (SELECT value FROM json_each(?1));");
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind(1, std::string_view(list)); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      // The look-up compares the word with bound texts: a word of another type meets none.
      if (sqlite3_column_type(statement->raw(), 0) == SQLITE_TEXT) words.emplace_back(statement->column_text_view(0));
    }
  }
  if (auto reread = reread_words(reader, words); !reread) return std::unexpected(std::move(reread.error()));
  // `patched_` keeps its words from one patch to the next, so the limit applies to all words read
  // again since the load, not to this call alone.
  return patched_.size() <= kMaxPatchedWords;
}

std::expected<void, SqliteError> FrequencyView::reread_words(Connection& reader, std::vector<std::string>& words) {
  auto statement = reader.prepare(fmt::format("{}\nWHERE word = ?1;", kAllRows));
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  for (const std::string& word : words) {
    // What the view held for the word leaves the live count before the fresh rows enter it,
    // whichever layer held them; `empty()` depends on this balance.
    if (const auto before = patched_.find(word); before != patched_.end()) {
      live_rows_ -= before->second.rows.size();
      for (const std::int64_t id : before->second.ids) {
        // An id is dropped only while it still points to this word. If row 7 moves from b to a, a
        // is read first and claims 7; handling b afterwards must not erase that claim.
        if (const auto held = patched_ids_.find(id); held != patched_ids_.end() && *held->second == word) {
          patched_ids_.erase(held);
        }
      }
    } else {
      const WordRows held = rows_of(word);
      live_rows_ -= static_cast<std::size_t>(held.last - held.first);
    }
    Patched patched;
    // SQLite refuses to bind a statement that has been stepped and not reset, and this one is
    // reused for each word.
    statement->reset();
    if (auto bound = statement->bind(1, std::string_view(word)); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      Row row;
      if (read_row(*statement, patched.text, row)) {
        patched.rows.push_back(row);
        patched.ids.push_back(statement->column_int64(kIdColumn));
      }
    }
    // Gives the rows the order by reading that loaded rows have. The ids are not rearranged with
    // them; they serve only to find the word, not a single row.
    std::sort(patched.rows.begin(), patched.rows.end(), [&patched](const Row& a, const Row& b) {
      const std::string_view text = patched.text;
      return text.substr(a.tl_offset, a.tl_length) < text.substr(b.tl_offset, b.tl_length);
    });
    live_rows_ += patched.rows.size();
    // Stored even without rows, so that it hides the loaded ones. The ids point to the key inside
    // the map, not to `word`, whose vector does not outlive the patch.
    const auto placed = patched_.insert_or_assign(word, std::move(patched)).first;
    for (const std::int64_t id : placed->second.ids) patched_ids_.insert_or_assign(id, &placed->first);
  }
  return {};
}

// An estimate based on capacities, not sizes; the two pointers added per id stand for the map's
// own overhead for each entry.
std::size_t FrequencyView::held_bytes() const {
  std::size_t bytes = text_.capacity() + rows_.capacity() * sizeof(Row) + slots_.capacity() * sizeof(std::uint32_t) +
                      marks_.capacity();
  bytes += ids_.capacity() * sizeof(std::int64_t) + id_rows_.capacity() * sizeof(std::uint32_t);
  for (const auto& [word, patched] : patched_) {
    bytes += sizeof(patched) + word.capacity() + patched.text.capacity() + patched.rows.capacity() * sizeof(Row) +
             patched.ids.capacity() * sizeof(std::int64_t);
  }
  bytes += patched_ids_.size() * (sizeof(std::pair<const std::int64_t, const std::string*>) + 2 * sizeof(void*));
  return bytes;
}

// Supplies the two ways to bring the held view up to date: patching the words of the named ids, or
// loading the table anew. Both work on the same reader, and the caller gets a const view to look
// up in.
std::expected<const FrequencyView*, SqliteError> current_view(Connection& reader) {
  return change_log::follow(
      reader, reader.kept<HeldFrequencyView>(), true, log_triggers(), FrequencyView::kMaxPatchedWords,
      [&](FrequencyView& view, std::span<const std::int64_t> ids) { return view.patch(reader, ids); },
      [&] { return FrequencyView::load(reader); });
}

}  // namespace palvo::userdata::frequency
