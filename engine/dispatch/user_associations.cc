/*
 * Adapts the next-word engine's association port to the user association store: rows read are
 * converted to the engine's type, and recorded pairs are converted the other way. When the stores
 * or the association store are absent, reads come back empty and recorded pairs are dropped.
 */
#include "engine/dispatch/user_associations.h"

#include "engine/userdata/association_store.h"

namespace palvo::dispatch::user_data {

namespace association = userdata::association;

std::vector<nextword::UserAssociationRow> UserAssociationRows::rows_following(std::string_view word,
                                                                              std::string_view roman, std::uint64_t n) {
  if (!stores_ || !stores_->association) return {};
  auto rows = association::UserAssociationStore::of(*stores_).rows_following(word, roman, n);
  // A failed read looks the same to the caller as a word with no followers, since the return type
  // carries no error.
  if (!rows) return {};
  std::vector<nextword::UserAssociationRow> out;
  out.reserve(rows->size());
  for (auto& row : *rows) {
    out.push_back(
        nextword::UserAssociationRow{std::move(row.next_word), std::move(row.next_tl), row.count, row.last_used_ms});
  }
  return out;
}

void UserAssociationRows::record(std::vector<nextword::Association> pairs) {
  if (!stores_ || !stores_->association) return;
  std::vector<association::AssociationPair> converted;
  converted.reserve(pairs.size());
  // The pairs were taken by value, so their strings can be moved out.
  for (auto& pair : pairs) {
    converted.push_back(association::AssociationPair{std::move(pair.prev_word), std::move(pair.prev_tl),
                                                     std::move(pair.next_word), std::move(pair.next_tl)});
  }
  association::UserAssociationStore::of(*stores_).record(std::move(converted));
}

}  // namespace palvo::dispatch::user_data
