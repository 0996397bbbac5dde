// The backup file format: exact writing, time texts, and the strict reader with its refusals.
#include "engine/userdata/backup_file.h"

#include <limits>

#include <gtest/gtest.h>

namespace palvo::userdata::backup {
namespace {

// The two formatters take different units. backup_timestamp reads signed milliseconds and gives an
// empty text below one second, while export_time_text reads unsigned seconds and has a real text
// for zero.
TEST(BackupTimes, EntryAndExportForms) {
  // The edge lies between 999 and 1000, since a value that rounds down to second zero or earlier
  // counts as no time. Milliseconds are cut off, not rounded: 1704067200999 still reads 00:00:00.
  // The largest input shows that the year may outgrow four digits.
  const std::pair<std::int64_t, std::string_view> entry_times[] = {
      {std::numeric_limits<std::int64_t>::min(), ""},
      {-1000, ""},
      {0, ""},
      {999, ""},
      {1000, "1970-01-01 00:00:01"},
      {1704067200999, "2024-01-01 00:00:00"},
      {951825600000, "2000-02-29 12:00:00"},
      {-1, ""},
      {std::numeric_limits<std::int64_t>::max(), "292278994-08-17 07:12:55"},
  };
  for (const auto& [ms, text] : entry_times) EXPECT_EQ(backup_timestamp(ms), text) << ms;
  EXPECT_EQ(export_time_text(0), "1970-01-01T00:00:00Z");
  // This is the last second before the leap day of 2024, so a wrong month length or leap rule
  // would show here.
  EXPECT_EQ(export_time_text(1709164799), "2024-02-28T23:59:59Z");
  // The expected text is the moment of the largest signed 64-bit second count, about half of the
  // value passed in, so the input is held at that bound instead of wrapping to a negative time.
  EXPECT_EQ(export_time_text(std::numeric_limits<std::uint64_t>::max()), "292277026596-12-04T15:30:07Z");
}

// Ten lines are the two braces and eight members in alphabetical order. An empty list stays on its
// member's line as [], and no newline follows the last brace.
TEST(BackupWriter, EmptyStoresGiveTenLines) {
  Backup backup;
  // The expected text spells out 4, so a change of kBackupVersion has to be made in that text too.
  backup.version = kBackupVersion;
  backup.exported_at = "1970-01-01T00:00:00Z";
  EXPECT_EQ(write_backup(backup),
            "{\n"
            "  \"appVersion\": \"\",\n"
            "  \"customDictionary\": [],\n"
            "  \"exportedAt\": \"1970-01-01T00:00:00Z\",\n"
            "  \"learnedPhrases\": [],\n"
            "  \"platform\": \"\",\n"
            "  \"userAssociation\": [],\n"
            "  \"userFrequency\": [],\n"
            "  \"version\": 4\n"
            "}");
}

// Shared by the layout, round trip and refusal tests, so a change here also changes the exact text
// expected below. The braces fill members in declaration order, which matches the alphabetical
// order of the keys in the file.
Backup sample() {
  Backup b;
  b.app_version = "3.9.0";
  b.platform = "linux";
  b.exported_at = "2024-01-01T00:00:00Z";
  b.version = 4;
  // These rows carry what is hard to write: quotes, a backslash, control characters, an empty text
  // and a character beyond the 16-bit range. An unset origin must leave no line in the output.
  b.custom_dictionary = {{"2024-01-01 00:00:00", "臺語 \"𠢕\"", std::nullopt, "Tâi-gí\\/", "2024-01-02 00:00:00"},
                         {"2024-01-01 00:00:00", "", std::nullopt, "a\x1f\b\f\t\r\n", ""}};
  b.learned_phrases = {{"好勢", 3, "hó-sè", "2024-01-03 04:05:06"}};
  b.user_association = {{2, "2024-01-01 00:00:01", "sè", "勢", std::string("hó"), "好"}};
  // The three rows cover the optional abbreviation members: a zero count and an empty time are
  // both left out, a count of 2 without a time writes abbrevCount alone, and the last row writes
  // both. An empty but set tl is still written as "".
  b.user_frequency = {{0, "", 5, "2024-01-01 00:00:02", std::string("tâi"), "臺"},
                      {2, "", 3, "", std::string(""), "語"},
                      {1, "2024-01-01 00:00:03", 1, "2024-01-01 00:00:03", std::string("gí"), "語"}};
  return b;
}

TEST(BackupWriter, ExactLayoutAndEscapes) {
  EXPECT_EQ(write_backup(sample()),
            R"({
  "appVersion": "3.9.0",
  "customDictionary": [
    {
      "createdAt": "2024-01-01 00:00:00",
      "hanzi": "臺語 \"𠢕\"",
      "roman": "Tâi-gí\\/",
      "updatedAt": "2024-01-02 00:00:00"
    },
    {
      "createdAt": "2024-01-01 00:00:00",
      "hanzi": "",
      "roman": "a\u001f\b\f\t\r\n",
      "updatedAt": ""
    }
  ],
  "exportedAt": "2024-01-01T00:00:00Z",
  "learnedPhrases": [
    {
      "hanzi": "好勢",
      "learnCount": 3,
      "roman": "hó-sè",
      "updatedAt": "2024-01-03 04:05:06"
    }
  ],
  "platform": "linux",
  "userAssociation": [
    {
      "count": 2,
      "lastUsed": "2024-01-01 00:00:01",
      "nextTl": "sè",
      "nextWord": "勢",
      "prevTl": "hó",
      "prevWord": "好"
    }
  ],
  "userFrequency": [
    {
      "count": 5,
      "lastUsed": "2024-01-01 00:00:02",
      "tl": "tâi",
      "word": "臺"
    },
    {
      "abbrevCount": 2,
      "count": 3,
      "lastUsed": "",
      "tl": "",
      "word": "語"
    },
    {
      "abbrevCount": 1,
      "abbrevLastUsed": "2024-01-01 00:00:03",
      "count": 1,
      "lastUsed": "2024-01-01 00:00:03",
      "tl": "gí",
      "word": "語"
    }
  ],
  "version": 4
})");
}

// The reader refuses text that is not UTF-8, so without the repair one bad byte in a stored string
// would make the export impossible to import again.
TEST(BackupWriter, InvalidUtf8IsRepairedSoTheFileReadsBack) {
  Backup b;
  b.platform = "a\xE9z";
  const std::string text = write_backup(b);
  // The lone byte E9 must turn into a single U+FFFD, the bytes EF BF BD. Searching with both
  // quotes included shows that nothing else in the value changed.
  EXPECT_NE(text.find("\"a\xEF\xBF\xBDz\""), std::string::npos);
  auto read = read_backup(text);
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->platform, "a\xEF\xBF\xBDz");
}

// Comparing structs also checks the optional members: an unset origin must come back unset, and a
// set but empty tl must come back as an empty string, not as unset.
TEST(BackupReader, ReadsWhatItWrites) {
  const Backup b = sample();
  auto read = read_backup(write_backup(b));
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(*read, b);
}

TEST(BackupReader, ToleratesMissingUnknownNullAndPositionalMembers) {
  // The second custom record holds six values for a record of five members. The next input differs
  // from this one just in that record, so the sixth value is what causes the refusal.
  auto read = read_backup(R"(
    {"version": 2, "extra": {"a": [1, 2.5, {"b": null}], "c": true}, "platform": "x",
     "customDictionary": [{"roman": "a", "origin": null}, ["c1", "h", 1, "r", "u1", "ignored?"]],
     "userFrequency": [{"word": "w", "tl": null}, [5, "ab", 7]],
     "userAssociation": [{"prevTl": null, "prevWord": "p"}],
     "learnedPhrases": [["h", 2]]}
  )");
  // Positional records may not hold more values than the record has members.
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, BackupError::Kind::Unreadable);

  // Positional values follow the alphabetical member order and may stop early. The four values
  // here fill created_at, hanzi, origin and roman, and updated_at keeps its empty default.
  read = read_backup(R"(
    {"version": 2, "extra": {"a": [1, 2.5, {"b": null}], "c": true}, "platform": "x",
     "customDictionary": [{"roman": "a", "origin": null}, ["c1", "h", 1, "r"]],
     "userFrequency": [{"word": "w", "tl": null}, [5, "ab", 7]],
     "userAssociation": [{"prevTl": null, "prevWord": "p"}],
     "learnedPhrases": [["h", 2]]}
  )");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->version, 2);
  EXPECT_EQ(read->platform, "x");
  ASSERT_EQ(read->custom_dictionary.size(), 2u);
  EXPECT_EQ(read->custom_dictionary[0], (CustomEntry{"", "", std::nullopt, "a", ""}));
  EXPECT_EQ(read->custom_dictionary[1], (CustomEntry{"c1", "h", 1, "r", ""}));
  ASSERT_EQ(read->user_frequency.size(), 2u);
  EXPECT_EQ(read->user_frequency[0], (FrequencyEntry{0, "", 0, "", std::nullopt, "w"}));
  // The values 5, "ab" and 7 land in the abbreviation count, its time and the plain count. The
  // reading stays unset and the word empty, because a missing word is tolerated here although a
  // null word is refused.
  EXPECT_EQ(read->user_frequency[1], (FrequencyEntry{5, "ab", 7, "", std::nullopt, ""}));
  ASSERT_EQ(read->user_association.size(), 1u);
  EXPECT_EQ(read->user_association[0], (AssociationEntry{0, "", "", "", std::nullopt, "p"}));
  ASSERT_EQ(read->learned_phrases.size(), 1u);
  EXPECT_EQ(read->learned_phrases[0], (LearnedPhraseEntry{"h", 2, "", ""}));

  // The whole backup as one positional array, and a version the reader does not judge.
  read = read_backup(R"(["v", [], "", [], "linux", [], [], 7])");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->platform, "linux");
  EXPECT_EQ(read->version, 7);
  // White space around the value is allowed. A missing version reads as 0 rather than as an error,
  // which leaves the judgement to the importer.
  read = read_backup(" \t\r\n{}\n ");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, 0);
}

// Tiny entries spread over two lists, one more than the reader keeps.
std::string too_many_entries() {
  std::string text = "{\"userFrequency\": [";
  // Objects and positional arrays are mixed on purpose, as both forms count towards one limit
  // shared by the lists.
  for (std::size_t i = 0; i < kMaxEntries / 2; ++i) text += "{},";
  text += "{}], \"userAssociation\": [";
  for (std::size_t i = 0; i < kMaxEntries / 2; ++i) text += "[],";
  text += "[]]}";
  return text;
}

TEST(BackupReader, RefusesDamagedAndHostileText) {
  const std::string valid = write_backup(sample());
  // Many cases are well-formed JSON, so just the rule named can refuse them. For example, 4.0 and
  // 4e0 equal four but are not plain integers, each out-of-range count is one past the 64-bit
  // limit, and 65 closed arrays fail on depth alone. The 100000 open brackets also check that the
  // reader stops early instead of exhausting the stack.
  const std::pair<std::string_view, std::string> cases[] = {
      {"empty", ""},
      {"white space only", "  \n"},
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"missing final brace", valid.substr(0, valid.size() - 1)},
      {"text after the value", "{} x"},
      {"second value", "{}{}"},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"not UTF-8", "{\"platform\": \"\xE9\"}"},
      {"lone surrogate escape", R"({"platform": "\ud800"})"},
      {"top level string", R"("backup")"},
      {"top level number", "4"},
      {"top level null", "null"},
      {"duplicate top-level key", R"({"version": 4, "version": 4})"},
      {"duplicate unknown key", R"({"x": 1, "x": 2})"},
      {"duplicate key in an entry", R"({"userFrequency": [{"word": "a", "word": "b"}]})"},
      {"duplicate key deep inside an unknown member", R"({"x": [{"k": 1, "k": 1}]})"},
      {"version as text", R"({"version": "4"})"},
      {"version as fraction", R"({"version": 4.0})"},
      {"version in exponent form", R"({"version": 4e0})"},
      {"version null", R"({"version": null})"},
      {"count above i64", R"({"userFrequency": [{"count": 9223372036854775808}]})"},
      {"count below i64", R"({"userFrequency": [{"count": -9223372036854775809}]})"},
      {"huge count", R"({"userAssociation": [{"count": 1e400}]})"},
      {"null word", R"({"userFrequency": [{"word": null}]})"},
      {"null next reading", R"({"userAssociation": [{"nextTl": null}]})"},
      {"entries not an array", R"({"customDictionary": {}})"},
      {"entry not a record", R"({"learnedPhrases": ["x"]})"},
      {"boolean for a string", R"({"platform": true})"},
      {"too many positional members", R"([1, [], "", [], "", [], [], 4, 5])"},
      {"deep nesting in an unknown member", "{\"x\": " + std::string(100000, '[')},
      {"deep nesting closed", "{\"x\": " + std::string(65, '[') + std::string(65, ']') + "}"},
      {"padding before junk", "{}" + std::string(1u << 20, ' ') + "x"},
  };
  for (const auto& [name, text] : cases) {
    auto read = read_backup(text);
    // The assertion ends the test at the first accepted text, because error() may not be called on
    // a result that holds a value.
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error().kind, BackupError::Kind::Unreadable) << name;
    EXPECT_TRUE(read.error().text.starts_with("not a .palvo backup: ")) << name << ": " << read.error().text;
  }
}

TEST(BackupReader, MessagesSayWhatAndWhere) {
  // The empty first entry is valid and moves the bad one to index 1, which proves that the path
  // counts from zero and names the member. A fault in the top-level value itself, as in the last
  // case, has no path.
  auto read = read_backup(R"({"userFrequency": [{}, {"count": "3"}]})");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "not a .palvo backup: invalid type: string, expected i64 at userFrequency[1].count");
  read = read_backup(R"({"customDictionary": [3]})");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text,
            "not a .palvo backup: invalid type: integer, expected struct CustomEntry at customDictionary[0]");
  read = read_backup(R"("x")");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "not a .palvo backup: invalid type: string, expected struct Backup");
}

TEST(BackupReader, RefusesMoreEntriesThanItKeeps) {
  auto read = read_backup(too_many_entries());
  ASSERT_FALSE(read);
  // Each list holds 500001 entries. The first list and userAssociation[0] to [499998] make exactly
  // 1000000, so index 499999 is the first entry over the limit.
  EXPECT_EQ(read.error().text, "not a .palvo backup: more than 1000000 entries at userAssociation[499999]");
}

TEST(BackupReader, NestingUpToTheLimitIsAccepted) {
  const std::size_t arrays = kMaxNesting - 1;  // the top-level object is one level
  // The version placed after the nested value shows that the reader skips the unknown member whole
  // and goes on with the next key.
  auto read = read_backup("{\"x\": " + std::string(arrays, '[') + std::string(arrays, ']') + ", \"version\": 4}");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->version, 4);
}

TEST(BackupErrors, DisplayTexts) {
  EXPECT_EQ(BackupError::unreadable("x").text, "not a .palvo backup: x");
  EXPECT_EQ(BackupError::unsupported_version(-1).text, "unsupported backup version -1");
  EXPECT_EQ(BackupError::unsupported_version(-1).version, -1);
  // A store's own message passes through unchanged, without the prefix that unreadable files get.
  EXPECT_EQ(store_error(database::UserDataDatabaseError::not_open("user_frequency.db")).text,
            "user_frequency.db is not open");
}

}  // namespace
}  // namespace palvo::userdata::backup
