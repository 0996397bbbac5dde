/*
 * Plugs the four user-data stores into the shared database layer. default_store_setups collects
 * the schema, reset and view loader of each store, and the four resets share empty_tables as their
 * body. The reset lambdas carry their table names and get the connection only when called, so
 * building the setups touches no file.
 */
#include "engine/userdata/stores.h"

#include <fmt/core.h>

#include "engine/userdata/association_store.h"
#include "engine/userdata/change_log.h"
#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/frequency_store.h"
#include "engine/userdata/learned_phrases.h"
#include "engine/userdata/usage_recording.h"

namespace palvo::userdata::stores {

std::expected<void, UserDataDatabaseError> empty_tables(Connection& connection,
                                                        std::initializer_list<std::string_view> tables) {
  auto emptied = immediate_transaction(connection, [&](Connection& c) -> std::expected<void, UserDataDatabaseError> {
    for (std::string_view table : tables) {
      // A table that does not exist is skipped. An error returned from here makes
      // immediate_transaction roll back, so tables emptied earlier in the loop get their rows
      // back.
      auto exists = database::table_exists(c, table);
      if (!exists) return std::unexpected(std::move(exists.error()));
      if (!*exists) continue;
      // Table names are fixed names of ours, never input.
      if (auto done = c.execute(fmt::format("DELETE FROM {};", table)); !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    // The deletions were logged row by row; readers holding the tables read them whole instead.
    auto logged = database::table_exists(c, "change_log_file");
    if (!logged) return std::unexpected(std::move(logged.error()));
    // The log restarts in the same transaction as the deletions, so neither can be committed
    // without the other.
    if (*logged) {
      if (auto restarted = change_log::restart(c); !restarted) return std::unexpected(std::move(restarted.error()));
    }
    return {};
  });
  if (!emptied) return emptied;
  (void)connection.execute("VACUUM;");
  return {};
}

StoreSetups default_store_setups() {
  StoreSetups setups;
  setups.frequency.schema = StoreSchema{frequency::apply_schema, frequency::kSchemaVersion, true};
  setups.frequency.delete_all = [](Connection& c) { return empty_tables(c, {"user_frequency"}); };
  setups.frequency.load_views = frequency::load_views;
  // load_views stays empty for this store. Calling an empty std::function throws, so a caller has
  // to test it first.
  setups.association.schema = StoreSchema{association::apply_schema, association::kSchemaVersion, true};
  setups.association.delete_all = [](Connection& c) { return empty_tables(c, {"user_association"}); };
  // The custom dictionary is marked by its own adoption step, not by the open job.
  setups.custom_dictionary.schema = custom_dictionary::store_schema();
  setups.custom_dictionary.delete_all = [](Connection& c) {
    return empty_tables(c, {"custom_dictionary", "custom_search_key"});
  };
  setups.custom_dictionary.load_views = custom_dictionary::load_views;
  setups.finish_takeover = custom_dictionary::finish_takeover;
  setups.learned_phrases.schema = StoreSchema{learned_phrases::apply_schema, learned_phrases::kSchemaVersion, true};
  setups.learned_phrases.delete_all = [](Connection& c) {
    return empty_tables(c, {"learned_search_key", "learned_phrases"});
  };
  setups.learned_phrases.load_views = learned_phrases::load_views;
  setups.write_pick = usage_recording::write_pick;
  return setups;
}

}  // namespace palvo::userdata::stores
