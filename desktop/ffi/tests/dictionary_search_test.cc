// The dictionary search through the byte entry, against a scripted lexicon and phonetics: the request the engine
// gets, the first five hits, their keys, badges and outside-dictionary links.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/core/engine/external_lookup.h"
#include "desktop/ffi/answer.h"
#include "desktop/ffi/routes.h"
#include "desktop/ffi/runtime.h"
#include "desktop/ffi/tests/desktop_fixture.h"
#include "engine/common/tests/log_capture.h"
#include "lexicon.pb.h"
#include "phonetics.pb.h"

namespace palvo_macos_ffi::testing {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;
using palvo::desktop_shell::DictionarySearchHit;
using palvo_desktop_core::engine::external_lookup::chhoe_template;
using palvo_desktop_core::engine::external_lookup::moe_template;
using palvo_desktop_core::engine::external_lookup::percent_encode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One row of the scripted search result. Both ids are optional so that a row can have neither, and
// the sources are plain integers so that a test can use codes the shell does not know.
struct Row {
  std::optional<std::int64_t> system_id;
  std::optional<std::string> custom_id;
  std::string roman;
  std::string lookup_tl;
  std::optional<std::string> hanji;
  std::vector<int> sources;
};

// Runs the search against an engine whose answers come from the fixture's own fields. The script
// holds this and reads rows, search_answers and digit_forms at the moment of the call, so a test
// may fill them after construction.
class DictionarySearch : public ::testing::Test {
 protected:
  DictionarySearch() {
    engine->script = [this](const palvo::engine::Request& request) -> std::optional<palvo::engine::Response> {
      palvo::engine::Response answer;
      if (request.has_lexicon() && request.lexicon().has_dictionary_search()) {
        if (!search_answers) return answer;  // no payload: no answer
        auto* result = answer.mutable_lexicon()->mutable_dictionary_search_result();
        for (const Row& row : rows) {
          auto* out = result->add_rows();
          if (row.system_id) out->set_system_id(*row.system_id);
          if (row.custom_id) out->set_custom_id(*row.custom_id);
          out->set_roman(row.roman);
          out->set_lookup_tl(row.lookup_tl);
          if (row.hanji) out->set_hanji(*row.hanji);
          for (const int source : row.sources) out->add_sources(static_cast<palvo::engine::DictionarySourceCode>(source));
        }
        return answer;
      }
      // Digit-form questions arrive apart from the search itself. A reading that digit_forms does
      // not list gets a made-up answer, "b" giving "b-digits", so tests that do not look at links
      // need not script them.
      if (request.has_phonetics() && request.phonetics().has_external_lookup_digit_form()) {
        const std::string& reading = request.phonetics().external_lookup_digit_form().reading();
        if (auto found = digit_forms.find(reading); found != digit_forms.end()) {
          if (!found->second) return palvo::engine::Response{};  // not answered
          answer.mutable_phonetics()->mutable_string_result()->set_output(*found->second);
          return answer;
        }
        answer.mutable_phonetics()->mutable_string_result()->set_output(reading + "-digits");
        return answer;
      }
      // Other requests go on to the real dispatcher.
      return std::nullopt;
    };
    // Members are initialised before the constructor body runs, so the shell and the engine are
    // ready here. Whatever configuring sent is then cleared, and a test sees its own requests from
    // index 0.
    EXPECT_EQ(send(configure(std::nullopt, std::nullopt)).error(), palvo::engine::OK);
    engine->requests.clear();
  }

  // Takes the byte route in both directions, so a reply that does not decode fails the test. The
  // span only views bytes, which therefore has to outlive the call.
  DesktopResponse send(const DesktopRequest& request) {
    const std::string bytes = request.SerializeAsString();
    const auto out = answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), shell);
    DesktopResponse response;
    EXPECT_TRUE(response.ParseFromArray(out.data(), static_cast<int>(out.size())));
    return response;
  }
  // Attaches a settings snapshot even when both maps are empty, and expects an OK reply. A search
  // that finds nothing is thus an empty list and not an error.
  std::vector<DictionarySearchHit> search(std::string query, const std::map<std::string, std::string>& texts = {},
                                          const std::map<std::string, bool>& switches = {}) {
    DesktopRequest r;
    r.mutable_dictionary_search()->set_query(std::move(query));
    const DesktopResponse response = send(with_settings(r, texts, switches));
    EXPECT_EQ(response.error(), palvo::engine::OK);
    return {response.dictionary_search().hits().begin(), response.dictionary_search().hits().end()};
  }
  // Finds the first recorded request with a lexicon payload, or null when there is none. The
  // pointer leads into the engine's vector, so it holds only until the vector is cleared or grows.
  // As the first match wins, a test that searches twice clears the requests in between.
  const palvo::engine::DictionarySearchRequest* sent_search() const {
    for (const auto& request : engine->requests) {
      if (request.has_lexicon()) return &request.lexicon().dictionary_search();
    }
    return nullptr;
  }

  std::vector<Row> rows;
  bool search_answers = true;
  // Has three states for each reading: a text is answered as it stands, nullopt gives a response
  // without a payload, and a reading not in the map gets the default digits.
  std::map<std::string, std::optional<std::string>> digit_forms;
  // Declared ahead of the shell because the shell's initialiser dereferences it; members are built
  // in this order and destroyed in the reverse one.
  std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
  runtime::Shell shell{runtime::routes(), std::make_shared<palvo_desktop_core::EngineBridge>(*engine)};
};

// Eight rows go in. The second has no id and is dropped without using up a place, so the five hits
// are 42, the custom one, 7, 8 and 9, while 10 and 11 fall off the end.
TEST_F(DictionarySearch, TheFirstFiveRowsWithIdsBecomeHits) {
  rows = {
      {42, {}, "tâi", "tâi", "臺", {1, 1, 4}},
      {{}, {}, "no id", "x", {}, {2}},
      {{}, "3f2a-uuid", "lâng", "lâng", {}, {13}},
      {7, {}, "khí", "khí", "起", {9, 10}},
      {8, {}, "a", "a", "阿", {0, 14, 2}},
      {9, {}, "b", "b", {}, {}},
      {10, {}, "c", "c", {}, {}},
      {11, {}, "d", "d", {}, {}},
  };
  const auto hits = search("\u3000 tai \n", {{"inputMode", "poj"}});
  ASSERT_EQ(hits.size(), 5u);
  std::vector<std::string> keys;
  for (const auto& hit : hits) keys.push_back(hit.key());
  EXPECT_THAT(keys, ElementsAre("system:42", "custom:3f2a-uuid", "system:7", "system:8", "system:9"));

  EXPECT_EQ(hits[0].roman(), "tâi");
  EXPECT_EQ(hits[0].hanji(), "臺");
  EXPECT_FALSE(hits[1].has_hanji());
  // The sources 1, 1, 4 give two badges, since a repeated code counts once. Different codes can
  // also share a badge: 9 and 10 give a single one, the same that 13 gives above.
  EXPECT_THAT(hits[0].badge_keys(), ElementsAre("i18n_dictionary_kautianTag", "i18n_dictionary_sitbutTag"));
  EXPECT_THAT(hits[1].badge_keys(), ElementsAre("i18n_dictionary_supplementSectionTitle"));
  EXPECT_THAT(hits[2].badge_keys(), ElementsAre("i18n_dictionary_supplementSectionTitle"));
  EXPECT_THAT(hits[3].badge_keys(), ElementsAre("i18n_dictionary_palvotvTag")) << "0 and 14 are no sources";
  EXPECT_THAT(hits[4].badge_keys(), IsEmpty());

  const auto* sent = sent_search();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->query(), "tai") << "white space trimmed, the ideographic space too";
  EXPECT_EQ(sent->input_mode(), "poj");
  // The engine is asked for 20 rows although five hits are expected, which leaves room for rows
  // that are dropped for want of an id.
  EXPECT_EQ(sent->limit(), 20u);
  EXPECT_TRUE(sent->custom_dictionary_enabled());
  EXPECT_TRUE(sent->has_toggles());
  // The settings reach the engine as fields of the search itself; the envelope around it has no
  // configuration and no generation.
  EXPECT_EQ(engine->requests[0].generation(), 0u);
  EXPECT_FALSE(engine->requests[0].has_config_snapshot());
}

TEST_F(DictionarySearch, TheRequestFollowsTheSnapshot) {
  search("lang", {{"inputMode", "tps"}}, {{"customDictEnabled", false}});
  ASSERT_NE(sent_search(), nullptr);
  EXPECT_EQ(sent_search()->input_mode(), "tps");
  EXPECT_FALSE(sent_search()->custom_dictionary_enabled());
  // Without this, sent_search would still return the first request and the next check would read
  // the old mode.
  engine->requests.clear();
  search("lang", {{"inputMode", "TPS"}});
  EXPECT_EQ(sent_search()->input_mode(), "tl") << "only the exact texts choose another mode";
  engine->requests.clear();
  EXPECT_THAT(search(" \u3000\t"), IsEmpty());
  EXPECT_THAT(engine->requests, IsEmpty()) << "nothing left to look up";
}

// Each row takes another path to its link: digits with a space, digits beyond ASCII, no answer, no
// answer with an empty reading, and an empty answer. The third row's roman text differs from its
// look-up reading, which shows that the link is built from the latter.
TEST_F(DictionarySearch, LinksCarryThePercentEncodedDigitForm) {
  rows = {
      {1, {}, "tâi-uân", "tâi-uân", "臺灣", {2}},
      {2, {}, "á", "á", {}, {2}},
      {3, {}, "unanswered", "tâi uân", {}, {2}},
      {4, {}, "nothing", "", {}, {2}},
      {5, {}, "empty digits", "x", {}, {2}},
  };
  digit_forms = {{"tâi-uân", "tai5-uan5 a"},
                 {"á", "á"},
                 {"tâi uân", std::nullopt},
                 {"", std::nullopt},
                 {"x", ""}};
  const auto hits = search("tai");
  ASSERT_EQ(hits.size(), 5u);
  EXPECT_EQ(hits[0].moe_url(), moe_template().base + "?lui=tai_su&tsha=tai5-uan5%20a");
  EXPECT_EQ(hits[0].chhoe_url(), chhoe_template().base + "?s=su&f=e&lmjf=ki&lmj=tai5-uan5%20a");
  // The expected links borrow their base from the templates, so a wrong base would not show in
  // them; the scheme and the path ending are checked on their own here.
  EXPECT_TRUE(moe_template().base.starts_with("https://"));
  EXPECT_TRUE(moe_template().base.ends_with("/zh-hant/tshiau/"));
  EXPECT_TRUE(chhoe_template().base.starts_with("https://"));
  EXPECT_TRUE(chhoe_template().base.ends_with("/s"));
  EXPECT_EQ(hits[1].moe_url(), moe_template().base + "?lui=tai_su&tsha=%C3%A1");
  EXPECT_EQ(hits[2].moe_url(), moe_template().base + "?lui=tai_su&tsha=t%C3%A2i%20u%C3%A2n")
      << "no answer: the look-up reading itself";
  // With no digit form and an empty look-up reading there is nothing to search for, so the link is
  // left out. The row after it was answered, with an empty text, and does not fall back to its
  // reading "x".
  EXPECT_FALSE(hits[3].has_moe_url());
  EXPECT_FALSE(hits[3].has_chhoe_url());
  EXPECT_FALSE(hits[4].has_moe_url()) << "an empty digit form";
  EXPECT_FALSE(hits[4].has_chhoe_url());
}

// Encoding goes byte by byte: "á" is two bytes in UTF-8 and becomes %C3%A1, and a lone 0xFF, which
// is not valid UTF-8, still becomes %FF. A space turns into %20 and a plus sign into %2B, so the
// two stay distinct in a query.
TEST_F(DictionarySearch, PercentEncoding) {
  struct Case {
    std::string_view text;
    std::string_view encoded;
  };
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"á", "%C3%A1"},
      {"&=?/+%", "%26%3D%3F%2F%2B%25"},
      {"\xFF", "%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

TEST_F(DictionarySearch, AMissingOrWrongAnswerGivesNoHits) {
  rows = {{1, {}, "tâi", "tâi", {}, {2}}};
  search_answers = false;
  palvo::test_log::Capture logs;
  EXPECT_THAT(search("tai"), IsEmpty());

  // The second half answers with a lexicon payload of the wrong kind, an install result, where the
  // first half gave no payload at all. Both have to end in an empty list.
  engine->script = [](const palvo::engine::Request&) -> std::optional<palvo::engine::Response> {
    palvo::engine::Response answer;
    answer.mutable_lexicon()->mutable_install_result();
    return answer;
  };
  EXPECT_THAT(search("tai"), IsEmpty());
  EXPECT_THAT(logs.records(), ::testing::Contains(palvo::test_log::Record{
                                  palvo::log::Level::Error, "palvo_desktop_core::engine::bridge",
                                  "[lexiconDictionarySearch] response carried no dictionary-search result"}));
}

}  // namespace
}  // namespace palvo_macos_ffi::testing
