/*
 * Tests the user-data client from its public calls down to the messages that reach the engine.
 * Most tests use a fixture whose scripted core returns a chosen answer and records the request, so
 * both the translated result and the sent fields can be checked. File imports use real files in a
 * temporary folder, since size and file type are judged before the engine is asked. The last test
 * runs save, export, delete and import against the real core.
 */
#include "shell/app/user_data_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "shell/app/tests/fake_core.h"
#include "shell/platform/local_files.h"

namespace palvo::shell {
namespace {

using engine::Request;
using engine::Response;
using engine::UserDataResponse;
using EngineCore = testing::FakeCore<Request, Response>;
using Error = UserDataClientError;

// Wraps a user-data result in a response that carries the request's id; with another id the bridge
// would discard it and the client would see no answer.
Response user_data(const Request& request, UserDataResponse result) {
  Response response;
  response.set_id(request.id());
  *response.mutable_user_data() = std::move(result);
  return response;
}

// A fresh temporary folder that is deleted with everything in it when the object goes out of
// scope, so files made by one test do not reach another.
class UserDataFolder {
 public:
  UserDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-userdata-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
    // string and not a constant.
    path_ = ::mkdtemp(pattern.data());
  }
  ~UserDataFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path file(const std::string& name, std::size_t size, char fill = 'a') const {
    const auto path = path_ / name;
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path is returned.
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Members are built in declaration order, and the later ones depend on the earlier: the bridge on
// the core's transport, the client on the bridge and the files. The transport keeps a pointer to
// the core, so the core must stay declared first and be destroyed after the bridge.
struct ClientFixture : ::testing::Test {
  EngineCore core;
  EngineBridge bridge{core.transport()};
  platform::LocalFiles files;
  EngineUserDataClient client{bridge, files, "3.9.0"};
  UserDataFolder folder;
};

// With no usable answer every operation names itself.
TEST_F(ClientFixture, EveryOperationNamesItselfWhenTheEngineDoesNotAnswer) {
  // Both files exist and are far below the size limits, so the two imports get past their file
  // checks and really ask the engine.
  const auto csv = folder.file("a.csv", 10);
  const auto backup = folder.file("b.palvo", 10);
  engine::LearningRecord record;
  struct Case {
    std::function<std::optional<Error>()> run;
    const char* op;
  };
  // Takes any result type, since the operations return different ones, and reduces it to its error
  // or to nothing on success.
  auto error_of = [](auto result) -> std::optional<Error> {
    if (result) return std::nullopt;
    return result.error();
  };
  // userDataReset stands here twice because deleteAll and clearLearningRecords send the same kind
  // of request and differ just in the stores they select.
  const Case cases[] = {
      {[&] { return error_of(client.list("", 10, 0)); }, "customDictionaryList"},
      {[&] { return error_of(client.save({"", "a", "b"})); }, "customDictionarySave"},
      {[&] { return error_of(client.deleteEntry({"id", "a", "b"})); }, "customDictionaryDelete"},
      {[&] { return error_of(client.deleteAll()); }, "userDataReset"},
      {[&] { return error_of(client.importCSV(csv)); }, "customDictionaryImportCSV"},
      {[&] { return error_of(client.exportCSV()); }, "customDictionaryExportCSV"},
      {[&] {
         return error_of(client.learningRecords(engine::LEARNING_RECORD_KIND_FREQUENCY, "", 10, 0,
                                                engine::LEARNING_RECORD_ORDER_MOST_USED));
       },
       "learningRecordsList"},
      {[&] { return error_of(client.setCount(record, 3)); }, "learningRecordSetCount"},
      {[&] { return error_of(client.deleteLearningRecord(record)); }, "learningRecordDelete"},
      {[&] { return error_of(client.addToCustomDictionary(record, "a", "b")); }, "learningRecordAddToCustomDictionary"},
      {[&] { return error_of(client.clearLearningRecords()); }, "userDataReset"},
      {[&] { return error_of(client.exportBackup()); }, "backupExport"},
      {[&] { return error_of(client.importBackup(backup)); }, "backupImport"},
  };
  // No answer at all, an answer of another payload, and a user-data answer of the wrong member.
  const std::function<Response(const Request&)> answers[] = {
      [](const Request& r) { Response a; a.set_id(r.id()); a.set_error(engine::FAIL_IO); return a; },
      [](const Request& r) { Response a; a.set_id(r.id()); a.mutable_phonetics()->mutable_bool_result(); return a; },
      [](const Request& r) { UserDataResponse u; u.mutable_opened(); return user_data(r, u); },
  };
  // Thirteen operations against three answers make 39 runs, and each must end in the same wording
  // with its own operation name.
  for (const auto& answer : answers) {
    // The transport looks up the answer function at each call, so it can be replaced without
    // building a new bridge or client.
    core.answer_with(answer);
    for (const auto& c : cases) {
      auto error = c.run();
      ASSERT_TRUE(error.has_value()) << c.op;
      EXPECT_EQ(error->text(), std::string("the engine did not answer ") + c.op);
    }
  }
}

TEST_F(ClientFixture, ListsClampLimitAndOffsetAndCarryThePage) {
  core.answer_with([](const Request& r) {
    UserDataResponse u;
    auto* entries = u.mutable_custom_entries();
    auto* e = entries->add_entries();
    e->set_id("u1");
    e->set_roman("tâi-uân");
    e->set_hanji("臺灣");
    entries->set_total(30);
    entries->set_matching_total(12);
    entries->set_offset(0);
    return user_data(r, u);
  });
  // Both numbers lie outside the unsigned 32-bit range: the limit must arrive as 4294967295 and
  // the negative offset as 0, not wrapped around.
  auto listing = client.list("tai", 99'999'999'999, -5);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->rows, (std::vector<CustomDictionaryRow>{{"u1", "tâi-uân", "臺灣"}}));
  EXPECT_EQ(listing->total, 30);
  EXPECT_EQ(listing->matchingTotal, 12);
  const auto sent = core.requests().at(0).user_data().list_custom_entries();
  EXPECT_EQ(sent.filter(), "tai");
  EXPECT_EQ(sent.limit(), 4294967295u);
  EXPECT_EQ(sent.offset(), 0u);
}

TEST_F(ClientFixture, CsvImportChecksTheFileBeforeTheEngine) {
  core.answer_with([](const Request& r) {
    UserDataResponse u;
    u.mutable_custom_csv_imported()->set_imported(3);
    u.mutable_custom_csv_imported()->set_skipped(1);
    return user_data(r, u);
  });
  // 5 * 1024 * 1024 is 5242880 bytes, exactly the limit, and is still accepted. The request must
  // carry all of them.
  auto at_limit = client.importCSV(folder.file("limit.csv", 5'242'880));
  ASSERT_TRUE(at_limit) << at_limit.error().text();
  EXPECT_EQ(*at_limit, (CustomDictionaryImportResult{3, 1}));
  ASSERT_EQ(core.requests().size(), 1u);
  EXPECT_EQ(core.requests()[0].user_data().import_custom_csv().csv().size(), 5'242'880u);

  // One byte more is refused by the client itself.
  auto over = client.importCSV(folder.file("over.csv", 5'242'881));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), Error::refused("file is larger than 5 MB"));

  auto missing = client.importCSV(folder.path() / "missing.csv");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "could not read the file: No such file or directory");

  // A folder can be named as a path but is no regular file, so it gets its own message and not a
  // system error text.
  auto folder_itself = client.importCSV(folder.path());
  ASSERT_FALSE(folder_itself);
  EXPECT_EQ(folder_itself.error().text(), "could not read the file: not a regular file");
  // The one request is the import at the limit; the three failures after it added none.
  EXPECT_EQ(core.requests().size(), 1u) << "file failures never reach the engine";
}

TEST_F(ClientFixture, SpecialFilesNeitherHangNorExhaustMemory) {
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // so here.
  const auto fifo = folder.path() / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  // The two devices deliver bytes without end, so reading them until end of file would never
  // finish. The file type has to be checked instead of relying on the data to stop.
  const std::filesystem::path specials[] = {fifo, "/dev/zero", "/dev/urandom"};
  for (const auto& special : specials) {
    auto csv = client.importCSV(special);
    ASSERT_FALSE(csv) << special;
    EXPECT_EQ(csv.error().text(), "could not read the file: not a regular file") << special;
    auto backup = client.importBackup(special);
    ASSERT_FALSE(backup) << special;
    EXPECT_EQ(backup.error().text(), "could not read the file: not a regular file") << special;
  }
  // Generous: the point is that nothing waits for a writer that never comes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // All three paths were tried with both imports, and none of the six attempts produced a request.
  EXPECT_TRUE(core.requests().empty());
}

TEST_F(ClientFixture, BackupImportAnswersByRefusal) {
  struct Case {
    int refusal;
    std::optional<std::string> error;
  };
  // 17 is none of the refusals the client names. It shares the message of an unreadable backup, so
  // an unfamiliar refusal is not mistaken for success.
  const Case cases[] = {
      {engine::BACKUP_REFUSAL_NONE, std::nullopt},
      {engine::BACKUP_REFUSAL_UNSUPPORTED_VERSION, "unsupported backup version"},
      {engine::BACKUP_REFUSAL_UNREADABLE, "not a .palvo backup"},
      {17, "not a .palvo backup"},
  };
  const auto backup = folder.file("backup.palvo", 100, '{');
  for (const auto& c : cases) {
    // The counts are filled in for refusals as well, so the test shows that the refusal decides
    // the outcome and not the presence of counts. The lambda refers to the loop's case and is
    // replaced in the next round.
    core.answer_with([&](const Request& r) {
      UserDataResponse u;
      auto* imported = u.mutable_backup_imported();
      imported->set_refusal(static_cast<engine::BackupRefusal>(c.refusal));
      imported->set_custom_dictionary(4);
      imported->set_frequency(5);
      imported->set_association(6);
      imported->set_learned_phrases(7);
      return user_data(r, u);
    });
    auto result = client.importBackup(backup);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), Error::refused(*c.error));
    } else {
      ASSERT_TRUE(result);
      // Four different counts make a mix-up of two fields visible.
      EXPECT_EQ(*result, (BackupImportResult{4, 5, 6, 7})) << "the learned-phrase count is carried";
    }
  }
}

TEST_F(ClientFixture, BackupImportStopsReadingPastTheCoreLimit) {
  const auto path = folder.path() / "huge.palvo";
  {
    std::ofstream(path, std::ios::binary).put('{');
  }
  // Growing the file by resizing gives it the length without writing the data. One byte above the
  // limit is the smallest size that must be refused.
  std::filesystem::resize_file(path, EngineUserDataClient::kBackupLimit + 1);  // sparse
  auto result = client.importBackup(path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), Error::refused("file is larger than 64 MB"));
  EXPECT_TRUE(core.requests().empty());
}

TEST_F(ClientFixture, ResetsSendTheirStoresAndJoinFailures) {
  // The engine did answer here, but two stores could not be emptied. That is a separate kind of
  // error from no answer, and it keeps each store's message.
  core.answer_with([](const Request& r) {
    UserDataResponse u;
    u.mutable_reset()->add_failures("frequency: disk I/O error");
    u.mutable_reset()->add_failures("association: database is locked");
    return user_data(r, u);
  });
  auto cleared = client.clearLearningRecords();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().kind, Error::Kind::notEmptied);
  // The messages are joined by a line break, in the order the engine listed them, with none at the
  // end.
  EXPECT_EQ(cleared.error().text(), "frequency: disk I/O error\nassociation: database is locked");

  // A reset answer without failures means success, even though it carries nothing else.
  core.answer_with([](const Request& r) {
    UserDataResponse u;
    u.mutable_reset();
    return user_data(r, u);
  });
  EXPECT_TRUE(client.deleteAll());
  const auto sent = core.requests();
  ASSERT_EQ(sent.size(), 2u);
  // Requests are recorded in call order: index 0 is clearLearningRecords, which must spare the
  // custom dictionary, and index 1 is deleteAll, which must select nothing else.
  const auto& learning = sent[0].user_data().reset();
  EXPECT_TRUE(learning.frequency() && learning.association() && learning.learned_phrases());
  EXPECT_FALSE(learning.custom_dictionary());
  const auto& custom = sent[1].user_data().reset();
  EXPECT_TRUE(custom.custom_dictionary());
  EXPECT_FALSE(custom.frequency() || custom.association() || custom.learned_phrases());
}

TEST_F(ClientFixture, RefusalsCarryTheEngineDetailAndExportCarriesTheVersion) {
  core.answer_with([](const Request& r) {
    UserDataResponse u;
    // One answer function serves four operations by looking at which member the request has set;
    // the last branch is reached by the backup export.
    if (r.user_data().has_save_custom_entry()) {
      u.mutable_custom_entry_saved()->set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_EMPTY_ROMAN);
      u.mutable_custom_entry_saved()->set_detail("the romanisation is empty");
    } else if (r.user_data().has_add_learning_record_to_custom_dictionary()) {
      u.mutable_learning_record_added_to_custom_dictionary()->set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_FULL);
      u.mutable_learning_record_added_to_custom_dictionary()->set_detail("the custom dictionary is full");
    } else if (r.user_data().has_delete_custom_entry()) {
      u.mutable_custom_entry_deleted()->set_removed(false);
    } else {
      u.mutable_backup_exported()->set_backup("{}");
    }
    return user_data(r, u);
  });
  EXPECT_EQ(client.save({"", "", "臺"}).error(), Error::refused("the romanisation is empty"));
  EXPECT_EQ(client.addToCustomDictionary({}, "a", "b").error(), Error::refused("the custom dictionary is full"));
  // This text comes from the client. The engine just reports that nothing was removed.
  EXPECT_EQ(client.deleteEntry({"gone", "a", "b"}).error(),
            Error::refused("the entry was not found, so nothing was deleted"));
  auto exported = client.exportBackup();
  ASSERT_TRUE(exported);
  EXPECT_EQ(std::string(exported->begin(), exported->end()), "{}");
  // The export was the last call, so its request is at the back of the list. The version is the
  // one the fixture gave to the client's constructor.
  const auto request = core.requests().back().user_data().export_backup();
  EXPECT_EQ(request.platform(), "linux");
  EXPECT_EQ(request.app_version(), "3.9.0");
}

TEST_F(ClientFixture, LearningRecordOperationsPassRecordsBackUnchanged) {
  engine::LearningRecord record;
  record.set_kind(engine::LEARNING_RECORD_KIND_LEARNED_PHRASE);
  // The id is negative and far below the 32-bit minimum of -2147483648, so cutting it down to 32
  // bits anywhere on the way would change it.
  record.set_id(-9'000'000'000);
  record.set_text("臺灣");
  record.set_tl("tâi-uân");
  record.set_count(4);
  // The answer function captures these by reference, so flipping one between two calls changes the
  // next answer without installing a new function.
  bool saved = true, removed = true;
  core.answer_with([&](const Request& r) {
    UserDataResponse u;
    const auto& method = r.user_data();
    if (method.has_list_learning_records()) {
      auto* page = u.mutable_learning_records();
      *page->add_records() = record;
      // Total, matching total and offset differ from one another, so a swapped assignment in the
      // client would show up.
      page->set_total(50);
      page->set_matching_total(1);
      page->set_offset(20);
    } else if (method.has_set_learning_record_count()) {
      auto* reply = u.mutable_learning_record_saved();
      // Leaving the record out is how the engine says that nothing was saved; the client turns
      // that into false, not into an error.
      if (saved) *reply->mutable_record() = method.set_learning_record_count().record();
    } else if (method.has_delete_learning_record()) {
      u.mutable_learning_record_deleted()->set_removed(removed);
    } else {
      u.mutable_learning_record_added_to_custom_dictionary();
    }
    return user_data(r, u);
  });
  auto page = client.learningRecords(engine::LEARNING_RECORD_KIND_LEARNED_PHRASE, "tâi", 10, 20,
                                     engine::LEARNING_RECORD_ORDER_MOST_RECENT);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->rows.size(), 1u);
  EXPECT_EQ(page->rows[0].id(), record.id());
  EXPECT_EQ(page->total, 50);
  EXPECT_EQ(page->matchingTotal, 1);
  EXPECT_EQ(page->offset, 20);

  // Comparing the result with true covers two things at once: the call succeeded, and the value it
  // holds is true. An error would compare unequal to both true and false.
  EXPECT_EQ(client.setCount(record, 12), true);
  saved = false;
  EXPECT_EQ(client.setCount(record, 12), false);
  EXPECT_EQ(client.deleteLearningRecord(record), true);
  removed = false;
  EXPECT_EQ(client.deleteLearningRecord(record), false);
  EXPECT_TRUE(client.addToCustomDictionary(record, "tâi-uân", "臺灣"));

  const auto sent = core.requests();
  // One listing, two count changes, two deletions and one addition make six requests, so index 1
  // is the first count change and index 5 the addition.
  ASSERT_EQ(sent.size(), 6u);
  const auto& list = sent[0].user_data().list_learning_records();
  EXPECT_EQ(list.kind(), engine::LEARNING_RECORD_KIND_LEARNED_PHRASE);
  EXPECT_EQ(list.order(), engine::LEARNING_RECORD_ORDER_MOST_RECENT);
  EXPECT_EQ(list.filter(), "tâi");
  EXPECT_EQ(list.offset(), 20u);
  EXPECT_EQ(sent[1].user_data().set_learning_record_count().count(), 12);
  // Comparing the serialised bytes covers all fields of the record at once, not just the id.
  EXPECT_EQ(sent[1].user_data().set_learning_record_count().record().SerializeAsString(), record.SerializeAsString());
  const auto& add = sent[5].user_data().add_learning_record_to_custom_dictionary();
  EXPECT_EQ(add.record().id(), record.id());
  EXPECT_EQ(add.roman(), "tâi-uân");
  EXPECT_EQ(add.hanji(), "臺灣");
}

// The whole road over the real core and a user-data folder of its own.
TEST(EngineUserDataClientOnTheCore, CustomDictionaryRoundTrip) {
  // Declared first so that it is destroyed last: the folder is removed after the client and the
  // bridge are gone.
  UserDataFolder folder;
  EngineBridge bridge;
  {
    // The open request goes straight through the bridge, before the first client call, and points
    // the engine at the temporary folder.
    Request open;
    open.mutable_user_data()->mutable_open()->set_directory(folder.path().string());
    open.mutable_user_data()->mutable_open()->set_journal(engine::USER_DATA_JOURNAL_DELETE);
    ASSERT_TRUE(bridge.roundtrip(open, "open"));
  }
  platform::LocalFiles files;
  EngineUserDataClient client(bridge, files, "3.9.0");
  // Emptying the dictionary first lets the later checks count on exactly one row.
  ASSERT_TRUE(client.deleteAll());
  ASSERT_TRUE(client.save({"", "tâi-uân", "臺灣"})) ;
  auto listing = client.list("", 10, 0);
  ASSERT_TRUE(listing) << listing.error().text();
  ASSERT_EQ(listing->rows.size(), 1u);
  EXPECT_EQ(listing->rows[0].hanji, "臺灣");
  // The entry was saved with an empty id. This copy carries the id reported by the listing, which
  // is what deletion goes by.
  const auto row = listing->rows[0];

  auto csv = client.exportCSV();
  ASSERT_TRUE(csv);
  const auto csv_path = folder.path() / "export.csv";
  // The export returns bytes while the import takes a path, so the bytes have to pass through a
  // file.
  ASSERT_TRUE(files.write_atomically(csv_path, *csv));

  ASSERT_TRUE(client.deleteEntry(row));
  // The same row is now stale. The engine answers, but removes nothing, and the client reports
  // that as a refusal.
  auto again = client.deleteEntry(row);
  ASSERT_FALSE(again) << "a second delete of the same entry removes nothing";
  EXPECT_EQ(again.error().kind, Error::Kind::refused);

  // The dictionary is empty at this point, so the one imported entry must come from the file.
  auto imported = client.importCSV(csv_path);
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->imported, 1);

  auto backup = client.exportBackup();
  ASSERT_TRUE(backup);
  const auto backup_path = folder.path() / "all.palvo";
  ASSERT_TRUE(files.write_atomically(backup_path, *backup));
  // Without emptying the dictionary between export and import, the row could be the old one and
  // the check would prove nothing about the restore.
  ASSERT_TRUE(client.deleteAll());
  auto restored = client.importBackup(backup_path);
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(restored->customDictionary, 1);
  EXPECT_EQ(client.list("", 10, 0)->matchingTotal, 1);

  // Twenty bytes of x pass the file checks, so this refusal comes from the real core having looked
  // at the content.
  auto garbage = client.importBackup(folder.file("garbage.palvo", 20, 'x'));
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().text(), "not a .palvo backup");
}

}  // namespace
}  // namespace palvo::shell
