// Wire examples of the dictionary-source toggles, lexicon and next-word messages.
#include <gtest/gtest.h>

#include "lexicon.pb.h"
#include "nextword.pb.h"
#include "wire_fixture.h"

namespace palvo::protos::testing {
namespace {

using engine::DictionarySearchRow;
using engine::DictionarySourceToggles;

// Each builder takes auto&, so the message type named in Build decides which setters are available
// and which type the bytes are parsed back into.
const Golden kLexiconGoldens[] = {
    {"sub-collections present with every switch off", Build<DictionarySourceToggles>([](auto& t) {
       t.set_kautian(true);
       // Presence is the whole content here: number 13 with length 0 (6A 00) is written although
       // no sub-collection is switched on.
       t.mutable_kautian_subcollections();
     }),
     "08 01 6A 00"},
    // Field numbers and source codes part ways after 9: dev is field 14, variant field 10.
    {"variant and dev switches", Build<DictionarySourceToggles>([](auto& t) {
       t.set_variant(true);
       t.set_dev(true);
     }),
     "50 01 70 01"},
    {"system_id 0 is still written", Build<DictionarySearchRow>([](auto& r) { r.set_system_id(0); }), "08 00"},
    {"sources are packed", Build<DictionarySearchRow>([](auto& r) {
       // The repeated codes share one tag: 6 * 8 + 2 = 0x32, length 2, then 01 and 0D, which is 13
       // for the custom source. Two separate tags would cost one byte more per extra element but
       // hold the same list.
       r.set_custom_id("c");
       r.add_sources(engine::DICT_SOURCE_KAUTIAN);
       r.add_sources(engine::DICT_SOURCE_CUSTOM);
     }),
     "12 01 63 32 02 01 0D"},
    {"custom row without Han text leaves hanji absent", Build<DictionarySearchRow>([](auto& r) {
       // Fields 1 to 4 are written and 2A, the tag of hanji, is missing. Setting hanji to an empty
       // string instead would add 2A 00, as the next row shows.
       r.set_custom_id("c");
       r.set_roman("r");
       r.set_lookup_tl("r");
     }),
     "12 01 63 1A 01 72 22 01 72"},
    {"present empty hanji is written", Build<DictionarySearchRow>([](auto& r) { r.set_hanji(""); }), "2A 00"},
    // The version sits at number 4 between the paths; the fourth path has number 5.
    {"install request", Build<engine::InstallRequest>([](auto& r) {
       r.set_trie_path("/a");
       r.set_dictionary_version(6);
       r.set_syllable_inventory_path("/s");
     }),
     "0A 02 2F 61 20 06 2A 02 2F 73"},
    {"dictionary search as the desktop core sends it", Build<engine::LexiconRequest>([](auto& r) {
       // The request wraps the search as member 19 (9A 01) with length 0D: 3 bytes of query, 4 of
       // input mode, 2 for the empty toggles, 2 for the flag and 2 for the limit, 13 in all. The
       // limit 20 is 14 in hex.
       auto* s = r.mutable_dictionary_search();
       s->set_query("a");
       s->set_input_mode("tl");
       s->mutable_toggles();
       s->set_custom_dictionary_enabled(true);
       s->set_limit(20);
     }),
     "9A 01 0D 0A 01 61 12 02 74 6C 1A 00 20 01 28 14"},
    {"install answer", Build<engine::LexiconResponse>([](auto& r) {
       r.mutable_install_result()->set_dictionary_record_count(2);
       r.mutable_install_result()->set_prefix_index_entry_count(3);
     }),
     "5A 04 08 02 10 03"},
};

const Golden kNextWordGoldens[] = {
    {"an empty decision is still a decide answer", Build<engine::NextWordResponse>([](auto& r) {
       r.mutable_decide();
     }),
     "0A 00"},
    {"cancel_context_timeout is tag and zero length", Build<engine::NextWordEffect>([](auto& e) {
       e.mutable_cancel_context_timeout();
     }),
     "12 00"},
    {"reset_all with a decision input at time 0", Build<engine::NextWordRequest>([](auto& r) {
       // The time inside the input is 0 and so is not written, yet the input itself is: 0A 00
       // inside member 14. Without the mutable_input call the row would be 72 00.
       r.mutable_reset_all()->mutable_input();
     }),
     "72 02 0A 00"},
    {"reschedule then query predictions", Build<engine::DecideResult>([](auto& d) {
       // 30000 is split into groups of seven bits, lowest first: 48, 106 and 1. The first two get
       // the high bit, giving B0 EA 01. Effects are a repeated field, so their order on the wire
       // is the order of the add_effects calls.
       d.add_effects()->mutable_reschedule_context_timeout()->set_after_ms(30000);
       auto* q = d.add_effects()->mutable_query_predictions();
       q->set_word("a");
       q->set_generation(1);
       d.set_current_generation(1);
     }),
     "0A 06 0A 04 08 B0 EA 01 0A 07 2A 05 0A 01 61 18 01 10 01"},
    // limit is int32, not sint32: a negative value takes ten bytes.
    {"negative filter limit", Build<engine::FilterPredictions>([](auto& f) { f.set_limit(-5); }),
     "20 FB FF FF FF FF FF FF FF FF 01"},
    {"a raw user row", Build<engine::RawNextWordPrediction>([](auto& p) {
       // The source is the number 2 at field 5 (28 02). A value of 0 in count or source would
       // disappear from the bytes.
       p.set_hanji("h");
       p.set_count(1);
       p.set_source(engine::SOURCE_USER);
     }),
     "0A 01 68 18 01 28 02"},
    {"predict_next with all-off toggles", Build<engine::NextWordRequest>([](auto& r) {
       // Both calls return the same nested message, because selecting a oneof member that is
       // already selected does not clear it. The word and the toggles therefore sit together in
       // the five bytes after B2 01.
       r.mutable_predict_next()->set_word("a");
       r.mutable_predict_next()->mutable_toggles();
     }),
     "B2 01 05 0A 01 61 1A 00"},
};

TEST(LexiconWire, GoldenBytes) {
  for (const auto& golden : kLexiconGoldens) ExpectGolden(golden);
}

TEST(NextWordWire, GoldenBytes) {
  for (const auto& golden : kNextWordGoldens) ExpectGolden(golden);
}

TEST(LexiconWire, SourcesDecodePackedOrUnpackedAndKeepUnknownCodes) {
  DictionarySearchRow packed;
  DictionarySearchRow unpacked;
  ASSERT_TRUE(Decode("32 02 01 0D", packed));
  // 30 is number 6 with wire type 0, one tag per element, while 32 is the packed form. A parser
  // must accept both for a repeated number.
  ASSERT_TRUE(Decode("30 01 30 0D", unpacked));
  ASSERT_EQ(unpacked.sources_size(), 2);
  EXPECT_EQ(unpacked.sources(0), engine::DICT_SOURCE_KAUTIAN);
  EXPECT_EQ(unpacked.sources(1), engine::DICT_SOURCE_CUSTOM);
  // The form read is not remembered: both messages are written packed, so their bytes are equal.
  EXPECT_EQ(Encode(packed), Encode(unpacked));

  // 0 and numbers above 13 survive decoding and are written back unchanged.
  DictionarySearchRow odd;
  // Leaving out a zero applies to single fields without presence. An element of a repeated field
  // is kept even when it is 0, otherwise the later positions would shift. 14 in hex is the 20
  // checked below.
  ASSERT_TRUE(Decode("32 02 00 14", odd));
  ASSERT_EQ(odd.sources_size(), 2);
  EXPECT_EQ(static_cast<int>(odd.sources(1)), 20);
  EXPECT_EQ(ToHex(Encode(odd)), "32 02 00 14");
}

TEST(LexiconWire, AbsentSubcollectionsDifferFromPresentEmpty) {
  DictionarySourceToggles absent;
  DictionarySourceToggles empty;
  ASSERT_TRUE(Decode("08 01", absent));
  // 6A 00 after the kautian switch is the only difference between the two inputs, so a reader that
  // looks just at the switches inside the sub-message could not tell them apart.
  ASSERT_TRUE(Decode("08 01 6A 00", empty));
  EXPECT_FALSE(absent.has_kautian_subcollections());
  EXPECT_TRUE(empty.has_kautian_subcollections());
}

TEST(NextWordWire, CellScriptIsOpen) {
  engine::EnginePrediction p;
  // 30 07 is field 6 as a varint. The number is stored as it came, so re-encoding yields the same
  // two bytes.
  ASSERT_TRUE(Decode("30 07", p));
  EXPECT_EQ(static_cast<int>(p.cell_script()), 7);
  EXPECT_EQ(ToHex(Encode(p)), "30 07");
}

TEST(NextWordWire, DecisionInputPresenceIsKept) {
  // The engine refuses a decision without input, so absent and present-at-0 must differ.
  engine::WordSelected without;
  engine::WordSelected with_zero;
  ASSERT_TRUE(Decode("0A 01 61", without));
  // 2A 00 is the input at number 5 with length 0. Reading its time gives 0 in both messages, so
  // has_input is the only way to tell them apart.
  ASSERT_TRUE(Decode("0A 01 61 2A 00", with_zero));
  EXPECT_FALSE(without.has_input());
  EXPECT_TRUE(with_zero.has_input());
}

}  // namespace
}  // namespace palvo::protos::testing
