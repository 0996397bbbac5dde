/*
 * Runs the engine inside the test process and speaks to it only in encoded requests. Before the
 * first test, a global environment writes the fixture words to disk, installs them, opens user
 * data in a new folder and waits until its stores are ready. After that, the `Session` methods
 * each build one composing request and pass it to `composing`, which stamps it with the session's
 * generation, configuration and clock, and on to `send`, which encodes it and decodes the answer.
 * User-data writes are queued, so a test that depends on something it has just taught calls
 * `flush_user_data` first.
 */
#include "scenarios/tests/scenario_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "engine/ffi/palvo_core.h"
#include "engine/lexicon/writer/fixture_words.h"
#include "engine/userdata/handle.h"

namespace palvo::scenarios {
namespace {

namespace writer = lexicon::writer;

std::string make_temp_dir(std::string_view stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the six X in place, so the pattern must be writable and
  // end in them; afterwards it is the path of the new folder.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// One dictionary record together with the spellings it is indexed under. Among words of one
// reading the lower cost is listed first: 臺 (300) before 台 (400).
struct Word {
  std::string hanji;
  std::string roman;
  std::string numbered;  // "tai5uan5"
  std::string toneless;  // "taiuan"
  std::uint16_t cost;
  std::uint8_t syllables;
};

const std::vector<Word>& fixture_words() {
  static const std::vector<Word> words = {
      {"臺", "tâi", "tai5", "tai", 300, 1},         {"台", "tâi", "tai5", "tai", 400, 1},
      {"抬", "tâi", "tai5", "tai", 500, 1},         {"臺灣", "tâi-uân", "tai5uan5", "taiuan", 200, 2},
      {"灣", "uân", "uan5", "uan", 300, 1},         {"完", "uân", "uan5", "uan", 350, 1},
      {"人", "lâng", "lang5", "lang", 100, 1},
  };
  return words;
}

engine::LexiconRequest write_and_describe_lexicon(const std::string& dir) {
  writer::FixtureLexicon small;
  std::uint32_t id = 0;
  for (const Word& w : fixture_words()) {
    // Ids count from 1 in the order of the records, so word n sits at `records[n - 1]`. 臺灣 is the
    // fourth word: "tl:tai5uan5", "tl:taiuan" and "hanzi:臺灣" all lead to id 4, while "tl:tai5" is
    // pushed three times, with ids 1, 2 and 3.
    ++id;
    small.index.push_back({"tl:" + w.numbered, id});
    small.index.push_back({"tl:" + w.toneless, id});
    small.index.push_back({"hanzi:" + w.hanji, id});
    small.records.push_back(
        {.roman = w.roman, .hanji = w.hanji, .frequency = 10, .sources = 0x0001, .cost = w.cost,
         .syllable_count = w.syllables});
  }
  // Kept by hand beside `fixture_words`: each syllable used there, once with its tone digit and
  // once without.
  small.syllables = {"tl:tai5", "tl:tai", "tl:uan5", "tl:uan", "tl:lang5", "tl:lang"};
  const auto paths = writer::write_fixture_lexicon(dir, small);
  if (!paths) throw std::runtime_error("fixture lexicon: " + paths.error().text);

  engine::LexiconRequest request;
  auto& install = *request.mutable_install();
  install.set_trie_path(paths->trie);
  install.set_dictionary_bin_path(paths->dictionary);
  install.set_association_bin_path(paths->association);
  install.set_syllable_inventory_path(paths->syllables);
  install.set_dictionary_version(1);
  return request;
}

// A local static, so that it exists from its first use on; it is empty until SetUp fills it.
std::string& user_dir() {
  static std::string dir;
  return dir;
}

// Installs the dictionary and opens user data through the byte entry; the folders are removed at the end.
class ScenarioEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    lexicon_dir_ = make_temp_dir("palvo-scenarios-lexicon");
    user_dir() = make_temp_dir("palvo-scenarios-user");

    engine::Request install;
    install.set_id(1);
    *install.mutable_lexicon() = write_and_describe_lexicon(lexicon_dir_);
    const engine::Response installed = send(install);
    ASSERT_EQ(installed.error(), engine::OK);
    // The seven fixture words must come back as seven records; an OK alone would not show that one
    // was lost on the way.
    ASSERT_EQ(installed.lexicon().install_result().dictionary_record_count(), fixture_words().size());

    engine::Request open;
    open.set_id(2);
    open.mutable_user_data()->mutable_open()->set_directory(user_dir());
    const engine::Response opened = send(open);
    ASSERT_EQ(opened.error(), engine::OK);
    ASSERT_TRUE(opened.user_data().has_opened());
    // The stores are made ready in the background; scenarios start on ready stores.
    const auto instance = userdata::handle::UserDataHandle::process().instance();
    ASSERT_NE(instance, nullptr);
    userdata::handle::UserDataHandle::process().finish(*instance);
  }

  void TearDown() override {
    // Queued writes have to run before the folder goes, or they would land in a folder being
    // removed.
    flush_user_data();
    std::error_code ignored;
    std::filesystem::remove_all(lexicon_dir_, ignored);
    // The stores stay open until the process ends; their folder is removed with them gone from use.
    std::filesystem::remove_all(user_dir(), ignored);
  }

 private:
  std::string lexicon_dir_;
};

// The initialiser registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ScenarioEnvironment);

engine::ComposingRequest append(char c) {
  engine::ComposingRequest r;
  r.mutable_append()->set_char_(std::string(1, c));
  return r;
}

}  // namespace

engine::Response send(const engine::Request& request) {
  const std::string bytes = request.SerializeAsString();
  const PalvoByteVector answer =
      process_request_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  engine::Response decoded;
  // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. After a
  // failed parse the caller still gets a message and goes on.
  EXPECT_TRUE(decoded.ParseFromArray(answer.ptr, static_cast<int>(answer.len))) << "undecodable answer";
  // The buffer belongs to the core and goes back to it only after parsing; the decoded message
  // holds its own copies.
  palvo_byte_vector_free(answer);
  return decoded;
}

void flush_user_data() {
  const auto instance = userdata::handle::UserDataHandle::process().instance();
  // Without an open instance there is nothing to wait for, so an early call returns at once.
  if (instance == nullptr || instance->stores == nullptr) return;
  for (const auto& store : {instance->stores->frequency, instance->stores->association,
                            instance->stores->custom_dictionary, instance->stores->learned_phrases}) {
    if (store) store->wait_for_queued_writes();
  }
}

const std::string& user_data_directory() { return user_dir(); }

std::uint64_t fresh_generation() {
  static std::atomic<std::uint64_t> next{1'000};
  // The increment comes before the return, so the first session gets 1001 and the next 1002.
  return ++next;
}

engine::Response Session::composing(const engine::ComposingRequest& composing) {
  engine::Request request;
  request.set_id(11);
  request.set_generation(generation);
  *request.mutable_config_snapshot() = config;
  *request.mutable_composing() = composing;
  // The stamps must follow the copy above, which replaces the whole composing message and would
  // erase them. The generation goes out twice, in the envelope and in the next-word context, with
  // the same value.
  request.mutable_composing()->mutable_next_word_context()->set_generation(generation);
  request.mutable_composing()->mutable_next_word_context()->set_now_ms(now_ms);
  engine::Response answer = send(request);
  EXPECT_EQ(answer.error(), engine::OK);
  return answer;
}

engine::ComposingResponse Session::type(std::string_view letters) {
  engine::ComposingResponse last;
  // Goes byte by byte, so the letters have to be ASCII: "tai5" makes four requests. Empty input
  // sends none and returns a default message.
  for (char c : letters) last = composing(append(c)).composing();
  return last;
}

engine::ComposingResponse Session::backspace() {
  engine::ComposingRequest r;
  // Calling the mutable accessor is what selects the action; there is nothing further to fill in.
  r.mutable_delete_backward();
  return composing(r).composing();
}

engine::ComposingResponse Session::fetch() {
  engine::ComposingRequest r;
  r.mutable_fetch_at_pos()->set_now_ms(now_ms);
  return composing(r).composing();
}

engine::ComposingResponse Session::pick(const engine::CandidateMessage& cell) {
  engine::ComposingRequest r;
  auto& c = *r.mutable_commit_continuous();
  c.set_consumed_bytes(cell.consumed_span_end());
  c.set_syllable_count(cell.syllable_count());
  c.set_canonical_text(cell.display_text());
  c.set_association_tl(cell.canonical_tl());
  if (cell.has_hanji()) c.set_hanji(cell.hanji());
  // The script follows the same presence test as the Han text, so the two agree: a cell without
  // Han text is committed as romanisation.
  c.set_script(cell.has_hanji() ? engine::COMMIT_SCRIPT_HANJI : engine::COMMIT_SCRIPT_ROMAN);
  c.set_roman(cell.roman());
  return composing(r).composing();
}

engine::ComposingResponse Session::commit_as_shown() {
  engine::ComposingRequest r;
  r.mutable_commit_as_shown();
  return composing(r).composing();
}

engine::ComposingResponse Session::commit_raw() {
  engine::ComposingRequest r;
  r.mutable_commit_raw();
  return composing(r).composing();
}

engine::ComposingResponse Session::confirm_then_insert(std::string text) {
  engine::ComposingRequest r;
  r.mutable_confirm_composition_then_insert()->set_text(std::move(text));
  return composing(r).composing();
}

std::vector<std::string> hanji_of(const engine::ComposingResponse& listing) {
  std::vector<std::string> out;
  for (const auto& cell : listing.continuous().candidates()) {
    // Rows without Han text are left out, so an index into the result counts Han rows and not rows
    // of the listing.
    if (cell.has_hanji() && !cell.hanji().empty()) out.push_back(cell.hanji());
  }
  return out;
}

}  // namespace palvo::scenarios
