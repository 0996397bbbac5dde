// Wire examples of the phonetics messages.
#include <gtest/gtest.h>

#include "phonetics.pb.h"
#include "wire_fixture.h"

namespace palvo::protos::testing {
namespace {

using engine::PhoneticsRequest;
using engine::PhoneticsResponse;

// Method numbers above 15 need a two-byte tag: 18 * 8 + 2 = 146 becomes 92 01. A map entry travels
// as a small message with the key at 1 and the value at 2, so the last row holds 3 bytes of key
// and 6 of value, 9 in all, with the accented letter taking two UTF-8 bytes.
const Golden kPhoneticsGoldens[] = {
    {"get_tone_variations", Build<PhoneticsRequest>([](auto& r) { r.mutable_get_tone_variations(); }),
     "92 01 00"},
    {"no method selected", Build<PhoneticsRequest>([](auto&) {}), ""},
    {"is the comma attaching punctuation", Build<PhoneticsRequest>([](auto& r) {
       // 40 * 8 + 2 = 322 is 2 * 128 + 66, hence C2 02. The three bytes after the length are the
       // text field with the comma, 2C.
       r.mutable_is_attaching_punctuation()->set_text(",");
     }),
     "C2 02 03 0A 01 2C"},
    {"bool_result false", Build<PhoneticsResponse>([](auto& r) { r.mutable_bool_result(); }), "6A 00"},
    {"bool_result true", Build<PhoneticsResponse>([](auto& r) { r.mutable_bool_result()->set_value(true); }),
     "6A 02 08 01"},
    {"string_result with empty output", Build<PhoneticsResponse>([](auto& r) { r.mutable_string_result(); }),
     "52 00"},
    {"tone variations with three empty maps", Build<PhoneticsResponse>([](auto& r) {
       r.mutable_tone_variations_result();
     }),
     "72 00"},
    {"three empty maps are zero bytes", Build<engine::ToneVariationsResult>([](auto&) {}), ""},
    {"a list of one empty string", Build<engine::ToneVariationList>([](auto& l) { l.add_variations(""); }),
     "0A 00"},
    {"double-space period with defaults carries only its text", Build<engine::DoubleSpacePeriod>([](auto& d) {
       // The other fields keep their defaults and cost nothing, so a reader cannot tell a default
       // that was set from one left alone.
       d.set_text_before_caret("a");
     }),
     "0A 01 61"},
    // A plain varint, not zig-zag: -1 takes ten bytes.
    {"negative millis since plain space", Build<engine::DoubleSpacePeriod>([](auto& d) {
       d.set_millis_since_plain_space(-1);
     }),
     "10 FF FF FF FF FF FF FF FF FF 01"},
    {"one map entry", Build<engine::ToneVariationsResult>([](auto& t) {
       (*t.mutable_tl_variations())["a"].add_variations("á");
     }),
     "12 09 0A 01 61 12 04 0A 02 C3 A1"},
};

TEST(PhoneticsWire, GoldenBytes) {
  for (const auto& golden : kPhoneticsGoldens) ExpectGolden(golden);
}

TEST(PhoneticsWire, LaterMethodReplacesEarlierOne) {
  PhoneticsRequest r;
  // The second member discards the first even though both are empty messages.
  ASSERT_TRUE(Decode("6A 00 DA 02 00", r));  // tl_to_poj, then is_spaced_punctuation
  EXPECT_EQ(r.method_case(), PhoneticsRequest::kIsSpacedPunctuation);
}

TEST(PhoneticsWire, SameMethodTwiceMerges) {
  PhoneticsRequest r;
  // Both parts are member 33. The first carries the text and the second only the flag, and parsing
  // the same oneof member again merges into it instead of starting afresh, so both values are
  // there at the end.
  ASSERT_TRUE(Decode("8A 02 03 0A 01 61 8A 02 02 10 01", r));
  EXPECT_EQ(r.tl_display_to_tps().text(), "a");
  EXPECT_TRUE(r.tl_display_to_tps().or_maps_to_er());
}

TEST(PhoneticsWire, ReservedFieldDoesNotSelectAMethod) {
  PhoneticsRequest r;
  // 52 00 is number 10, reserved in PhoneticsRequest. It goes to the unknown fields and leaves the
  // method that follows it in place.
  ASSERT_TRUE(Decode("52 00 92 01 00", r));
  EXPECT_EQ(r.method_case(), PhoneticsRequest::kGetToneVariations);
  ASSERT_TRUE(Decode("52 00", r));
  EXPECT_EQ(r.method_case(), PhoneticsRequest::METHOD_NOT_SET);
}

TEST(PhoneticsWire, MapEntriesWithMissingPartsReadAsEmpty) {
  engine::ToneVariationsResult t;
  // A missing value becomes an empty list and a missing key becomes the empty string, so the
  // zero-length entry still adds an element under "".
  ASSERT_TRUE(Decode("0A 03 0A 01 61 0A 00", t));  // key "a" without value; an entry of length 0
  ASSERT_EQ(t.poj_variations().count("a"), 1u);
  EXPECT_EQ(t.poj_variations().at("a").variations_size(), 0);
  ASSERT_EQ(t.poj_variations().count(""), 1u);

  // Of two entries with the same key the later stays.
  ASSERT_TRUE(Decode("0A 08 0A 01 61 12 03 0A 01 78 0A 08 0A 01 61 12 03 0A 01 79", t));
  // A size of 1 shows that the second entry replaces the first. Merging the two lists would have
  // given "x" and "y".
  ASSERT_EQ(t.poj_variations().at("a").variations_size(), 1);
  EXPECT_EQ(t.poj_variations().at("a").variations(0), "y");
}

TEST(PhoneticsWire, ListOfOneEmptyStringIsNotAnEmptyList) {
  engine::ToneVariationList l;
  // A repeated string writes one tag per element, so 0A 00 is one element of length 0. An empty
  // list is no bytes at all.
  ASSERT_TRUE(Decode("0A 00", l));
  EXPECT_EQ(l.variations_size(), 1);
}

}  // namespace
}  // namespace palvo::protos::testing
