#include "engine/userdata/stores.h"

#include <fmt/core.h>

namespace palvo::userdata::stores {

std::expected<void, UserDataDatabaseError> empty_tables(Connection& connection,
                                                        std::initializer_list<std::string_view> tables) {
  auto emptied = immediate_transaction(connection, [&](Connection& c) -> std::expected<void, UserDataDatabaseError> {
    for (std::string_view table : tables) {
      auto exists = database::table_exists(c, table);
      if (!exists) return std::unexpected(std::move(exists.error()));
      if (!*exists) continue;
      // Table names are fixed names of ours, never input.
      if (auto done = c.execute(fmt::format("DELETE FROM {};", table)); !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    return {};
  });
  if (!emptied) return emptied;
  (void)connection.execute("VACUUM;");
  return {};
}

StoreSetups default_store_setups() {
  StoreSetups setups;
  setups.frequency.schema = StoreSchema{nullptr, 3, true};
  setups.frequency.delete_all = [](Connection& c) { return empty_tables(c, {"user_frequency"}); };
  setups.association.schema = StoreSchema{nullptr, 7, true};
  setups.association.delete_all = [](Connection& c) { return empty_tables(c, {"user_association"}); };
  // The custom dictionary is marked by its own adoption step, not by the open job.
  setups.custom_dictionary.schema = StoreSchema{nullptr, 10, false};
  setups.custom_dictionary.delete_all = [](Connection& c) {
    return empty_tables(c, {"custom_dictionary", "custom_search_key"});
  };
  setups.learned_phrases.schema = StoreSchema{nullptr, 2, true};
  setups.learned_phrases.delete_all = [](Connection& c) {
    return empty_tables(c, {"learned_search_key", "learned_phrases"});
  };
  return setups;
}

}  // namespace palvo::userdata::stores
