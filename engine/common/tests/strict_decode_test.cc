/*
 * Feeds hand-framed wire bytes to the strict decoder and compares either the error text or the
 * decoded message. Refused input goes through `describe`, which also checks that a failed decode
 * leaves the message empty; input that must pass goes mostly through `decode_ok`. The cases cover
 * malformed framing, wrong wire types, the nesting budget, undeclared fields, merge rules and
 * unusual varints. Equal content must also give an equal message however it was framed.
 */
#include "engine/common/strict_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/common/tests/wire_bytes.h"
#include "strict_fixture.pb.h"

namespace palvo::common {
namespace {

using namespace palvo::test_wire;
using palvo::test::Inner;
using palvo::test::Outer;

// Returns "ok" or the error text, so one string comparison covers both outcomes. A smaller
// `budget` lets a test reach the nesting limit with short input.
std::string describe(std::string_view bytes, int budget = kNestingBudget) {
  Outer out;
  auto decoded = strict_decode(bytes, out, budget);
  if (decoded) return "ok";
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and this
  // function returns a string. A size of 0 means that no field would be written.
  EXPECT_EQ(out.ByteSizeLong(), 0u) << "a failed decode must leave nothing behind";
  return decoded.error().description();
}

// Decodes with the default budget. On failure the test is marked failed and the message is still
// returned, so the caller's own checks run as well.
Outer decode_ok(std::string_view bytes) {
  Outer out;
  auto decoded = strict_decode(bytes, out);
  EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().description());
  return out;
}

// Starts each expected error. The path of field names follows, innermost first: a fault in `count`
// inside `inner` reads "Inner.count: Outer.inner: ".
const std::string kPrefix = "failed to decode Protobuf message: ";

struct RefusalCase {
  std::string_view what;
  std::string bytes;
  std::string description;
};

TEST(StrictDecode, RefusesWhatStockProtobufWouldKeepOrMisread) {
  // Field 2 of Inner is a varint field, but here it arrives with a length and the one-byte body
  // "x".
  const std::string inner_count_as_len = len_field(2, "x");
  // Two different errors report a length that is too large. In "length beyond the input" 5 bytes
  // are promised and 2 follow, so the input itself runs out. In "nested fields run past their
  // message" the input is complete, but the message claims 2 bytes while its text field takes 5:
  // key, length and "abc". For "group never closed" the decoder looks for the next key at the end
  // of the input, hence "invalid varint".
  const RefusalCase cases[] = {
      {"text field sent as varint", varint_field(4, 1),
       kPrefix + "Outer.name: invalid wire type: Varint (expected LengthDelimited)"},
      {"nested scalar sent length-delimited", len_field(9, inner_count_as_len),
       kPrefix + "Inner.count: Outer.inner: invalid wire type: LengthDelimited (expected Varint)"},
      {"double sent as varint", varint_field(6, 1),
       kPrefix + "Outer.score: invalid wire type: Varint (expected SixtyFourBit)"},
      {"repeated varint sent as 32-bit", key(10, kFixed32) + "abcd",
       kPrefix + "Outer.numbers: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"message sent as end group", key(9, kEndGroup),
       kPrefix + "Outer.inner: invalid wire type: EndGroup (expected LengthDelimited)"},
      {"map entry sent as varint", varint_field(13, 3),
       kPrefix + "Outer.slots: invalid wire type: Varint (expected LengthDelimited)"},
      {"map value sent length-delimited", len_field(13, varint_field(1, 2) + len_field(2, "")),
       kPrefix + "Outer.slots: invalid wire type: LengthDelimited (expected Varint)"},
      {"invalid UTF-8 in a text field", len_field(4, bytes({0x61, 0xFF})),
       kPrefix + "Outer.name: invalid string value: data is not UTF-8 encoded"},
      {"UTF-8 surrogate in a repeated text", len_field(11, bytes({0xED, 0xA0, 0x80})),
       kPrefix + "Outer.labels: invalid string value: data is not UTF-8 encoded"},
      {"invalid UTF-8 in a oneof member, named by its oneof", len_field(20, len_field(1, bytes({0xC0, 0x80}))),
       kPrefix + "Inner.text: Outer.choice: invalid string value: data is not UTF-8 encoded"},
      {"invalid UTF-8 in a map key", len_field(14, len_field(1, bytes({0xFF}))),
       kPrefix + "Outer.named: invalid string value: data is not UTF-8 encoded"},
      {"input ends inside a varint", key(1, kVarint) + bytes({0x80}), kPrefix + "Outer.id: invalid varint"},
      {"key cut off", bytes({0x80}), kPrefix + "invalid varint"},
      {"eleven-byte varint", key(1, kVarint) + std::string(10, '\x80') + bytes({0x00}),
       kPrefix + "Outer.id: invalid varint"},
      {"tenth varint byte above 1", key(1, kVarint) + std::string(9, '\xFF') + bytes({0x02}),
       kPrefix + "Outer.id: invalid varint"},
      {"key above 32 bits", varint(1ull << 32), kPrefix + "invalid key value: 4294967296"},
      {"wire type 6", key(1, 6), kPrefix + "invalid wire type value: 6"},
      {"wire type 7 on an undeclared field", key(99, 7), kPrefix + "invalid wire type value: 7"},
      {"field number 0", varint_field(0, 1), kPrefix + "invalid tag value: 0"},
      {"length beyond the input", key(4, kLen) + varint(5) + "ab", kPrefix + "Outer.name: buffer underflow"},
      {"64-bit value cut short", key(8, kFixed64) + "abc", kPrefix + "Outer.stamp: buffer underflow"},
      {"undeclared length beyond the input", key(99, kLen) + varint(9), kPrefix + "buffer underflow"},
      {"nested fields run past their message", key(9, kLen) + varint(2) + len_field(1, "abc"),
       kPrefix + "Outer.inner: delimited length exceeded"},
      {"packed run ends inside a varint", len_field(10, bytes({0x01, 0x80})),
       kPrefix + "Outer.numbers: invalid varint"},
      {"end group outside a group", key(99, kEndGroup), kPrefix + "unexpected end group tag"},
      {"end group of another number", key(98, kStartGroup) + key(97, kEndGroup), kPrefix + "unexpected end group tag"},
      {"group never closed", key(98, kStartGroup), kPrefix + "invalid varint"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and `what` names the one that failed.
  for (const auto& c : cases) EXPECT_EQ(describe(c.bytes), c.description) << c.what;
}

TEST(StrictDecode, NestingBudgetCountsGroupsOfUndeclaredFields) {
  // With the default budget, 100 empty groups inside each other still pass and one more is
  // refused.
  EXPECT_EQ(describe(nested_groups(99, 100)), "ok");
  EXPECT_EQ(describe(nested_groups(99, 101)), kPrefix + "recursion limit reached");
  // A skipped field costs a level too, even a plain varint, so 100 groups around one field are
  // refused just as 101 empty groups are.
  EXPECT_EQ(describe(nested_groups(99, 100, varint_field(5, 1))), kPrefix + "recursion limit reached");
  // Inside a declared message the budget is one lower.
  EXPECT_EQ(describe(len_field(9, nested_groups(99, 99))), "ok");
  // The path names the declared message in which the limit was met. The undeclared groups have no
  // name to add.
  EXPECT_EQ(describe(len_field(9, nested_groups(99, 100))), kPrefix + "Outer.inner: recursion limit reached");
}

TEST(StrictDecode, NestingBudgetCountsDeclaredMessages) {
  std::string three_deep = len_field(3, "");  // Inner.child inside Inner.child inside Outer.inner
  three_deep = len_field(9, len_field(3, three_deep));
  // Outer itself costs nothing: `inner` and the two `child` messages below it use exactly 3.
  EXPECT_EQ(describe(three_deep, 3), "ok");
  // Opening the third message breaks the limit although its body is empty, so all three fields are
  // in the path.
  EXPECT_EQ(describe(three_deep, 2), kPrefix + "Inner.child: Inner.child: Outer.inner: recursion limit reached");
}

TEST(StrictDecode, DropsUndeclaredFieldsAtEveryDepth) {
  // One undeclared field of each wire type, with three groups inside each other around a varint,
  // so each way of skipping a field is used.
  const std::string junk = varint_field(90, 7) + key(91, kFixed64) + "12345678" + key(92, kFixed32) + "1234" +
                           len_field(93, "zz") + nested_groups(94, 3, varint_field(1, 1));
  // The junk stands before, between and after the declared fields, and also inside the nested
  // message, where the skipping must stop at that message's end.
  const Outer out = decode_ok(junk + varint_field(1, 5) + len_field(9, junk + varint_field(2, 3) + junk) + junk);
  EXPECT_EQ(out.id(), 5u);
  EXPECT_EQ(out.inner().count(), 3u);
  // A stock parser would keep these fields in the unknown field set and write them out again.
  EXPECT_TRUE(out.GetReflection()->GetUnknownFields(out).empty());
  EXPECT_TRUE(out.inner().GetReflection()->GetUnknownFields(out.inner()).empty());
  Outer expected;
  expected.set_id(5);
  expected.mutable_inner()->set_count(3);
  EXPECT_EQ(out.SerializeAsString(), expected.SerializeAsString());
}

TEST(StrictDecode, KeepsTheStandardMergeRules) {
  // Packed and unpacked runs of a repeated scalar append alike.
  Outer out = decode_ok(varint_field(10, 1) + len_field(10, varint(2) + varint(3)) + varint_field(10, 4));
  // The values arrive as 1 alone, then 2 and 3 packed, then 4 alone. Four entries with 4 at the
  // end show that the packed run was appended in its place.
  ASSERT_EQ(out.numbers_size(), 4);
  EXPECT_EQ(out.numbers(3), 4);

  // The last oneof member wins; the same member arriving twice merges.
  out = decode_ok(len_field(20, len_field(1, "a")) + len_field(21, varint_field(2, 9)));
  // Field 20 came first and field 21 second, so setting the later member has cleared the earlier
  // one.
  EXPECT_EQ(out.choice_case(), Outer::kSecond);
  out = decode_ok(len_field(21, len_field(1, "a")) + len_field(21, varint_field(2, 9)));
  // The text comes from the first occurrence and the count from the second, so the second did not
  // replace the whole member.
  EXPECT_EQ(out.second().text(), "a");
  EXPECT_EQ(out.second().count(), 9u);

  // Map entries: a missing value reads 0, the later of two equal keys stays.
  out = decode_ok(len_field(13, varint_field(1, 4)) + len_field(13, varint_field(1, 5) + varint_field(2, 1)) +
                  len_field(13, varint_field(1, 5) + varint_field(2, 2)));
  // This entry carried only its key, 4, and must still be stored.
  EXPECT_EQ(out.slots().at(4), 0u);
  EXPECT_EQ(out.slots().at(5), 2u);

  // Proto3 optional text present and empty stays present.
  out = decode_ok(len_field(16, ""));
  // The field was sent with length 0. Its value equals the default, so only the presence flag
  // tells it from a field that was not sent.
  EXPECT_TRUE(out.has_note());
}

TEST(StrictDecode, ReadsVarintsTheWayTheWireFormatAllows) {
  // 32-bit fields keep the low 32 bits; a bool is any non-zero value; negative int32 takes ten bytes.
  Outer out = decode_ok(varint_field(1, (1ull << 32) + 1) + varint_field(3, 2) +
                        varint_field(2, static_cast<std::uint64_t>(-5ll)));
  // Sent as 4294967297, which is 2^32 + 1; the low 32 bits are 1.
  EXPECT_EQ(out.id(), 1u);
  EXPECT_TRUE(out.flag());
  // The value is sign-extended to 64 bits on the wire, and its low 32 bits give -5 again.
  EXPECT_EQ(out.signed_value(), -5);
  // A ten-byte varint whose last byte is 1.
  out = decode_ok(key(22, kVarint) + std::string(9, '\xFF') + bytes({0x01}));
  // Nine bytes carry 63 bits, so the tenth can add only the top one. With 0x01 all 64 bits are
  // set, while 0x02 in that position is refused as an invalid varint.
  EXPECT_EQ(out.plain(), ~0ull);
  // Overlong keys and lengths within ten bytes are accepted; the runtime never sees them.
  out = decode_ok(bytes({0xA2, 0x80, 0x80, 0x80, 0x80, 0x00}) + bytes({0x82, 0x80, 0x00}) + "hi");
  // The six key bytes amount to 0x22, field 4 with a length, and the three length bytes amount to
  // 2.
  EXPECT_EQ(out.name(), "hi");
  // Enumerations are open.
  out = decode_ok(varint_field(15, 99));
  EXPECT_EQ(static_cast<int>(out.colour()), 99);
  // Bytes fields carry any bytes.
  out = decode_ok(len_field(5, bytes({0xFF, 0x00})));
  // The same 0xFF would be refused in a text field as invalid UTF-8.
  EXPECT_EQ(out.blob().size(), 2u);
}

// Bytes framed as the runtime writes them are read as they stand; the same message framed otherwise (a longer
// length form inside, an undeclared field deep down) is re-framed first. Both must give the same message.
TEST(StrictDecode, FramingOfTheSameMessageDoesNotChangeIt) {
  Outer whole;
  whole.set_id(7);
  whole.set_name("台語");
  whole.add_numbers(-3);
  whole.add_numbers(300);
  whole.add_labels("a");
  whole.mutable_inner()->set_text("inside");
  whole.mutable_inner()->mutable_child()->set_count(2);
  // A body of 200 bytes needs a two-byte length even in its shortest form, so the written bytes
  // also hold long lengths that are framed normally.
  for (int i = 0; i < 3; ++i) whole.add_items()->set_text(std::string(200, static_cast<char>('x' + i)));
  (*whole.mutable_slots())[4] = 5;
  (*whole.mutable_named())["k"].set_count(1);
  whole.mutable_second()->set_text("chosen");
  const std::string written = whole.SerializeAsString();
  // The body is 12 bytes: 8 for the text field and 4 for the child. `inner_long` puts key 0x4A,
  // field 9 with a length, before it and writes the length as 0x8C 0x00 instead of 0x0C. Setting
  // the high bit this way works only while the body is shorter than 128 bytes.
  const std::string inner = len_field(1, "inside") + len_field(3, varint_field(2, 2));
  // Its length in two bytes, and with an undeclared field inside its child.
  const std::string inner_long = bytes({0x4A, 0x80 | static_cast<int>(inner.size()), 0x00}) + inner;
  const std::string inner_junk =
      len_field(9, len_field(1, "inside") + len_field(3, varint_field(2, 2) + varint_field(60, 1)));
  // The rest is written without `inner`, so that each hand-framed form can be put in front of it
  // without the field occurring twice.
  Outer without_inner = whole;
  without_inner.clear_inner();
  const std::string rest = without_inner.SerializeAsString();
  for (const std::string& framed : {written, inner_long + rest, inner_junk + rest}) {
    const Outer out = decode_ok(framed);
    // Fields may arrive in any order, and writing the message puts `inner` back in its usual
    // place. Each map holds a single entry, so map order cannot change the bytes.
    EXPECT_EQ(out.SerializeAsString(), written);
    EXPECT_TRUE(out.inner().child().GetReflection()->GetUnknownFields(out.inner().child()).empty());
  }
}

TEST(StrictDecode, FailureClearsWhatTheMessageHeldBefore) {
  Outer out;
  out.set_id(3);
  // The input holds nothing but the bad field, so the id can only have gone through the clearing
  // on failure.
  EXPECT_FALSE(strict_decode(varint_field(4, 1), out));
  EXPECT_EQ(out.id(), 0u);
  // Empty input is a valid message with no fields set.
  EXPECT_TRUE(strict_decode(std::string_view{}, out));
}

}  // namespace
}  // namespace palvo::common
