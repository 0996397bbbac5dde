// The learning-records page methods through the user-data request entry: refusals, listing with filter, paging
// and order, re-counting, deleting and promoting a learned phrase to a custom entry.
#include "engine/userdata/learning_records.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "engine/userdata/handle.h"
#include "engine/userdata/requests.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::learning_records {
namespace {

using testing::exec_file;
using testing::TempDir;

constexpr auto kFrequency = engine::LEARNING_RECORD_KIND_FREQUENCY;
constexpr auto kPhrase = engine::LEARNING_RECORD_KIND_LEARNED_PHRASE;

// The production stores over a temporary directory, opened through the request entry.
class LearningRecordsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with stores
    // that were never opened.
    ASSERT_TRUE(requests::serve(handle_, testing::open_request(dir_)));
  }
  std::filesystem::path file(std::string_view name) const { return dir_ / name; }
  std::expected<engine::UserDataResponse, requests::PageFailure> serve(const engine::UserDataRequest& request) {
    return requests::serve(handle_, request);
  }
  engine::LearningRecords list(engine::LearningRecordKind kind, std::string filter, std::uint32_t limit,
                               std::uint32_t offset,
                               engine::LearningRecordOrder order = engine::LEARNING_RECORD_ORDER_MOST_USED) {
    engine::UserDataRequest request;
    auto* l = request.mutable_list_learning_records();
    l->set_kind(kind);
    l->set_filter(std::move(filter));
    l->set_limit(limit);
    l->set_offset(offset);
    l->set_order(order);
    auto reply = serve(request);
    // A refusal fails the test with its text, yet the helper still returns an empty list so that
    // the remaining checks can run.
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().text);
    EXPECT_TRUE(reply && reply->has_learning_records());
    return reply ? reply->learning_records() : engine::LearningRecords();
  }
  static std::vector<std::string> texts(const engine::LearningRecords& records) {
    std::vector<std::string> out;
    for (const auto& r : records.records()) out.push_back(r.text());
    return out;
  }
  std::optional<engine::LearningRecord> set_count(const engine::LearningRecord& record, std::int64_t count) {
    engine::UserDataRequest request;
    *request.mutable_set_learning_record_count()->mutable_record() = record;
    request.mutable_set_learning_record_count()->set_count(count);
    auto reply = serve(request);
    EXPECT_TRUE(reply && reply->has_learning_record_saved());
    // A reply without a record is how a request whose record matched no row is answered. It is a
    // normal reply, not a failure, and becomes nullopt here.
    if (!reply || !reply->learning_record_saved().has_record()) return std::nullopt;
    return reply->learning_record_saved().record();
  }
  bool remove(const engine::LearningRecord& record) {
    engine::UserDataRequest request;
    *request.mutable_delete_learning_record()->mutable_record() = record;
    auto reply = serve(request);
    EXPECT_TRUE(reply && reply->has_learning_record_deleted());
    // False means that the record was no longer there; the request itself is still expected to
    // succeed.
    return reply && reply->learning_record_deleted().removed();
  }
  engine::LearningRecordAddedToCustomDictionary add(const engine::LearningRecord& record,
                                                    std::optional<std::string> roman = std::nullopt,
                                                    std::optional<std::string> hanji = std::nullopt) {
    engine::UserDataRequest request;
    auto* a = request.mutable_add_learning_record_to_custom_dictionary();
    *a->mutable_record() = record;
    // Left unset, the field makes the request fall back to the record's own reading. A value of
    // only spaces is set and is judged as given.
    if (roman) a->set_roman(*roman);
    if (hanji) a->set_hanji(*hanji);
    auto reply = serve(request);
    // A refused dictionary entry comes back inside a successful reply as refusal and detail. Only
    // a refused request or a failed store gives an error here.
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().text);
    return reply ? reply->learning_record_added_to_custom_dictionary()
                 : engine::LearningRecordAddedToCustomDictionary();
  }
  std::int64_t count(std::string_view file_name, std::string_view sql) {
    return testing::query_file(file(file_name), sql);
  }
  void seed_phrase(std::int64_t id, std::string_view hanzi, std::string_view roman, int learn_count = 1) {
    // Writes straight to the file, past the store, with the reading itself as the only search key.
    // The values are pasted into the SQL unescaped, so they must not contain a single quote.
    exec_file(file("learned_phrases.db"),
              fmt::format("INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) VALUES ({}, '{}', "
                          "'{}', {}, '2024-01-01 00:00:00'); INSERT INTO learned_search_key VALUES ({}, 'tl', 'num', "
                          "'{}');",
                          id, roman, hanzi, learn_count, id, roman));
  }

  TempDir dir_;
  // Members are destroyed in reverse order, so the handle goes before the directory that holds its
  // files. Swapping the two declarations would turn that round.
  handle::UserDataHandle handle_;
};

// Names a row the way a request does, by kind, id, text and reading together. The tests change one
// of these at a time to show that all must fit.
engine::LearningRecord record(engine::LearningRecordKind kind, std::int64_t id, std::string text, std::string tl) {
  engine::LearningRecord r;
  r.set_kind(kind);
  r.set_id(id);
  r.set_text(std::move(text));
  r.set_tl(std::move(tl));
  return r;
}

TEST_F(LearningRecordsPage, RefusalsInTheirOrderTouchNothing) {
  struct Case {
    std::string_view name;
    engine::UserDataRequest request;
    std::string_view refusal;
  };
  std::vector<Case> cases;
  // Takes plain integers so that a case can send values that the enums do not name, such as kind 2
  // or order 7.
  auto list = [](int kind, int order, std::uint32_t limit) {
    engine::UserDataRequest r;
    r.mutable_list_learning_records()->set_kind(static_cast<engine::LearningRecordKind>(kind));
    r.mutable_list_learning_records()->set_order(static_cast<engine::LearningRecordOrder>(order));
    r.mutable_list_learning_records()->set_limit(limit);
    return r;
  };
  // Each list case is wrong in every field from the one it names onwards, so the refusal shows
  // which check comes first: kind 2, order 7 and limit 0 together must report the kind.
  cases.push_back({"kind before order and limit", list(2, 7, 0), kUnknownKind});
  cases.push_back({"order before limit", list(1, 7, 0), kUnknownOrder});
  cases.push_back({"limit", list(0, 1, 0), kListedByPage});
  engine::UserDataRequest no_record;
  // Calling the mutable accessor selects this request without filling its record, which is
  // different from an empty request.
  no_record.mutable_set_learning_record_count();
  cases.push_back({"set count without record", no_record, kNoRecordNamed});
  engine::UserDataRequest bad_kind;
  *bad_kind.mutable_delete_learning_record()->mutable_record() =
      record(static_cast<engine::LearningRecordKind>(5), 1, "好", "ho2");
  cases.push_back({"delete of an unknown kind", bad_kind, kUnknownKind});
  engine::UserDataRequest add_none;
  add_none.mutable_add_learning_record_to_custom_dictionary();
  cases.push_back({"add without record", add_none, kNoRecordNamed});
  engine::UserDataRequest add_frequency;
  *add_frequency.mutable_add_learning_record_to_custom_dictionary()->mutable_record() =
      record(kFrequency, 1, "好", "ho2");
  cases.push_back({"a frequency record with Han text", add_frequency, kOnlyLearnedPhraseWithHanji});
  engine::UserDataRequest add_latin;
  *add_latin.mutable_add_learning_record_to_custom_dictionary()->mutable_record() = record(kPhrase, 1, "abc", "abc");
  cases.push_back({"a learned phrase of Latin letters", add_latin, kOnlyLearnedPhraseWithHanji});

  for (const Case& c : cases) {
    auto reply = serve(c.request);
    ASSERT_FALSE(reply) << c.name;
    // Refused tells a request that was wrong in itself from StoreFailed, which reports a store
    // that could not do its work.
    EXPECT_EQ(reply.error().kind, requests::PageFailure::Kind::Refused) << c.name;
    EXPECT_EQ(reply.error().text, c.refusal) << c.name;
  }
}

TEST_F(LearningRecordsPage, FiltersMatchLikeMetacharactersLiterally) {
  // Most rows come in pairs of a literal text and one that a wildcard would also match: '500' for
  // "50%", 'axb' for "a_b". The C++ literal 'c\\d' stores a single backslash, which SQLite takes
  // as an ordinary character.
  exec_file(file("user_frequency.db"),
            "INSERT INTO user_frequency (word, tl, count) VALUES ('50%', '', 1), ('500', '', 2), ('a_b', '', 3),"
            " ('axb', '', 4), ('c\\d', '', 5), ('cd', '', 6), ('Tâi', 'TAI5', 7), ('好', 'ho2', 8);");
  struct Case {
    std::string filter;
    std::vector<std::string> texts;
  };
  // "ho" finds 好 through its reading ho2 alone, and "50%" must not find 500.
  const Case cases[] = {
      {"50%", {"50%"}}, {"_", {"a_b"}},       {"a_b", {"a_b"}},
      {"\\", {"c\\d"}}, {"  tai5 ", {"Tâi"}},  // trimmed; ASCII letters in either case; the reading matches too
      {"%", {"50%"}},   {"ho", {"好"}},
  };
  for (const Case& c : cases) {
    const auto page = list(kFrequency, c.filter, 10, 0);
    EXPECT_EQ(texts(page), c.texts) << c.filter;
    EXPECT_EQ(page.matching_total(), c.texts.size()) << c.filter;
    // The total ignores the filter, so it stays at 8 while the matching total follows the filter.
    EXPECT_EQ(page.total(), 8u) << c.filter;
  }
  const auto spaces = list(kFrequency, "   ", 10, 0);
  EXPECT_EQ(spaces.records_size(), 8);
  EXPECT_EQ(spaces.matching_total(), spaces.total()) << "a filter of spaces lists unfiltered";
}

TEST_F(LearningRecordsPage, OffsetsPastTheEndComeBackToTheLastPage) {
  // Counts fall as ids rise, so the most-used order is the order of ids. Rows 1 to 25 match the
  // filter and the other five only raise the total.
  exec_file(file("learned_phrases.db"),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
            "INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) "
            "SELECT i, CASE WHEN i <= 25 THEN 'match' ELSE 'other' END, 'h' || i, 100 - i, '2024-01-01 00:00:00'"
            " FROM n;");
  // With 25 matches and pages of 10 the last page starts at 20, so the offset of 40 comes back as
  // 20 with five records.
  auto page = list(kPhrase, "match", 10, 40);
  EXPECT_EQ(page.offset(), 20u);
  EXPECT_EQ(texts(page), (std::vector<std::string>{"h21", "h22", "h23", "h24", "h25"}));
  EXPECT_EQ(page.matching_total(), 25u);
  EXPECT_EQ(page.total(), 30u);
  EXPECT_TRUE(page.records(0).can_add_to_custom_dictionary() == false) << "h21 holds no Han character";

  page = list(kPhrase, "match", 10, 20);
  EXPECT_EQ(page.offset(), 20u) << "an offset inside the matches stays";
  // Offset 25 equals the number of matches and would show an empty page; the last valid offset is
  // 24.
  page = list(kPhrase, "match", 10, 25);
  EXPECT_EQ(page.offset(), 20u) << "an offset at the end comes back too";

  page = list(kPhrase, "nothing", 10, 30);
  // Without matches there is no last page, so the offset falls to 0.
  EXPECT_EQ(page.offset(), 0u);
  EXPECT_EQ(page.records_size(), 0);
  EXPECT_EQ(page.matching_total(), 0u);
  EXPECT_EQ(page.total(), 30u) << "the total still counts the whole table";

  page = list(kFrequency, "", 10, 0);
  EXPECT_EQ(page.records_size(), 0);
  EXPECT_EQ(page.total(), 0u);
}

TEST_F(LearningRecordsPage, OrdersWithEveryTieBreak) {
  exec_file(file("user_frequency.db"),
            "INSERT INTO user_frequency (id, word, tl, count, last_used) VALUES"
            " (1, 'a', '', 5, '2024-01-01 00:00:00'), (2, 'b', '', 5, '2024-03-01 00:00:00'),"
            " (3, 'c', '', 9, '2023-01-01 00:00:00'), (4, 'd', '', 5, '2024-01-01 00:00:00'),"
            " (5, 'e', '', 1, '2024-03-01 00:00:00'), (6, 'f', '', 2, NULL);");
  // Equal counts are ordered by the later time, then by the lower id: b, a and d all have 5, b is
  // the newest, and a and d share their time. The missing time of f does not matter, since its
  // count of 2 beats the 1 of e.
  EXPECT_EQ(texts(list(kFrequency, "", 10, 0, engine::LEARNING_RECORD_ORDER_MOST_USED)),
            (std::vector<std::string>{"c", "b", "a", "d", "f", "e"}));
  // Here the time leads and the count breaks ties, so b with 5 comes before e with 1. The row
  // without a time goes last although its count is above that of e.
  EXPECT_EQ(texts(list(kFrequency, "", 10, 0, engine::LEARNING_RECORD_ORDER_MOST_RECENT)),
            (std::vector<std::string>{"b", "e", "a", "d", "c", "f"}));
  const auto page = list(kFrequency, "", 2, 0);
  ASSERT_EQ(page.records_size(), 2);
  const auto& first = page.records(0);
  EXPECT_EQ(first.kind(), kFrequency);
  EXPECT_EQ(first.id(), 3);
  EXPECT_EQ(first.count(), 9);
  // The stored text is read as UTC: 2023-01-01 00:00:00 is 1672531200 seconds, given in
  // milliseconds.
  EXPECT_EQ(first.last_used_ms(), 1672531200000);
  EXPECT_FALSE(first.can_add_to_custom_dictionary());
}

TEST_F(LearningRecordsPage, SetCountClampsBoundsTheAbbreviationCountAndNamesRowsExactly) {
  exec_file(file("user_frequency.db"),
            "INSERT INTO user_frequency (id, word, tl, count, last_used, abbrev_count) VALUES"
            " (1, '好', 'ho2', 10, '2024-01-01 00:00:00', 7);");
  seed_phrase(1, "食飯", "tsiah8 png7", 4);
  const auto word = record(kFrequency, 1, "好", "ho2");
  struct Case {
    std::int64_t count;
    std::int64_t stored;
    std::int64_t abbrev;
  };
  // The cases run one after another on the same row. The abbreviation count may not exceed the
  // count, so 7 stays at 9, drops to 3 and then to 1. It does not grow back when the count rises
  // to 1000000, so the order of the cases matters.
  for (const Case& c : {Case{9, 9, 7}, Case{3, 3, 3}, Case{0, 1, 1}, Case{-5, 1, 1}, Case{5000000, 1000000, 1}}) {
    auto saved = set_count(word, c.count);
    ASSERT_TRUE(saved) << c.count;
    EXPECT_EQ(saved->count(), c.stored) << c.count;
    EXPECT_EQ(count("user_frequency.db", "SELECT abbrev_count FROM user_frequency;"), c.abbrev) << c.count;
  }
  EXPECT_EQ(count("user_frequency.db", "SELECT last_used = '2024-01-01 00:00:00' FROM user_frequency;"), 1)
      << "setting a count does not make a record recent";

  // The phrase has id 1 just like the frequency row, so the kind must choose the table. Its count
  // is held to the same upper bound.
  auto phrase = set_count(record(kPhrase, 1, "食飯", "tsiah8 png7"), 2000000);
  ASSERT_TRUE(phrase) << "the same id names another row under the other kind";
  EXPECT_EQ(phrase->count(), 1000000);
  EXPECT_TRUE(phrase->can_add_to_custom_dictionary());

  EXPECT_FALSE(set_count(record(kFrequency, 1, "好!", "ho2"), 5)) << "a changed text matches nothing";
  EXPECT_FALSE(set_count(record(kFrequency, 2, "好", "ho2"), 5));
  // The row still has the count of the last case, so neither of the two unmatched requests wrote
  // to it.
  EXPECT_EQ(count("user_frequency.db", "SELECT count FROM user_frequency;"), 1000000);
}

TEST_F(LearningRecordsPage, DeletingAPhraseTakesItsKeysAlong) {
  seed_phrase(1, "食飯", "tsiah8");
  seed_phrase(2, "啉茶", "lim");
  // The frequency row has the same id, text and reading as the phrase, so only the kind keeps it
  // from being deleted too.
  exec_file(file("user_frequency.db"), "INSERT INTO user_frequency (id, word, tl) VALUES (1, '食飯', 'tsiah8');");
  const auto phrase = record(kPhrase, 1, "食飯", "tsiah8");
  EXPECT_TRUE(remove(phrase));
  EXPECT_FALSE(remove(phrase)) << "the second time the record is gone";
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_search_key WHERE phrase_id = 1;"), 0);
  // The one key left belongs to phrase 2, so the delete took only the keys of the phrase it
  // removed.
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_search_key;"), 1);
  EXPECT_EQ(count("user_frequency.db", "SELECT COUNT(*) FROM user_frequency;"), 1) << "the other kind is untouched";
  EXPECT_TRUE(remove(record(kFrequency, 1, "食飯", "tsiah8")));
}

TEST_F(LearningRecordsPage, AddingAPhraseStoresTheEntryThenForgetsThePhrase) {
  seed_phrase(1, "臺灣", "Tâi-uân");
  seed_phrase(2, "食飯", "tsia̍h-pn̄g");
  seed_phrase(3, "啉茶", "lim-tê");

  // The spaces replace the record's reading and are not ignored in its favour, so the entry has no
  // romanization and is refused. All three phrases must still be there.
  auto blank = add(record(kPhrase, 1, "臺灣", "Tâi-uân"), "   ");
  EXPECT_EQ(blank.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_EMPTY_ROMAN);
  EXPECT_EQ(blank.detail(), "an entry needs a romanization");
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_phrases;"), 3);

  auto added = add(record(kPhrase, 1, "臺灣", "Tâi-uân"));  // no roman: the record's tl
  EXPECT_EQ(added.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  EXPECT_EQ(added.detail(), "");
  EXPECT_EQ(count("custom_dictionary.db", "SELECT COUNT(*) FROM custom_dictionary WHERE hanzi = '臺灣';"), 1);
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_phrases WHERE id = 1;"), 0);
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_search_key WHERE phrase_id = 1;"), 0);
  EXPECT_TRUE(texts(list(kPhrase, "臺灣", 10, 0)).empty()) << "the next listing no longer shows it";

  seed_phrase(4, "臺灣", "Tâi-uân");
  // The spaces around both texts are trimmed before the comparison, so this equals the stored
  // entry and adds no second one. The phrase is still deleted.
  auto again = add(record(kPhrase, 4, "臺灣", "Tâi-uân"), " Tâi-uân ", " 臺灣 ");
  EXPECT_EQ(again.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE) << "an entry already stored is success";
  EXPECT_EQ(count("custom_dictionary.db", "SELECT COUNT(*) FROM custom_dictionary;"), 1);
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_phrases WHERE id = 4;"), 0);

  // The entry is stored from the record's own text, whether or not such a phrase exists. Phrase 2
  // has the same text and reading but another id, so it stays.
  auto gone = add(record(kPhrase, 99, "食飯", "tsia̍h-pn̄g"));
  EXPECT_EQ(gone.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE) << "the entry is stored; nothing to delete";
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_phrases WHERE id = 2;"), 1);

  // The hyphens are not blank, so they pass the first check, but no search key can be made from
  // them. The entry is refused and the phrase stays.
  auto unsearchable = add(record(kPhrase, 3, "啉茶", "lim-tê"), "--");
  EXPECT_EQ(unsearchable.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_UNSEARCHABLE);
  EXPECT_EQ(unsearchable.detail(), "could not derive search keys for --");
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_phrases WHERE id = 3;"), 1);
}

TEST_F(LearningRecordsPage, AddingToAFullCustomDictionaryKeepsThePhrase) {
  seed_phrase(1, "啉茶", "lim-tê");
  // Fills the dictionary to its limit of 30000 directly in the file. None of these rows equals the
  // phrase, so it cannot pass as an entry already stored.
  exec_file(file("custom_dictionary.db"),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
            "INSERT INTO custom_dictionary (id, roman, hanzi) SELECT printf('ID-%05d', i), 'r' || i, 'h' || i FROM n;");
  auto full = add(record(kPhrase, 1, "啉茶", "lim-tê"));
  EXPECT_EQ(full.refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_FULL);
  EXPECT_EQ(full.detail(), "custom dictionary is full (max 30000 entries)");
  // The phrase is deleted only after its entry is stored. With the order reversed, a full
  // dictionary would lose the phrase altogether.
  EXPECT_EQ(count("learned_phrases.db", "SELECT COUNT(*) FROM learned_phrases;"), 1);
}

TEST_F(LearningRecordsPage, AStoreThatDidNotOpenIsAStoreFailure) {
  TempDir other;
  testing::make_sqlite_file(other / "learned_phrases.db", 1, /*user_version=*/99);
  // A handle and directory of its own leave the fixture's stores alone, which SetUp has already
  // opened.
  handle::UserDataHandle handle;
  engine::UserDataRequest open;
  open.mutable_open()->set_directory(other.path().string());
  // Opening succeeds as a whole although one store cannot use its file. The failure shows only
  // when a request needs that store.
  ASSERT_TRUE(requests::serve(handle, open));
  engine::UserDataRequest request;
  request.mutable_list_learning_records()->set_kind(kPhrase);
  // The limit must be set, or the request would be refused for lacking a page size before it
  // reached the store.
  request.mutable_list_learning_records()->set_limit(10);
  auto reply = requests::serve(handle, request);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, requests::PageFailure::Kind::StoreFailed);
  EXPECT_EQ(reply.error().text, "learned_phrases.db is not open");
}

}  // namespace
}  // namespace palvo::userdata::learning_records
