/*
 * Checks the list state behind a page of rows and the messages shown beside it, without an engine
 * or a loop. A load starts with a ticket holding an offset and a generation, and its answer lands
 * only while that generation is still the newest. Landing replaces the rows and counts, takes the
 * page from the offset served and drops a selection that is no longer visible. The message tests
 * compare resolved English texts and the equality of messages and activities.
 */
#include "shell/user_data_pages/paged_list.h"

#include <gtest/gtest.h>

#include "shell/user_data_pages/tests/fake_client.h"

namespace palvo::shell::user_data_pages {
namespace {

using testing::customListing;
using List = UserDataPagedList<CustomDictionaryRow>;

TEST(PagedList, PageCountAndPagingFollowTheMatches) {
  struct Case {
    std::int64_t matches, page, pages;
    bool back, forward;
  };
  // A page holds ten rows: 10 matches fit on one page, 11 need two and 25 need three. An empty
  // list, or even a negative count, still has one page, so "page 1 of 1" can be shown.
  const Case cases[] = {
      {0, 0, 1, false, false}, {-3, 0, 1, false, false}, {1, 0, 1, false, false}, {10, 0, 1, false, false},
      {11, 0, 2, false, true}, {11, 1, 2, true, false},  {25, 1, 3, true, true},   {25, 2, 3, true, false},
  };
  for (const auto& c : cases) {
    List list;
    list.matchCount = c.matches;
    list.page = c.page;
    EXPECT_EQ(list.pageCount(), c.pages) << c.matches;
    // Each direction moves its own copy, so the step back cannot change where the step forward
    // starts.
    List backward = list, forward = list;
    EXPECT_EQ(backward.movePage(-1), c.back) << c.matches << " page " << c.page;
    // A refused move leaves the page where it was.
    EXPECT_EQ(backward.page, c.back ? c.page - 1 : c.page);
    EXPECT_EQ(forward.movePage(+1), c.forward) << c.matches << " page " << c.page;
    EXPECT_EQ(forward.page, c.forward ? c.page + 1 : c.page);
  }
}

TEST(PagedList, CountLabelShowsMatchesOnlyWhileAFilterHidesRows) {
  List list;
  list.matchCount = 3;
  list.totalCount = 42;
  EXPECT_EQ(list.countLabel(), "3 / 42");
  list.matchCount = 42;
  // With 42 matches out of 42 no row is hidden, so a single number is enough.
  EXPECT_EQ(list.countLabel(), "42");
}

TEST(PagedList, OnlyTheNewestLoadLandsWhateverOrderTheAnswersComeIn) {
  List list;
  const auto first = list.beginLoad();
  const auto second = list.beginLoad();
  EXPECT_EQ(second.generation, first.generation + 1);
  EXPECT_TRUE(list.land(customListing(0, 2, 2, 2), second));
  // The older answer arrives last and is refused, so the two rows that have already landed stay.
  EXPECT_FALSE(list.land(customListing(0, 5, 5, 5), first));
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.totalCount, 2);

  // A query change (the model adds a generation) drops an answer outstanding for the old query.
  const auto third = list.beginLoad();
  // Stands for a new query without a new load: the third ticket now lags by one generation even
  // though no later load has begun.
  ++list.loadGeneration;
  EXPECT_FALSE(list.land(customListing(0, 7, 7, 7), third));
  EXPECT_EQ(list.rows.size(), 2u);
}

TEST(PagedList, LandingTakesTheServedOffsetAndKeepsOnlyAVisibleSelection) {
  List list;
  list.page = 5;
  const auto load = list.beginLoad();
  // Page 5 counts from zero, so its offset is 5 × 10 = 50.
  EXPECT_EQ(load.offset, 50);
  list.selectedID = "r21";
  // The answer was served from offset 20 instead of the 50 asked for, so the page becomes 20 / 10
  // = 2. Its three rows start at 20 and include r21, which keeps the selection.
  ASSERT_TRUE(list.land(customListing(20, 3, 23, 30), load));
  EXPECT_EQ(list.page, 2);
  EXPECT_EQ(list.matchCount, 23);
  EXPECT_EQ(list.totalCount, 30);
  ASSERT_NE(list.selectedRow(), nullptr);
  EXPECT_EQ(list.selectedRow()->roman, "roman21");

  list.selectedID = "r99";
  ASSERT_TRUE(list.land(customListing(20, 3, 23, 30), list.beginLoad()));
  EXPECT_EQ(list.selectedID, std::nullopt);
}

TEST(PageMessage, TitlesAndDetailsInEnglish) {
  const strings::StringResolver english{strings::DisplayLanguage::english};
  struct Case {
    UserDataPageMessage message;
    std::string title;
    std::optional<std::string> detail;
  };
  // A message made with done has a title and no detail. Several reasons for a failure are joined
  // by line breaks, and a count of one takes the singular, as in "1 custom entry".
  const Case cases[] = {
      {UserDataPageMessage::imported(5, 2), "Import Complete", "Imported 5, skipped 2"},
      {{UserDataPageMessage::NotUTF8{}}, "Import failed", "This file is not UTF-8 text."},
      {UserDataPageMessage::done(StringKey::dictionaryLearningRecordGone), "This Record Is No Longer Stored",
       std::nullopt},
      {UserDataPageMessage::failure(StringKey::dictionaryLearningRecordsReadFailed,
                                    UserDataClientError::engineUnavailable("learningRecordsList")),
       "Could Not Read Learning Records", "the engine did not answer learningRecordsList"},
      {UserDataPageMessage::failure(StringKey::dictionaryClearLearningRecordsFailed,
                                    UserDataClientError::notEmptied({"frequency: locked", "association: locked"})),
       "Could Not Clear Learning Records", "frequency: locked\nassociation: locked"},
      {UserDataPageMessage::backupImported({1, 2, 3, 4}), "Import Complete",
       "Imported 1 custom entry, 2 frequency records, 3 association records"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message.title(english), c.title);
    EXPECT_EQ(c.message.detail(english), c.detail) << c.title;
  }
}

TEST(PageMessage, EqualMessagesAreTheSameAndActivityComparesByLabel) {
  EXPECT_EQ(UserDataPageMessage::imported(1, 2), UserDataPageMessage::imported(1, 2));
  EXPECT_NE(UserDataPageMessage::imported(1, 2), UserDataPageMessage::imported(2, 1));
  // Success and failure under the same title key are still different messages.
  EXPECT_NE(UserDataPageMessage::done(StringKey::commonExportFailed),
            UserDataPageMessage::failure(StringKey::commonExportFailed, std::string()));
  EXPECT_EQ(UserDataPageActivity::idle(), UserDataPageActivity{});
  EXPECT_NE(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking), UserDataPageActivity::idle());
}

}  // namespace
}  // namespace palvo::shell::user_data_pages
