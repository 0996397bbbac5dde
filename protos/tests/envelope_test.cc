// Wire examples of the engine envelope, the configuration snapshot and the letter-case messages.
#include <gtest/gtest.h>

#include "envelope.pb.h"
#include "wire_fixture.h"

namespace palvo::protos::testing {
namespace {

using engine::AppConfig;
using engine::Request;
using engine::Response;

// ExpectGolden runs each row both ways, builder to bytes and bytes back to an equal message. A tag
// is the field number times 8 plus the wire type, 0 for a varint and 2 for a length-prefixed
// value, so renumbering a field breaks the rows that use it.
const Golden kEnvelopeGoldens[] = {
    {"a request with nothing set is zero bytes", Build<Request>([](Request&) {}), ""},
    {"an empty payload message is still written", Build<Response>([](Response& r) {
       // Calling the mutable accessor selects the oneof member even when nothing inside is set:
       // member 14 gives 14 * 8 + 2 = 0x72, then length 0.
       r.mutable_case_transform();
     }),
     "72 00"},
    {"an OK case answer with an empty output keeps its result member",
     Build<Response>([](Response& r) { r.mutable_case_transform()->mutable_string_result(); }), "72 02 52 00"},
    {"user-data export CSV inside a request", Build<Request>([](Request& r) {
       r.mutable_user_data()->mutable_export_custom_csv();
     }),
     "7A 02 42 00"},
    {"a user-data request without method still carries member 15",
     Build<Request>([](Request& r) { r.mutable_user_data(); }), "7A 00"},
    // Fields go out in ascending number order; id and generation only when not 0.
    {"numbered composing reset with an empty snapshot", Build<Request>([](Request& r) {
       // Composing is member 11 (5A) with three bytes inside. Its reset is member 19: 19 * 8 + 2 =
       // 154 does not fit in seven bits, so the tag takes two bytes, 9A 01, before the zero
       // length.
       r.set_id(5);
       r.mutable_config_snapshot();
       r.set_generation(3);
       r.mutable_composing()->mutable_reset();
     }),
     "08 05 1A 00 20 03 5A 03 9A 01 00"},
    {"a refusal carries its code and no payload", Build<Response>([](Response& r) {
       r.set_id(7);
       r.set_error(engine::FAIL_INVARIANT);
     }),
     "08 07 10 04"},
    {"hanji_conversion present with no fields is tag and zero length",
     Build<AppConfig>([](AppConfig& c) { c.mutable_hanji_conversion(); }), "6A 00"},
    {"dictionary_sources present but empty", Build<AppConfig>([](AppConfig& c) {
       c.mutable_dictionary_sources();
     }),
     "7A 00"},
    {"what the desktop core always sets in a snapshot", Build<AppConfig>([](AppConfig& c) {
       c.set_input_mode("tl");
       c.set_oo_doubletap_enabled(true);
       c.set_nn_doubletap_enabled(true);
       c.set_candidate_display_mode(engine::CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE);
       c.set_tps_or_maps_to_er(true);
       c.set_syllable_separator(engine::SYLLABLE_SEPARATOR_HYPHEN);
     }),
     "12 02 74 6C 18 01 20 01 48 01 60 01 70 01"},
    {"tone case request", Build<engine::CaseRequest>([](engine::CaseRequest& r) {
       r.mutable_tone_case()->set_input("a");
       r.mutable_tone_case()->set_kind(engine::TONE_CASE_KIND_LOWERCASE);
     }),
     "6A 05 0A 01 61 10 03"},
    {"transform input case with an empty text", Build<engine::CaseRequest>([](engine::CaseRequest& r) {
       // The input text is left unset and an empty one is not written, so the inner message is
       // only 10 02.
       r.mutable_transform_input_case()->set_letter_case(engine::LETTER_CASE_UPPERCASED);
     }),
     "A2 01 02 10 02"},
};

TEST(EnvelopeWire, GoldenBytes) {
  for (const auto& golden : kEnvelopeGoldens) ExpectGolden(golden);
}

TEST(EnvelopeWire, LastPayloadMemberOnTheWireWins) {
  // composing reset, then lexicon install: the request is a lexicon request, and the reverse.
  Request r;
  // 5A is composing (11) and 62 is lexicon (12). Parsing a later oneof member clears the earlier
  // one, so order in the bytes decides, not the field number. Decode clears r first, which lets
  // the next case reuse it.
  ASSERT_TRUE(Decode("5A 03 9A 01 00 62 02 5A 00", r));
  EXPECT_EQ(r.payload_case(), Request::kLexicon);
  EXPECT_TRUE(r.lexicon().has_install());
  ASSERT_TRUE(Decode("62 02 5A 00 5A 03 9A 01 00", r));
  EXPECT_EQ(r.payload_case(), Request::kComposing);
}

TEST(EnvelopeWire, RetiredTypeFieldIsNotAPayload) {
  // Field 2 ("type") was retired; a sender that still writes it gets its payload read as usual.
  Request r;
  // 10 02 is a varint at number 2. The parser can step over it by its wire type alone and keeps it
  // as an unknown field, outside the payload oneof.
  ASSERT_TRUE(Decode("08 09 10 02 5A 03 9A 01 00", r));
  EXPECT_EQ(r.id(), 9u);
  EXPECT_EQ(r.payload_case(), Request::kComposing);
  EXPECT_EQ(Request::descriptor()->FindFieldByNumber(2), nullptr);
}

TEST(EnvelopeWire, ErrorCodeIsOpen) {
  Response r;
  ASSERT_TRUE(Decode("10 07", r));
  // Comparing as an int means the check needs no named value for 7. The number must also survive
  // being written back.
  EXPECT_EQ(static_cast<int>(r.error()), 7);
  EXPECT_EQ(ToHex(Encode(r)), "10 07");
}

TEST(EnvelopeWire, AbsentSnapshotDiffersFromPresentEmpty) {
  Request absent;
  Request present;
  ASSERT_TRUE(Decode("", absent));
  ASSERT_TRUE(Decode("1A 00", present));
  EXPECT_FALSE(absent.has_config_snapshot());
  EXPECT_TRUE(present.has_config_snapshot());
  EXPECT_FALSE(present.config_snapshot().has_dictionary_sources());
}

TEST(EnvelopeWire, HanjiConversionWithFieldsInsideStillCountsAsPresent) {
  // A retired field inside the marker does not change its meaning: only presence matters.
  AppConfig c;
  // The inner 08 01 is field 1, which HanjiConversion reserves, so it ends up among the unknown
  // fields of a message that is still present.
  ASSERT_TRUE(Decode("6A 02 08 01", c));
  EXPECT_TRUE(c.has_hanji_conversion());
}

}  // namespace
}  // namespace palvo::protos::testing
