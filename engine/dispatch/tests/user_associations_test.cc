// The next-word engine's port over the user association store.
#include "engine/dispatch/user_associations.h"

#include <gtest/gtest.h>

#include "engine/dispatch/tests/lexicon_fixture.h"
#include "engine/dispatch/user_data_road.h"
#include "engine/userdata/handle.h"

namespace palvo::dispatch::user_data {
namespace {

TEST(UserAssociationRows, RecordsUnderTheLearningKeyAndReadsFollowers) {
  testing::TempDir dir;
  userdata::handle::UserDataHandle handle;
  engine::UserDataRequest open;
  open.mutable_open()->set_directory(dir.path());
  open.mutable_open()->set_journal(engine::USER_DATA_JOURNAL_DELETE);
  engine::UserDataResponse opened;
  ASSERT_TRUE(serve_user_data_on(handle, open, opened).has_value());
  const auto stores = handle.instance()->stores;

  UserAssociationRows port(stores);
  // The first two pairs differ just in how 食飯 is joined, and the third leaves the romanization
  // empty, so one batch covers merging and matching without a reading.
  port.record(
      {{"食--飯", "tsia̍h-pn̄g", "啉茶", "lim-tê"}, {"食飯", "tsia̍h-pn̄g", "啉茶", "lim-tê"}, {"食飯", "", "睏", "khùn"}});
  // Recording queues its writes, so reading before this wait could miss them.
  stores->association->wait_for_queued_writes();
  const auto rows = port.rows_following("食--飯", "tsia̍h-pn̄g", 10);
  // Three pairs give two rows: 啉茶, recorded twice, comes before 睏, whose empty romanization still
  // matches a query that has one.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].next_word, "啉茶");
  EXPECT_EQ(rows[0].next_tl, "lim-tê");
  EXPECT_EQ(rows[0].count, 2) << "the neutral-tone join does not make another word";
  EXPECT_GT(rows[0].last_used, 1700000000000);
  EXPECT_EQ(rows[1].next_word, "睏");
  EXPECT_EQ(port.rows_following("食飯", "", 1).size(), 1u);
  // Counts the recorded pairs, not the rows they ended up in: 3 against 2.
  EXPECT_EQ(stores->association_capacity->pending_writes(), 3u);
}

TEST(UserAssociationRows, NoStoresNoRows) {
  UserAssociationRows port(nullptr);
  // Without stores the pairs are dropped before a store is reached.
  port.record({{"a", "", "b", ""}});
  EXPECT_TRUE(port.rows_following("a", "", 5).empty());
}

}  // namespace
}  // namespace palvo::dispatch::user_data
