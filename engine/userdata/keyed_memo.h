// Column values as ORDER BY compares them, for the views the readers hold (custom entries, learned phrases): they
// rank rows in code exactly as the statements over the file rank them, whatever type a damaged or old file stored.
#pragma once

#include <string>

#include "engine/userdata/sqlite.h"

namespace palvo::userdata::keyed_memo {

// A column value as ORDER BY compares it under the BINARY collation: NULL, then numbers by value, then texts
// and blobs bytewise.
struct SortValue {
  int rank = 0;  // 0 NULL, 1 number, 2 text, 3 blob
  double number = 0;
  std::string bytes;
};
SortValue sort_value(const Statement& statement, int column);
// Below 0, 0 or above 0 as `a` sorts before, with or after `b`.
int compare(const SortValue& a, const SortValue& b);

}  // namespace palvo::userdata::keyed_memo
