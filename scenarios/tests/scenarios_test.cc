// What a user meets through the byte entry: typing, picking, learning, custom entries and predictions, over the
// fixture dictionary and the user data the environment opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenarios/tests/scenario_fixture.h"

namespace palvo::scenarios {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

std::string describe(const engine::ComposingResponse& listing) {
  std::string out;
  for (const auto& cell : listing.continuous().candidates()) {
    out += cell.display_text() + "[" + (cell.has_hanji() ? cell.hanji() : "-") + "|" + cell.roman() + "|" +
           cell.canonical_tl() + "|" + std::to_string(cell.consumed_span_end()) + "] ";
  }
  return out;
}

const engine::CandidateMessage* cell_with_hanji(const engine::ComposingResponse& listing, std::string_view hanji) {
  for (const auto& cell : listing.continuous().candidates()) {
    if (cell.has_hanji() && cell.hanji() == hanji) return &cell;
  }
  return nullptr;
}

std::string committed_text(const engine::ComposingResponse& answer) {
  for (const auto& effect : answer.effect()) {
    if (effect.has_commit_text_replacing_preedit()) return effect.commit_text_replacing_preedit().text();
  }
  return "";
}

engine::AppConfig hanji_config() {
  engine::AppConfig config;
  config.mutable_hanji_conversion();
  return config;
}

// Three picks of a word that is not first make it the first candidate of its reading.
TEST(Scenarios, LearningRaisesAPickedWord) {
  Session s;
  s.config = hanji_config();
  for (int round = 0; round < 3; ++round) {
    s.type("tai5");
    const auto listing = s.fetch();
    ASSERT_FALSE(hanji_of(listing).empty()) << describe(listing);
    if (round == 0) {
      // Nothing taught yet: the dictionary's costs order the Han forms.
      ASSERT_THAT(hanji_of(listing), ElementsAre("臺", "台", "抬")) << describe(listing);
    }
    const auto* cell = cell_with_hanji(listing, "台");
    ASSERT_NE(cell, nullptr) << describe(listing);
    const auto committed = s.pick(*cell);
    EXPECT_EQ(committed.commit().outcome(), engine::COMMIT_OUTCOME_FINALIZED);
    EXPECT_EQ(committed.commit().document_text(), "台");
    EXPECT_FALSE(committed.is_composing());
    flush_user_data();
  }
  s.type("tai5");
  const auto listing = s.fetch();
  ASSERT_FALSE(hanji_of(listing).empty());
  EXPECT_EQ(hanji_of(listing)[0], "台") << describe(listing);
  s.commit_raw();
}

// Committing 完 and then 人 teaches the follow-up: a prediction after 完 lists 人.
TEST(Scenarios, PredictionsAfterACommitIncludeTheLearnedFollowUp) {
  Session s;
  s.config = hanji_config();
  // The shell asks for predictions under the generation of the next-word engine's latest decision.
  std::uint64_t decided_generation = 0;
  auto commit_word = [&](std::string_view typed, std::string_view hanji) {
    s.type(typed);
    const auto listing = s.fetch();
    const auto* cell = cell_with_hanji(listing, hanji);
    ASSERT_NE(cell, nullptr) << describe(listing);
    const auto committed = s.pick(*cell);
    EXPECT_EQ(committed.commit().document_text(), hanji);
    EXPECT_TRUE(committed.commit().taught_next_word());
    for (const auto& effect : committed.effect()) {
      if (effect.has_next_word_decided()) decided_generation = effect.next_word_decided().current_generation();
    }
  };

  engine::Request predict;
  predict.set_id(13);
  predict.set_generation(s.generation);
  *predict.mutable_config_snapshot() = s.config;
  auto& next = *predict.mutable_nextword()->mutable_predict_next();
  next.set_word("完");
  next.set_roman("uân");
  next.set_now_ms(s.now_ms + 1'000);
  next.set_limit(10);
  auto predicted_hanji = [&] {
    next.set_query_generation(decided_generation);
    const auto answer = send(predict);
    EXPECT_EQ(answer.error(), engine::OK);
    EXPECT_TRUE(answer.nextword().has_filter());
    EXPECT_FALSE(answer.nextword().filter().was_stale());
    std::vector<std::string> out;
    for (const auto& p : answer.nextword().filter().predictions()) out.push_back(p.hanji());
    return out;
  };
  commit_word("uan5", "完");
  EXPECT_THAT(predicted_hanji(), ::testing::Not(Contains("人"))) << "nothing taught yet";
  commit_word("lang5", "人");
  flush_user_data();
  EXPECT_THAT(predicted_hanji(), Contains("人"));
}

// A saved custom entry is a candidate while typing its reading and the first row of a dictionary search.
TEST(Scenarios, ACustomEntryIsACandidateAndLeadsTheDictionarySearch) {
  engine::Request save;
  save.set_id(15);
  save.mutable_user_data()->mutable_save_custom_entry()->set_roman("lâng");
  save.mutable_user_data()->mutable_save_custom_entry()->set_hanji("儂");
  const auto saved = send(save);
  ASSERT_EQ(saved.error(), engine::OK);
  ASSERT_EQ(saved.user_data().custom_entry_saved().refusal(), engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  const std::string id = saved.user_data().custom_entry_saved().entry().id();
  EXPECT_FALSE(id.empty());
  flush_user_data();

  Session s;
  s.config = hanji_config();
  s.type("lang5");
  const auto listing = s.fetch();
  EXPECT_THAT(hanji_of(listing), Contains("儂")) << describe(listing);
  EXPECT_THAT(hanji_of(listing), Contains("人")) << describe(listing);
  const auto* custom = cell_with_hanji(listing, "儂");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(committed_text(s.pick(*custom)), "儂") << "a custom row is picked like any other";

  engine::Request search;
  search.set_id(12);
  auto& query = *search.mutable_lexicon()->mutable_dictionary_search();
  query.set_query("lang");
  query.set_input_mode("tl");
  query.mutable_toggles()->set_kautian(true);
  query.set_custom_dictionary_enabled(true);
  query.set_limit(10);
  const auto found = send(search);
  ASSERT_EQ(found.error(), engine::OK);
  const auto& rows = found.lexicon().dictionary_search_result().rows();
  ASSERT_GE(rows.size(), 2) << "the custom row and the system row of 人";
  EXPECT_EQ(rows[0].custom_id(), id);
  EXPECT_EQ(rows[0].hanji(), "儂");
  EXPECT_EQ(rows[1].hanji(), "人");
  EXPECT_TRUE(rows[1].has_system_id());
}

// A short session in romanisation: tone digits, a toneless phrase, Backspace, and commits by space and Return.
TEST(Scenarios, TypingSession) {
  enum class Key { Type, Backspace, Space, Return };
  struct Row {
    Key key;
    std::string_view text;        // typed letters (Type) or the inserted text (Space)
    std::string_view raw;         // preedit raw_input after the key
    std::string_view display;     // preedit display_text after the key
    std::string_view committed;   // text that reached the document, "" for none
  };
  // Tone digits become marks in place; separators appear only where typed.
  const Row rows[] = {
      {Key::Type, "tai5", "tai5", "tâi", ""},
      {Key::Backspace, "", "tai", "tai", ""},
      {Key::Type, "5uan", "tai5uan", "tâiuan", ""},
      {Key::Backspace, "", "tai5ua", "tâiua", ""},
      {Key::Type, "n5", "tai5uan5", "tâiuân", ""},
      {Key::Space, " ", "", "", "tâiuân "},
      {Key::Type, "a", "a", "a", ""},
      {Key::Backspace, "", "", "", ""},
      {Key::Type, "lang", "lang", "lang", ""},
      {Key::Return, "", "", "", "lang"},
  };
  Session s;
  for (const Row& row : rows) {
    engine::ComposingResponse answer;
    switch (row.key) {
      case Key::Type: answer = s.type(row.text); break;
      case Key::Backspace: answer = s.backspace(); break;
      case Key::Space: answer = s.confirm_then_insert(std::string(row.text)); break;
      case Key::Return: answer = s.commit_raw(); break;
    }
    SCOPED_TRACE(std::string(row.text) + " -> " + std::string(row.raw));
    EXPECT_EQ(answer.preedit().raw_input(), row.raw);
    EXPECT_EQ(answer.preedit().display_text(), row.display);
    EXPECT_EQ(committed_text(answer), row.committed);
    EXPECT_EQ(answer.is_composing(), !row.raw.empty());
  }

  // A toneless phrase in Han conversion: the whole phrase leads the listing and its pick finishes the composition.
  s.config = hanji_config();
  s.type("taiuan");
  const auto listing = s.fetch();
  ASSERT_FALSE(hanji_of(listing).empty()) << describe(listing);
  EXPECT_EQ(hanji_of(listing)[0], "臺灣") << describe(listing);
  const auto* phrase = cell_with_hanji(listing, "臺灣");
  ASSERT_NE(phrase, nullptr);
  const auto committed = s.pick(*phrase);
  EXPECT_EQ(committed_text(committed), "臺灣");
  EXPECT_FALSE(committed.is_composing());
}

}  // namespace
}  // namespace palvo::scenarios
