// Usage recording: the engine's record-usage request through the request entry, and the commit road's
// record_usage (a frequency pick, then a touch of the learned phrase).
#include "engine/userdata/usage_recording.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/userdata/handle.h"
#include "engine/userdata/requests.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::usage_recording {
namespace {

using testing::rows_of;
using testing::TempDir;

class UsageRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(requests::serve(handle_, testing::open_request(dir_)));
    stores_ = handle_.instance()->stores;
  }
  void settle() {
    stores_->frequency->wait_for_queued_writes();
    stores_->learned_phrases->wait_for_queued_writes();
  }
  std::vector<std::string> frequencies() {
    return rows_of(dir_ / "user_frequency.db", "SELECT word, tl, count, abbrev_count FROM user_frequency ORDER BY id;");
  }
  std::vector<std::string> phrases() {
    return rows_of(dir_ / "learned_phrases.db", "SELECT hanzi, roman, learn_count FROM learned_phrases ORDER BY id;");
  }

  TempDir dir_;
  handle::UserDataHandle handle_;
  std::shared_ptr<const stores::UserDataStores> stores_;
};

TEST_F(UsageRecording, TheRequestQueuesAPlainPick) {
  engine::UserDataRequest usage;
  usage.mutable_record_usage()->set_display_text("食--飯");
  usage.mutable_record_usage()->set_canonical_tl("tsia̍h-pn̄g");
  auto reply = requests::serve(handle_, usage);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_TRUE(reply->has_usage_recorded());
  ASSERT_TRUE(requests::serve(handle_, usage));
  settle();
  EXPECT_EQ(frequencies(), (std::vector<std::string>{"食飯|tsia̍h-pn̄g|2|0"}));
  EXPECT_EQ(stores_->frequency_capacity->pending_writes(), 2u);
}

TEST_F(UsageRecording, APickThenATouchOfTheStoredPhrase) {
  stores_->record_usage("x", "", std::nullopt, false);  // a word without Han text: a pick only
  {
    auto c = Connection::open((dir_ / "learned_phrases.db").string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(c);
    ASSERT_TRUE(
        c->execute("INSERT INTO learned_phrases (roman, hanzi, learn_count, updated_at) VALUES"
                   " ('tsia̍h-pn̄g', '食飯', 1, '2024-01-01 00:00:00'), ('', '好', 1, '2024-01-01 00:00:00');"));
  }
  stores_->record_usage("食--飯", "tsia̍h-pn̄g", "食--飯", false);  // joined Han text touches the unjoined phrase
  stores_->record_usage("abc", "abc", std::nullopt, true);        // no Han text: a pick and no touch
  stores_->record_usage("好", "", "好", false);                   // no reading: a pick and no touch
  stores_->record_usage("啉茶", "lim-tê", "啉茶", false);         // never learned: the touch creates nothing
  settle();
  EXPECT_EQ(frequencies(),
            (std::vector<std::string>{"x||1|0", "食飯|tsia̍h-pn̄g|1|0", "abc|abc|1|1", "好||1|0", "啉茶|lim-tê|1|0"}));
  EXPECT_EQ(phrases(), (std::vector<std::string>{"食飯|tsia̍h-pn̄g|2", "好||1"}));
  EXPECT_EQ(rows_of(dir_ / "learned_phrases.db",
                    "SELECT updated_at > '2024-01-01 00:00:00' FROM learned_phrases WHERE hanzi = '食飯';"),
            (std::vector<std::string>{"1"}))
      << "a touch renews the update time";
}

}  // namespace
}  // namespace palvo::userdata::usage_recording
