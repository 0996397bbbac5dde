// Wire examples of the user-data messages.
#include <gtest/gtest.h>

#include "user_data.pb.h"
#include "wire_fixture.h"

namespace palvo::protos::testing {
namespace {

using engine::LearningRecord;
using engine::UserDataRequest;
using engine::UserDataResponse;

// Several rows are answers with no content, where the member number is the whole message: 0A 00,
// 1A 00 and 42 00 differ only in the tag. The backup row passes an explicit length of 2 to
// std::string, because a plain literal would stop at its zero byte.
const Golden kUserDataGoldens[] = {
    {"export_custom_csv", Build<UserDataRequest>([](auto& r) { r.mutable_export_custom_csv(); }), "42 00"},
    {"opened", Build<UserDataResponse>([](auto& r) { r.mutable_opened(); }), "0A 00"},
    {"usage_recorded", Build<UserDataResponse>([](auto& r) { r.mutable_usage_recorded(); }), "1A 00"},
    {"empty CSV export answer", Build<UserDataResponse>([](auto& r) { r.mutable_custom_csv_exported(); }),
     "42 00"},
    {"the desktop core's open for /d", Build<engine::OpenUserData>([](auto& o) {
       // The setters follow number order here: journal 5 (28), background flag 6 (30) and
       // directory 7 (3A). The directory is two bytes long, 2F 64.
       o.set_journal(engine::USER_DATA_JOURNAL_DELETE);
       o.set_in_background(true);
       o.set_directory("/d");
     }),
     "28 01 30 01 3A 02 2F 64"},
    {"association path", Build<engine::OpenUserData>([](auto& o) { o.set_association_path("x"); }), "12 01 78"},
    // An enumeration is the varint of its signed 32-bit number: ten bytes when negative.
    {"negative journal number", Build<engine::OpenUserData>([](auto& o) {
       // The cast is needed because -1 has no named constant. The value is sign-extended to 64
       // bits before it is written, which fills all ten varint bytes.
       o.set_journal(static_cast<engine::UserDataJournal>(-1));
     }),
     "28 FF FF FF FF FF FF FF FF FF 01"},
    {"all four reset selectors", Build<engine::ResetUserData>([](auto& r) {
       // A selector that is false is not written, so a request with none set would be zero bytes.
       r.set_frequency(true);
       r.set_association(true);
       r.set_custom_dictionary(true);
       r.set_learned_phrases(true);
     }),
     "08 01 10 01 18 01 20 01"},
    {"failure lines, an empty one included", Build<engine::UserDataReset>([](auto& r) {
       // The empty line keeps its place as 2A 00. Dropping it would change the number of failures
       // the reader counts.
       r.add_failures("a");
       r.add_failures("");
     }),
     "2A 01 61 2A 00"},
    {"record usage", Build<engine::RecordUsage>([](auto& r) {
       r.set_display_text("a");
       r.set_canonical_tl("b");
     }),
     "0A 01 61 12 01 62"},
    {"CSV import refused", Build<engine::CustomCsvImported>([](auto& c) {
       // A refusal does not exclude the other fields: the message carries the counts and the
       // detail next to it, each under its own number.
       c.set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_FULL);
       c.set_imported(2);
       c.set_skipped(3);
       c.set_detail("d");
     }),
     "08 01 10 02 18 03 22 01 64"},
    {"backup import counts", Build<engine::BackupImported>([](auto& b) {
       // The five values all differ, so two fields with exchanged numbers would change the bytes
       // and fail the row.
       b.set_refusal(engine::BACKUP_REFUSAL_UNREADABLE);
       b.set_custom_dictionary(2);
       b.set_frequency(3);
       b.set_association(4);
       b.set_learned_phrases(5);
     }),
     "08 01 10 02 18 03 20 04 28 05"},
    {"backup export request", Build<engine::ExportBackup>([](auto& e) {
       e.set_platform("macos");
       e.set_app_version("1");
     }),
     "0A 05 6D 61 63 6F 73 12 01 31"},
    {"backup bytes are not text", Build<engine::ImportBackup>([](auto& i) { i.set_backup(std::string("\xFF\x00", 2)); }),
     "0A 02 FF 00"},
    {"save with a present empty id", Build<engine::SaveCustomEntry>([](auto& s) { s.set_id(""); }), "0A 00"},
    {"saved entry", Build<engine::CustomEntrySaved>([](auto& s) {
       // The entry is number 2 of the answer, and its length 6 is two strings of three bytes each:
       // tag, length and one letter.
       s.mutable_entry()->set_id("I");
       s.mutable_entry()->set_roman("r");
     }),
     "12 06 0A 01 49 12 01 72"},
    {"listing page", Build<engine::ListCustomEntries>([](auto& l) {
       l.set_filter("f");
       l.set_limit(10);
       l.set_offset(20);
     }),
     "0A 01 66 10 0A 18 14"},
    {"every learning-record key", Build<LearningRecord>([](auto& r) {
       // The numbers jump from 4 (22) to 7 (38) because 5 and 6 are reserved in LearningRecord. A
       // new field cannot take them.
       r.set_kind(engine::LEARNING_RECORD_KIND_LEARNED_PHRASE);
       r.set_id(2);
       r.set_text("t");
       r.set_tl("l");
       r.set_count(7);
       r.set_last_used_ms(8);
       r.set_can_add_to_custom_dictionary(true);
     }),
     "08 01 10 02 1A 01 74 22 01 6C 38 07 40 08 48 01"},
    {"a default record is still present", Build<engine::LearningRecordSaved>([](auto& s) {
       s.mutable_record();
     }),
     "0A 00"},
    {"add with a present empty roman and no hanji", Build<engine::AddLearningRecordToCustomDictionary>([](auto& a) {
       // Hanji is left unset and so has no bytes, while the empty roman is written as 12 00. The
       // decoding test further down reads these same bytes.
       a.mutable_record();
       a.set_roman("");
     }),
     "0A 00 12 00"},
    {"listing learned phrases most recent first", Build<engine::ListLearningRecords>([](auto& l) {
       // Kind, limit and order are at 1, 3 and 5. The offset is not set, and a zero would not be
       // written anyway.
       l.set_kind(engine::LEARNING_RECORD_KIND_LEARNED_PHRASE);
       l.set_limit(10);
       l.set_order(engine::LEARNING_RECORD_ORDER_MOST_RECENT);
     }),
     "08 01 18 0A 28 01"},
};

TEST(UserDataWire, GoldenBytes) {
  for (const auto& golden : kUserDataGoldens) ExpectGolden(golden);
}

TEST(UserDataWire, RetiredMemberElevenIsNoMethod) {
  UserDataRequest r;
  // 5A is 11 * 8 + 2. Parsing succeeds, so a receiver learns of the retired method only from the
  // unset case, not from a parse error.
  ASSERT_TRUE(Decode("5A 00", r));
  EXPECT_EQ(r.method_case(), UserDataRequest::METHOD_NOT_SET);
  UserDataResponse a;
  ASSERT_TRUE(Decode("5A 00", a));
  EXPECT_EQ(a.result_case(), UserDataResponse::RESULT_NOT_SET);
}

TEST(UserDataWire, RefusalsAndKindsAreOpen) {
  engine::CustomEntrySaved s;
  // A refusal number is kept as received and written back, so a reader has to expect values
  // outside the named ones.
  ASSERT_TRUE(Decode("08 09", s));
  EXPECT_EQ(static_cast<int>(s.refusal()), 9);
  EXPECT_EQ(ToHex(Encode(s)), "08 09");

  engine::BackupImported b;
  ASSERT_TRUE(Decode("08 05", b));
  EXPECT_EQ(static_cast<int>(b.refusal()), 5);

  LearningRecord r;
  ASSERT_TRUE(Decode("08 02", r));
  EXPECT_EQ(static_cast<int>(r.kind()), 2);
}

TEST(UserDataWire, OptionalTextsTellAbsentFromEmpty) {
  engine::AddLearningRecordToCustomDictionary add;
  // With presence tracked, roman reads as an empty string that was sent, while hanji reads as the
  // same empty string but was not.
  ASSERT_TRUE(Decode("0A 00 12 00", add));
  EXPECT_TRUE(add.has_record());
  EXPECT_TRUE(add.has_roman());
  EXPECT_FALSE(add.has_hanji());

  engine::SaveCustomEntry save;
  // 12 01 72 sets only field 2, so has_id stays false. The golden row for a present empty id has
  // 0A 00 instead.
  ASSERT_TRUE(Decode("12 01 72", save));
  EXPECT_FALSE(save.has_id());
}

}  // namespace
}  // namespace palvo::protos::testing
