/*
 * Reduces a SQLite column to a type rank plus a number or bytes, then orders two such values by
 * rank first and content second.
 */
#include "engine/userdata/keyed_memo.h"

#include <sqlite3.h>

namespace palvo::userdata::keyed_memo {

SortValue sort_value(const Statement& statement, int column) {
  SortValue value;
  switch (sqlite3_column_type(statement.raw(), column)) {
    case SQLITE_NULL:
      value.rank = 0;
      break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      value.rank = 1;
      value.number = statement.column_double(column);
      break;
    case SQLITE_TEXT:
      value.rank = 2;
      value.bytes = statement.column_text(column);
      break;
    default: {
      value.rank = 3;
      // SQLite gives a null pointer for an empty blob; bytes then stays empty, but rank 3 still
      // sorts it after texts.
      const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement.raw(), column));
      const int size = sqlite3_column_bytes(statement.raw(), column);
      if (blob != nullptr && size > 0) value.bytes.assign(blob, static_cast<std::size_t>(size));
      break;
    }
  }
  return value;
}

int compare(const SortValue& a, const SortValue& b) {
  // The text "9" (rank 2) therefore sorts after the number 10 (rank 1).
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == 1) return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
  // std::string compares bytes as unsigned char, as memcmp does.
  const int order = a.bytes.compare(b.bytes);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace palvo::userdata::keyed_memo
