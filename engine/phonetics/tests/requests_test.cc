/*
 * Drives handle_case_transform and handle_phonetics with protobuf requests and checks the answer,
 * or the error kind and text. Case requests are built from table rows and answered under an
 * AppConfig, while phonetics requests mostly go through serve, which expects success. Choosing
 * another method on a request replaces the one chosen before, so the tests reuse one request
 * object for several questions. The last part parses hand-built bytes to fix what repeated members
 * and empty results look like on the wire.
 */
#include "engine/phonetics/requests.h"

#include <gtest/gtest.h>

#include <optional>

namespace palvo::phonetics {
namespace {

// One row for either method of the case request. The kind is a plain int so that a row can also
// send numbers that have no enumerator, which make_request casts to the enum of the chosen method.
struct CaseCase {
  const char* note;
  std::optional<std::string> input_mode;  // nullopt: no configuration snapshot
  bool force_lower_marker;
  bool tone_case;  // tone_case, otherwise transform_input_case
  std::string text;
  int kind;  // ToneCaseKind or LetterCase number
  std::string want;
};

engine::CaseRequest make_request(const CaseCase& c) {
  engine::CaseRequest request;
  if (c.tone_case) {
    request.mutable_tone_case()->set_input(c.text);
    request.mutable_tone_case()->set_kind(static_cast<engine::ToneCaseKind>(c.kind));
  } else {
    request.mutable_transform_input_case()->set_text(c.text);
    request.mutable_transform_input_case()->set_letter_case(static_cast<engine::LetterCase>(c.kind));
  }
  return request;
}

TEST(CaseTransformRequest, AnswersEveryMethod) {
  // The same number means different things in the two methods. For tone_case 1 raises the first
  // letter, 2 raises the whole text and 3 lowers it; for transform_input_case 1 lowers, 2
  // capitalises and 3 raises everything. Capitalising also lowers the rest, so "tSA BÔ" gives "Tsa
  // bô" with one capital for the whole text, not one per word.
  const CaseCase cases[] = {
      {"table form", "tl", false, true, "\u00F3o", 1, "\u00D3o"},
      {"table form raised whole", "tl", false, true, "\u00F3o", 2, "\u00D3O"},
      {"POJ dot", "poj", false, true, "\u00F3\u0358", 1, "\u00D3\u0358"},
      {"marker raised", "tl", false, true, "\u207F", 2, "\u1D3A"},
      {"marker raised, forced low", "tl", true, true, "\u207F", 2, "\u207F"},
      {"marker first", "tl", false, true, "\u207F", 1, "\u1D3A"},
      {"marker first, forced low", "poj", true, true, "\u207F", 1, "\u207F"},
      {"marker lowered", "tl", false, true, "\u1D3A", 3, "\u207F"},
      {"whole text raised pairs the marker", "poj", false, true, "sa\u207F", 2, "SA\u1D3A"},
      {"whole text lowered pairs the marker", "poj", false, true, "SA\u1D3A", 3, "sa\u207F"},
      {"capitalised", "tl", false, false, "tSA B\u00D4", 2, "Tsa b\u00F4"},
      {"capitalised tone char", "tl", false, false, "TS\u00C2", 2, "Ts\u00E2"},
      {"caps locked", "tl", false, false, "tsa b\u00F4", 3, "TSA B\u00D4"},
      {"unspecified lowers", "tl", false, false, "TsA", 0, "tsa"},
      {"lowered", "tl", false, false, "TsA", 1, "tsa"},
      {"unknown letter case lowers", "tl", false, false, "TsA", 7, "tsa"},
      {"empty capitalised", "tl", false, false, "", 2, ""},
      {"capitalised non-ASCII first", "tl", false, false, "\u00E1i", 2, "\u00C1i"},
      {"tps cases as TL", "tps", false, true, "\u00F3o", 1, "\u00D3o"},
      {"no snapshot cases as TL", std::nullopt, false, true, "\u00F3o", 1, "\u00D3o"},
      {"English: plain Unicode mapping", "EN", false, true, "\u00F3o", 1, "\u00D3o"},
      {"English: no table for the whole form", "EN", false, true, "a\u030B", 2, "A\u030B"},
      {"POJ table is not TL's", "poj", false, true, "\u00F3o", 2, "\u00D3O"},
  };
  for (const CaseCase& c : cases) {
    engine::AppConfig config;
    if (c.input_mode) config.set_input_mode(*c.input_mode);
    config.set_force_lowercase_nasal_marker(c.force_lower_marker);
    // A row without an input mode passes a default config, which drops its force_lower_marker as
    // well. A new row that needs the flag must name a mode.
    const auto answer = handle_case_transform(make_request(c), c.input_mode ? config : engine::AppConfig{});
    ASSERT_TRUE(answer.has_value()) << c.note;
    // The result member has to be present even when the output is empty, as in the "empty
    // capitalised" row.
    ASSERT_TRUE(answer->has_string_result()) << c.note;
    EXPECT_EQ(answer->string_result().output(), c.want) << c.note;
  }
}

TEST(CaseTransformRequest, RefusesARequestWithoutMethod) {
  engine::AppConfig config;
  const auto none = handle_case_transform(engine::CaseRequest{}, config);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind, RequestErrorKind::MissingMethod);
  EXPECT_EQ(none.error().text, "case request missing method");

  // An unknown tone kind is refused as if no method had been sent, unlike an unknown letter case,
  // which lowers the text.
  for (int kind : {0, 4, 7, -1}) {
    engine::CaseRequest request;
    request.mutable_tone_case()->set_input("a");
    request.mutable_tone_case()->set_kind(static_cast<engine::ToneCaseKind>(kind));
    const auto answer = handle_case_transform(request, engine::AppConfig{});
    ASSERT_FALSE(answer.has_value()) << kind;
    EXPECT_EQ(answer.error().kind, RequestErrorKind::MissingMethod);
  }
}

// Two syllables check that the marker stays small at the end of the text and also before a space,
// while the letters around it are raised.
TEST(CaseTransformRequest, ForcedLowerMarkerNeverLeavesACapitalMarker) {
  engine::AppConfig config;
  config.set_input_mode("poj");
  config.set_force_lowercase_nasal_marker(true);
  engine::CaseRequest request;
  request.mutable_transform_input_case()->set_text("sa\u207F ti\u207F");
  request.mutable_transform_input_case()->set_letter_case(engine::LETTER_CASE_CAPS_LOCKED);
  const auto answer = handle_case_transform(request, config);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->string_result().output(), "SA\u207F TI\u207F");
}

}  // namespace
}  // namespace palvo::phonetics

namespace palvo::phonetics {
namespace {

// A helper that returns a value cannot use ASSERT, so a refused request is recorded as a failure
// and an empty response goes back. The caller's own checks then fail on that response and no
// missing value is read.
engine::PhoneticsResponse serve(const engine::PhoneticsRequest& request) {
  auto answer = handle_phonetics(request);
  EXPECT_TRUE(answer.has_value());
  return answer.value_or(engine::PhoneticsResponse{});
}

TEST(PhoneticsRequest, TextMethods) {
  engine::PhoneticsRequest r;
  r.mutable_tl_to_poj()->set_input("T\u00E2i-u\u00E2n tsiann2");
  EXPECT_EQ(serve(r).string_result().output(), "T\u00E2i-o\u00E2n chi\u00E1\u207F");

  // Empty input is a valid request: the answer carries a string_result that is present and empty.
  r.mutable_tl_to_poj()->set_input("");
  const engine::PhoneticsResponse empty = serve(r);
  EXPECT_TRUE(empty.has_string_result());
  EXPECT_EQ(empty.string_result().output(), "");

  // A single hyphen becomes a space between syllables, and "--" becomes a space with U+00B7 in
  // front of the syllable after it. The flag set on the next line decides how the "or" of the last
  // word is written.
  r.mutable_tl_display_to_tps()->set_text("t\u00E2i-b\u00FBn ts\u00E1u--kh\u00EC k\u00F3r");
  r.mutable_tl_display_to_tps()->set_or_maps_to_er(true);
  EXPECT_EQ(serve(r).string_result().output(),
            "\u3109\u311E\u02CA \u31A0\u3128\u3123\u02CA \u3117\u3120\u02CB \u00B7\u310E\u3127\u02EA "
            "\u310D\u311C\u02CB");

  // Unlike the search form, the digit form keeps its hyphens and gives unmarked syllables no
  // digit, so "tsit-ê" becomes "tsit-e5". Typed digits 1 and 4 are removed: "ta1-bo4" gives
  // "ta-bo".
  const std::pair<std::string_view, std::string_view> digit_forms[] = {
      {"T\u00E2i-u\u00E2n", "tai5-uan5"}, {"tsit-\u00EA", "tsit-e5"}, {"h\u00F3\u0358", "hoo2"},
      {"tsi\u207F7", "tsinn7"},            {"ta1-bo4", "ta-bo"},       {"a--b", "a--b"},
      {"TSIT-\u00CA", "tsit-e5"},          {"", ""},
  };
  for (const auto& [reading, want] : digit_forms) {
    r.mutable_external_lookup_digit_form()->set_reading(std::string(reading));
    EXPECT_EQ(serve(r).string_result().output(), want) << reading;
  }
}

TEST(PhoneticsRequest, BoolMethodsAlwaysAnswerTheirMember) {
  engine::PhoneticsRequest r;
  // Reading value() from a response without a bool_result would also give false, so presence is
  // checked first. Otherwise the EXPECT_FALSE lines below could pass on a missing answer.
  const auto ask = [&](engine::PhoneticsRequest& req) {
    const engine::PhoneticsResponse resp = serve(req);
    EXPECT_TRUE(resp.has_bool_result());
    return resp.bool_result().value();
  };
  r.mutable_is_attaching_punctuation()->set_text("\u3002");
  EXPECT_TRUE(ask(r));
  r.mutable_is_attaching_punctuation()->set_text("(");
  EXPECT_FALSE(ask(r));
  // Only the middle dot U+00B7 joins; the similar bullet U+2022 does not.
  r.mutable_is_joiner_punctuation()->set_text("\u00B7");
  EXPECT_TRUE(ask(r));
  r.mutable_is_joiner_punctuation()->set_text("\u2022");
  EXPECT_FALSE(ask(r));
  // Width matters here: the ASCII comma is spaced, the full-width comma U+FF0C is not.
  r.mutable_is_spaced_punctuation()->set_text(",");
  EXPECT_TRUE(ask(r));
  r.mutable_is_spaced_punctuation()->set_text("\uFF0C");
  EXPECT_FALSE(ask(r));
}

TEST(PhoneticsRequest, DoubleSpacePeriod) {
  struct Case {
    std::string_view text;
    std::int64_t millis;
    bool full_width;
    std::string_view want;
  };
  // The period replaces the space only when the time lies from 0 up to but not including 300: 299
  // passes, while 300 and -1 do not. The text must end in an ASCII space, so U+3000 is refused,
  // and a letter, digit or hanji must stand before it. A combining mark counts as part of its
  // letter, as in the row with U+0301. An empty output means that nothing is to be replaced.
  const Case cases[] = {
      {"tsiah-png ", 120, false, ". "}, {"tsiah-png ", 120, true, "\u3002"}, {"a ", 299, false, ". "},
      {"a ", 300, false, ""},           {"a ", -1, false, ""},                {"\u3002 ", 10, false, ""},
      {". ", 10, false, ""},            {" ", 10, false, ""},                 {"", 10, false, ""},
      {"a", 10, false, ""},             {"\u4E2D ", 0, true, "\u3002"},       {"a\u0301 ", 5, false, ". "},
      {"7 ", 5, false, ". "},           {"a\u3000", 5, false, ""},
  };
  for (const Case& c : cases) {
    engine::PhoneticsRequest r;
    r.mutable_double_space_period()->set_text_before_caret(std::string(c.text));
    r.mutable_double_space_period()->set_millis_since_plain_space(c.millis);
    r.mutable_double_space_period()->set_full_width(c.full_width);
    EXPECT_EQ(serve(r).string_result().output(), c.want) << c.text << " " << c.millis;
  }
}

TEST(PhoneticsRequest, ToneVariationTables) {
  engine::PhoneticsRequest r;
  // This method is sent without any field set; calling the mutable accessor is enough to select
  // it.
  r.mutable_get_tone_variations();
  const engine::PhoneticsResponse resp = serve(r);
  ASSERT_TRUE(resp.has_tone_variations_result());
  const engine::ToneVariationsResult& t = resp.tone_variations_result();
  // The sizes count the keys of the maps, so adding or removing a key in a table means updating
  // the number here.
  EXPECT_EQ(t.poj_variations().size(), 28u);
  EXPECT_EQ(t.tl_variations().size(), 29u);
  EXPECT_EQ(t.universal_variations().size(), 31u);
  EXPECT_EQ(t.universal_variations().at("a").variations_size(), 8);
  // The index starts at zero, so this is the seventh variation, the double acute that TL uses for
  // tone 9.
  EXPECT_EQ(t.tl_variations().at("a").variations(6), "a\u030B");
}

TEST(PhoneticsRequest, RefusesARequestWithoutMethod) {
  const auto answer = handle_phonetics(engine::PhoneticsRequest{});
  // The error kind is the one the case handler gives, but the text differs, and it is compared
  // whole.
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind, RequestErrorKind::MissingMethod);
  EXPECT_EQ(answer.error().text,
            "unsupported op (e.g. PhoneticsRequest.method is None \u2014 likely proto schema mismatch)");
}

}  // namespace
}  // namespace palvo::phonetics

namespace palvo::phonetics {
namespace {

// Writes one length-delimited protobuf field: the key byte is the number shifted left by 3 with
// wire type 2, so field 13 gives 104 + 2 = 0x6A. The length is written as a single byte, so the
// body must stay below 128 bytes.
std::string len_field(int number, const std::string& body) {
  std::string out;
  out += static_cast<char>((number << 3) | 2);  // numbers below 16 only
  out += static_cast<char>(body.size());
  return out + body;
}

// The same for a key that needs two varint bytes, low seven bits first. Field 43 has the key 346,
// which is 2 * 128 + 90, so the bytes are 0xDA 0x02. The length is again one byte, with the same
// limit on the body.
std::string len_field2(int number, const std::string& body) {  // numbers 16 to 2047
  const unsigned key = static_cast<unsigned>(number << 3) | 2;
  std::string out;
  out += static_cast<char>((key & 0x7F) | 0x80);
  out += static_cast<char>(key >> 7);
  out += static_cast<char>(body.size());
  return out + body;
}

TEST(PhoneticsWireForm, TheLastMethodWinsAndResultsAreAlwaysWritten) {
  // tl_to_poj, then is_spaced_punctuation "(": only the later member is served, and its false answer is still
  // written as an empty bool_result.
  engine::PhoneticsRequest request;
  // The calls nest: the inner one writes field 1 of the method's message, the outer one wraps that
  // message as a member of the request.
  ASSERT_TRUE(request.ParseFromString(len_field(13, len_field(1, "tsa5")) + len_field2(43, len_field(1, "("))));
  ASSERT_EQ(request.method_case(), engine::PhoneticsRequest::kIsSpacedPunctuation);
  auto answer = handle_phonetics(request);
  ASSERT_TRUE(answer.has_value());
  // 0x6A is the key of field 13, here the bool_result of the response, and the zero is its length.
  // The explicit size 2 is needed because a string built from the literal alone would stop at the
  // zero byte.
  EXPECT_EQ(answer->SerializeAsString(), std::string("\x6A\x00", 2));

  // The same member twice merges: text from the first, or_maps_to_er from the second.
  ASSERT_TRUE(request.ParseFromString(len_field2(33, len_field(1, "kor2")) + len_field2(33, std::string("\x10\x01", 2))));
  answer = handle_phonetics(request);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->string_result().output(), "\u310D\u311C\u02CB");

  // An empty text still gets its (empty) string_result on the wire.
  request.Clear();
  request.mutable_tl_to_poj();
  answer = handle_phonetics(request);
  ASSERT_TRUE(answer.has_value());
  // 0x52 is 10 * 8 + 2, the key of field 10, followed by length zero.
  EXPECT_EQ(answer->SerializeAsString(), std::string("\x52\x00", 2));
}

}  // namespace
}  // namespace palvo::phonetics
