/*
 * Serves the learning-records page over two tables that differ only in names and cleanup, which a
 * Table value describes. Each serve_ function first refuses malformed requests, then calls list,
 * set_count or remove, which build SQL from the Table and run it through the store's perform. Rows
 * come back through record_columns and decode, which must agree on column order. Changes find
 * their row through guard, so a stale record matches nothing and is reported as such rather than
 * as an error. Adding to the custom dictionary stores the entry first and only then removes the
 * phrase.
 */
#include "engine/userdata/learning_records.h"

#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/phonetics/char_class.h"
#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/learned_phrases.h"
#include "engine/userdata/learning_capacity.h"

namespace palvo::userdata::learning_records {

// abbrev_count is the bounded column: set_count lowers it along with count so that it does not end
// up larger. There is no cleanup after a delete, hence the nullptr.
const Table FREQUENCY_TABLE{"user_frequency", "word", "tl", "count", "last_used", "abbrev_count", nullptr};
// A phrase's search keys go with it.
const Table LEARNED_PHRASE_TABLE{"learned_phrases", "hanzi", "roman", "learn_count", "updated_at", "",
                                 learned_phrases::delete_search_keys};

namespace {

using capacity::integer_column;
using capacity::text_column;
using requests::PageFailure;

// The serve_ functions must call this before anything else uses the kind, because table_of and
// store_of treat every value other than a learned phrase as a frequency.
bool known_kind(std::int32_t kind) {
  return kind == engine::LEARNING_RECORD_KIND_FREQUENCY || kind == engine::LEARNING_RECORD_KIND_LEARNED_PHRASE;
}

const Table& table_of(engine::LearningRecordKind kind) {
  return kind == engine::LEARNING_RECORD_KIND_LEARNED_PHRASE ? LEARNED_PHRASE_TABLE : FREQUENCY_TABLE;
}

// Must branch the same way as table_of; otherwise a query would name a table in the wrong store.
database::UserDataDatabase& store_of(const stores::UserDataStores& stores, engine::LearningRecordKind kind) {
  return kind == engine::LEARNING_RECORD_KIND_LEARNED_PHRASE ? *stores.learned_phrases : *stores.frequency;
}

// The order is a contract with decode, which reads these as columns 0 to 4; list appends its two
// counts as 5 and 6. It serves both a SELECT list and a RETURNING clause. COALESCE lets a row with
// a NULL count show as 0.
std::string record_columns(const Table& table) {
  return fmt::format("id, {}, {}, COALESCE({}, 0), {}", table.text_column, table.tl_column, table.count_column,
                     capacity::sql_time_ms(table.time_column));
}

// Clamps where a plain cast would wrap: -1 gives 0, and 5000000000 gives 4294967295 rather than
// 705032704.
std::uint32_t to_uint32(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

// matching counts the rows that pass the filter, total the whole table. Both are carried by the
// rows themselves, so they stay 0 when the page is empty and list has to count separately.
struct Page {
  std::vector<engine::LearningRecord> records;
  std::uint32_t matching = 0;
  std::uint32_t total = 0;
};

// The condition and the pattern go together: a condition using ?1 needs a pattern, and an empty
// condition needs nullopt. An unbound ?1 would be NULL, and LIKE against NULL matches no row.
std::expected<std::int64_t, SqliteError> count_rows(Connection& c, std::string_view table, std::string_view condition,
                                                    const std::optional<std::string>& pattern) {
  auto statement = c.prepare(fmt::format("SELECT COUNT(*) FROM {} {};", table, condition));
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (pattern) {
    if (auto bound = statement->bind(1, *pattern); !bound) return std::unexpected(std::move(bound.error()));
  }
  auto step = statement->step();
  if (!step) return std::unexpected(std::move(step.error()));
  return *step ? statement->column_int64(0) : 0;
}

}  // namespace

// The placeholders are anonymous, so callers must bind id, text and tl in exactly this order,
// after any parameters that stand earlier in the statement.
Guard guard(const Table& table, const engine::LearningRecord& record) {
  return Guard{fmt::format("id = ? AND {} = ? AND {} = ?", table.text_column, table.tl_column), record.id(),
               record.text(), record.tl()};
}

// One value of an unexpected type fails the decode, and with it the whole page or update that
// asked for the row. A NULL text or reading counts as such a value.
std::expected<engine::LearningRecord, SqliteError> decode(engine::LearningRecordKind kind, const Statement& row) {
  auto id = integer_column(row, 0);
  if (!id) return std::unexpected(std::move(id.error()));
  auto text = text_column(row, 1);
  if (!text) return std::unexpected(std::move(text.error()));
  auto tl = text_column(row, 2);
  if (!tl) return std::unexpected(std::move(tl.error()));
  auto count = integer_column(row, 3);
  if (!count) return std::unexpected(std::move(count.error()));
  auto last_used = integer_column(row, 4);
  if (!last_used) return std::unexpected(std::move(last_used.error()));
  engine::LearningRecord record;
  record.set_kind(kind);
  record.set_id(*id);
  // Has to come before set_text, which moves the string out of text.
  record.set_can_add_to_custom_dictionary(kind == engine::LEARNING_RECORD_KIND_LEARNED_PHRASE &&
                                          phonetics::hanji::is_hanji(*text));
  record.set_text(std::move(*text));
  record.set_tl(std::move(*tl));
  record.set_count(*count);
  record.set_last_used_ms(*last_used);
  return record;
}

// limit must not be 0, since the fallback to the last page divides by it; serve_list refuses that
// case. A filter of nothing but white space lists everything. Otherwise a row matches when its
// text or its reading contains the trimmed filter.
std::expected<engine::LearningRecords, UserDataDatabaseError> list(const stores::UserDataStores& stores,
                                                                   engine::LearningRecordKind kind,
                                                                   std::string_view filter, std::uint32_t limit,
                                                                   std::uint32_t offset,
                                                                   engine::LearningRecordOrder order) {
  const Table& table = table_of(kind);
  const std::string_view trimmed = custom_dictionary::trim_white_space(filter);
  // Stays empty when there is no filter, which tells the queries below that they have no ?1 to
  // bind.
  std::optional<std::string> pattern;
  std::string condition;
  if (!trimmed.empty()) {
    // Typed text reaches LIKE only escaped, so '%', '_' and '\' match only themselves.
    pattern = fmt::format("%{}%", custom_dictionary::escaped_for_like(trimmed));
    // Both comparisons use the numbered ?1, so a single bind serves the two columns.
    condition =
        fmt::format("WHERE {} LIKE ?1 ESCAPE '\\' OR {} LIKE ?1 ESCAPE '\\'", table.text_column, table.tl_column);
  }
  // id makes the order total. Without it, rows with equal count and time could change places
  // between two queries, and paging would show one twice and skip another.
  const std::string order_by =
      order == engine::LEARNING_RECORD_ORDER_MOST_RECENT
          ? fmt::format("ORDER BY {} DESC, {} DESC, id ASC", table.time_column, table.count_column)
          : fmt::format("ORDER BY {} DESC, {} DESC, id ASC", table.count_column, table.time_column);

  return store_of(stores, kind)
      .perform([&](Connection& c) -> std::expected<engine::LearningRecords, UserDataDatabaseError> {
        // The window count is taken before LIMIT applies, and the subquery ignores the filter.
        // With 500 rows of which 30 match and a limit of 20, each of the 20 returned rows carries
        // 30 and 500. limit and at are unsigned integers, so they can be written straight into the
        // SQL.
        auto page_at = [&](std::uint32_t at) -> std::expected<Page, SqliteError> {
          auto statement =
              c.prepare(fmt::format("SELECT {0}, COUNT(*) OVER (), (SELECT COUNT(*) FROM {1})\nFROM {1} {2} {3} "
                                    "LIMIT {4} OFFSET {5};",
                                    record_columns(table), table.name, condition, order_by, limit, at));
          if (!statement) return std::unexpected(std::move(statement.error()));
          if (pattern) {
            if (auto bound = statement->bind(1, *pattern); !bound) return std::unexpected(std::move(bound.error()));
          }
          Page page;
          for (;;) {
            auto step = statement->step();
            if (!step) return std::unexpected(std::move(step.error()));
            if (!*step) return page;
            auto record = decode(kind, *statement);
            if (!record) return std::unexpected(std::move(record.error()));
            auto matching = integer_column(*statement, 5);
            if (!matching) return std::unexpected(std::move(matching.error()));
            auto total = integer_column(*statement, 6);
            if (!total) return std::unexpected(std::move(total.error()));
            // The two counts are the same on each row of the page, so the first row's are enough.
            if (page.records.empty()) {
              page.matching = to_uint32(*matching);
              page.total = to_uint32(*total);
            }
            page.records.push_back(std::move(*record));
          }
        };
        auto body = [&]() -> std::expected<engine::LearningRecords, SqliteError> {
          std::uint32_t at = offset;
          auto page = page_at(at);
          if (!page) return std::unexpected(std::move(page.error()));
          // An empty page past the start means the offset lies beyond the last match, for example
          // after deletions, so the last page that has rows is shown instead.
          if (page->records.empty() && at > 0) {
            auto matching = count_rows(c, table.name, condition, pattern);
            if (!matching) return std::unexpected(std::move(matching.error()));
            const std::uint32_t m = to_uint32(*matching);
            // Works from the index of the last match, not the number of matches. With limit 20, 45
            // matches give 44 - 4 = 40, a page of five rows; 40 matches give 39 - 19 = 20, where
            // using 40 itself would give another empty page. No matches give offset 0.
            const std::uint32_t last = m == 0 ? 0 : m - 1;
            at = std::min(at, last - last % limit);
            page = page_at(at);
            if (!page) return std::unexpected(std::move(page.error()));
          }
          engine::LearningRecords reply;
          // Still empty here means that nothing matches. No row carried the table's total, so it
          // is counted on its own, without the filter.
          if (page->records.empty()) {
            auto total = count_rows(c, table.name, "", std::nullopt);
            if (!total) return std::unexpected(std::move(total.error()));
            reply.set_total(to_uint32(*total));
            reply.set_matching_total(0);
          } else {
            reply.set_total(page->total);
            reply.set_matching_total(page->matching);
          }
          for (auto& record : page->records) *reply.add_records() = std::move(record);
          // The offset actually used, which may be lower than the one requested; the page needs it
          // to know where it stands.
          reply.set_offset(at);
          return reply;
        };
        // A deferred transaction: the page, its window count and the totals come from one state of the table.
        if (auto begun = c.execute("BEGIN;"); !begun) return std::unexpected(std::move(begun.error()));
        auto reply = body();
        // A failed COMMIT replaces the reply with its error and falls through to the ROLLBACK, so
        // the connection does not keep the transaction open. The result of ROLLBACK is ignored so
        // that the first error is the one reported.
        if (reply) {
          if (auto committed = c.execute("COMMIT;"); committed)
            return reply;
          else
            reply = std::unexpected(std::move(committed.error()));
        }
        (void)c.execute("ROLLBACK;");
        return std::unexpected(std::move(reply.error()));
      });
}

// Updates and reads back in one statement, so the record returned holds the values as stored,
// after clamping. The statement does not set the time column: re-counting a word is not a use of
// it.
std::expected<std::optional<engine::LearningRecord>, UserDataDatabaseError> set_count(
    const stores::UserDataStores& stores, const engine::LearningRecord& record, std::int64_t count) {
  const auto kind = static_cast<engine::LearningRecordKind>(record.kind());
  const Table& table = table_of(kind);
  // The lower bound is 1, so a count of 0 is saved as 1 and does not act as a delete; 2000000 is
  // saved as 1000000.
  const std::int64_t c_new = capacity::clamp_count(count, 1);
  const Guard named = guard(table, record);
  // Lowers the bounded column but does not raise it: with a new count of 5, a stored 8 becomes 5
  // and a stored 3 stays 3. It reuses ?1 and so needs no bind of its own.
  const std::string bounded =
      table.bounded_column.empty() ? std::string() : fmt::format(", {0} = MIN({0}, ?1)", table.bounded_column);
  // SQLite numbers an anonymous ? one above the highest parameter so far, so the guard's three
  // become ?2, ?3 and ?4 after ?1. The guard must therefore stay behind the SET clause, and
  // bind_all must pass the count first.
  const std::string sql = fmt::format("UPDATE {} SET {} = ?1{} WHERE {} RETURNING {};", table.name, table.count_column,
                                      bounded, named.condition, record_columns(table));
  return store_of(stores, kind)
      .perform([&](Connection& c) -> std::expected<std::optional<engine::LearningRecord>, UserDataDatabaseError> {
        auto statement = c.prepare(sql);
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind_all(c_new, named.id, named.text, named.tl); !bound) {
          return std::unexpected(std::move(bound.error()));
        }
        auto step = statement->step();
        if (!step) return std::unexpected(std::move(step.error()));
        // No returned row means the guard matched nothing. This is a normal answer, not an error.
        if (!*step) return std::optional<engine::LearningRecord>();
        // Decoded before run, because the row's columns can be read only while the statement
        // stands on that row.
        auto saved = decode(kind, *statement);
        if (!saved) return std::unexpected(std::move(saved.error()));
        if (auto rest = statement->run(); !rest) return std::unexpected(std::move(rest.error()));
        return std::optional<engine::LearningRecord>(std::move(*saved));
      });
}

// The delete and the table's cleanup run in one transaction, so that a phrase and its search keys
// are handled as a unit. False means that the guard matched no row.
std::expected<bool, UserDataDatabaseError> remove(const stores::UserDataStores& stores, engine::LearningRecordKind kind,
                                                  const engine::LearningRecord& record) {
  const Table& table = table_of(kind);
  const Guard named = guard(table, record);
  return store_of(stores, kind).perform([&](Connection& connection) -> std::expected<bool, UserDataDatabaseError> {
    return immediate_transaction(connection, [&](Connection& c) -> std::expected<bool, UserDataDatabaseError> {
      if (auto deleted = capacity::run_statement(
              c, fmt::format("DELETE FROM {} WHERE {};", table.name, named.condition), named.id, named.text, named.tl);
          !deleted) {
        return std::unexpected(std::move(deleted.error()));
      }
      // Read straight after the DELETE, since statements run by after_delete could change the
      // number.
      const bool removed = c.changes() > 0;
      // The cleanup goes by id alone. Running it when nothing was deleted would strip the keys
      // from a phrase that still exists under that id but no longer matches the record.
      if (removed && table.after_delete != nullptr) {
        if (auto cleaned = table.after_delete(c, named.id); !cleaned) {
          return std::unexpected(std::move(cleaned.error()));
        }
      }
      return removed;
    });
  });
}

// Kind, order and limit are tested before the store is touched, because list relies on all three
// being valid.
Served serve_list(const stores::UserDataStores& stores, const engine::ListLearningRecords& request) {
  if (!known_kind(request.kind())) return std::unexpected(PageFailure::refused(kUnknownKind));
  if (request.order() != engine::LEARNING_RECORD_ORDER_MOST_USED &&
      request.order() != engine::LEARNING_RECORD_ORDER_MOST_RECENT) {
    return std::unexpected(PageFailure::refused(kUnknownOrder));
  }
  if (request.limit() == 0) return std::unexpected(PageFailure::refused(kListedByPage));
  auto listed = list(stores, request.kind(), request.filter(), request.limit(), request.offset(), request.order());
  if (!listed) return std::unexpected(PageFailure::store_failed(requests::store_error(listed.error())));
  engine::UserDataResponse response;
  *response.mutable_learning_records() = std::move(*listed);
  return response;
}

Served serve_set_count(const stores::UserDataStores& stores, const engine::SetLearningRecordCount& request) {
  if (!request.has_record()) return std::unexpected(PageFailure::refused(kNoRecordNamed));
  if (!known_kind(request.record().kind())) return std::unexpected(PageFailure::refused(kUnknownKind));
  auto saved = set_count(stores, request.record(), request.count());
  if (!saved) return std::unexpected(PageFailure::store_failed(requests::store_error(saved.error())));
  engine::UserDataResponse response;
  // Taking the mutable member marks it as set even if no record is filled in. A reply without a
  // record thus tells the page that the row no longer matched.
  auto* reply = response.mutable_learning_record_saved();
  if (*saved) *reply->mutable_record() = std::move(**saved);
  return response;
}

// A record that matches no row still gets a normal response, with removed set to false; only a
// store error becomes a failure.
Served serve_delete(const stores::UserDataStores& stores, const engine::DeleteLearningRecord& request) {
  if (!request.has_record()) return std::unexpected(PageFailure::refused(kNoRecordNamed));
  if (!known_kind(request.record().kind())) return std::unexpected(PageFailure::refused(kUnknownKind));
  auto removed = remove(stores, request.record().kind(), request.record());
  if (!removed) return std::unexpected(PageFailure::store_failed(requests::store_error(removed.error())));
  engine::UserDataResponse response;
  response.mutable_learning_record_deleted()->set_removed(*removed);
  return response;
}

// Answers in two ways: a request that names no suitable record fails as a PageFailure, while an
// entry the dictionary cannot take comes back as a normal response with a refusal and a detail
// text for the page.
Served serve_add_to_custom_dictionary(const stores::UserDataStores& stores,
                                      const engine::AddLearningRecordToCustomDictionary& request) {
  if (!request.has_record()) return std::unexpected(PageFailure::refused(kNoRecordNamed));
  const engine::LearningRecord& record = request.record();
  if (!known_kind(record.kind())) return std::unexpected(PageFailure::refused(kUnknownKind));
  if (record.kind() != engine::LEARNING_RECORD_KIND_LEARNED_PHRASE || !phonetics::hanji::is_hanji(record.text())) {
    return std::unexpected(PageFailure::refused(kOnlyLearnedPhraseWithHanji));
  }
  engine::UserDataResponse response;
  auto* reply = response.mutable_learning_record_added_to_custom_dictionary();
  // A reading sent with the request wins even if it is blank: it is then refused as empty and does
  // not fall back to the record's own reading.
  const std::string_view roman =
      custom_dictionary::trim_white_space(request.has_roman() ? request.roman() : record.tl());
  if (roman.empty()) {
    reply->set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_EMPTY_ROMAN);
    reply->set_detail(std::string(requests::kEmptyRoman));
    return response;
  }
  const std::string_view hanji =
      custom_dictionary::trim_white_space(request.has_hanji() ? request.hanji() : record.text());
  auto added = custom_dictionary::store_of(stores).add_unless_stored(CustomDictionaryRow::create(roman, hanji));
  if (!added) {
    // Each case returns, so code after the switch runs only once the entry is in the dictionary. A
    // new error kind needs its own return here, or control would run on and delete the phrase.
    switch (added.error().kind) {
      case CustomDictionaryError::Kind::Full:
        reply->set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_FULL);
        reply->set_detail(added.error().text);
        return response;
      case CustomDictionaryError::Kind::Unsearchable:
      case CustomDictionaryError::Kind::TooLong:
        reply->set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_UNSEARCHABLE);
        reply->set_detail(added.error().text);
        return response;
      case CustomDictionaryError::Kind::Database:
        return std::unexpected(PageFailure::store_failed(added.error().text));
    }
  }
  // The entry is stored (or was already); the phrase goes, and a failure to delete it is a store failure.
  auto removed = remove(stores, engine::LEARNING_RECORD_KIND_LEARNED_PHRASE, record);
  // The delete names the record as it was listed, not the edited reading or Hanji, because the
  // guard compares with the stored row. Only an error counts as failure: if the row had already
  // changed or gone, the entry still stands and the answer is success.
  if (!removed) return std::unexpected(PageFailure::store_failed(requests::store_error(removed.error())));
  reply->set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  return response;
}

}  // namespace palvo::userdata::learning_records
