// Rules that span the schema files: answers pair with requests by member number, and retired
// numbers and names stay reserved.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_shell.pb.h"
#include "envelope.pb.h"
#include "wire_fixture.h"

namespace palvo::protos::testing {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::OneofDescriptor;

// Returns the message's first oneof after checking that it is the only one. The count includes the
// hidden oneof that protobuf creates for each proto3 optional field, so adding such a field to a
// checked message also fails here. The check is an EXPECT, so with several oneofs the comparison
// goes on with the first.
const OneofDescriptor* OnlyOneof(const Descriptor* d) {
  EXPECT_EQ(d->oneof_decl_count(), 1) << d->full_name();
  return d->oneof_decl(0);
}

// Each request member's answer is the member with the same number, and nothing else is answered.
void ExpectPairedByNumber(const Descriptor* request, const Descriptor* response, bool same_names) {
  const OneofDescriptor* asks = OnlyOneof(request);
  const OneofDescriptor* answers = OnlyOneof(response);
  // Field numbers are unique within a message, so equal counts together with a match for each
  // request member make the pairing one to one. An answer member that no request asks for is
  // caught by this count.
  ASSERT_EQ(asks->field_count(), answers->field_count()) << request->full_name();
  for (int i = 0; i < asks->field_count(); ++i) {
    const auto* ask = asks->field(i);
    // The search covers the whole response, not just its oneof, so a plain field with the same
    // number would be found too. The containing_oneof check below rules that out.
    const auto* answer = response->FindFieldByNumber(ask->number());
    // This must be an ASSERT, as the lines after it dereference the pointer. It leaves only this
    // helper, and the caller goes on to its next pair.
    ASSERT_NE(answer, nullptr) << ask->full_name();
    EXPECT_EQ(answer->containing_oneof(), answers) << ask->full_name();
    // Names are compared only where both sides use the same ones. Elsewhere the answer is named
    // differently, for example install and install_result, and the number alone ties them
    // together.
    if (same_names) {
      EXPECT_EQ(answer->name(), ask->name());
    }
  }
}

TEST(SchemaRules, EngineAnswersShareTheRequestMemberNumber) {
  ExpectPairedByNumber(engine::Request::descriptor(), engine::Response::descriptor(), true);
  // For example export_custom_csv and custom_csv_exported are both member 8, so the pair passes by
  // number though the names differ.
  ExpectPairedByNumber(engine::UserDataRequest::descriptor(), engine::UserDataResponse::descriptor(), false);
  ExpectPairedByNumber(engine::LexiconRequest::descriptor(), engine::LexiconResponse::descriptor(), false);
}

TEST(SchemaRules, EnvelopeAnswerTravelsUnderItsRequestsTag) {
  // A user-data answer is member 15 exactly as the request was: 7A on both sides.
  engine::Response r;
  // The outer tag is 15 * 8 + 2 = 0x7A, and the two bytes inside are the opened member, number 1
  // with length 0.
  r.mutable_user_data()->mutable_opened();
  EXPECT_EQ(ToHex(Encode(r)), "7A 02 0A 00");
}

// One message with the full list of its reserved numbers and names. The lists must be complete,
// because the test compares their sizes with the schema as well as looking up each entry. The
// descriptor belongs to protobuf's generated pool and is not freed here.
struct Reserved {
  const Descriptor* message;
  std::vector<int> numbers;
  std::vector<std::string> names;
};

TEST(SchemaRules, RetiredNumbersAndNamesStayReserved) {
  // Retiring a field means reserving its number and name in the schema and adding both to the
  // message's row. Only messages with a row are checked. An empty name list is a claim too: that
  // message must reserve no names.
  const Reserved kReserved[] = {
      {engine::Request::descriptor(), {2}, {"type"}},
      {engine::Response::descriptor(), {3}, {"generation"}},
      {engine::AppConfig::descriptor(), {1, 6, 7, 10},
       {"tone_mode", "is_association_recording_enabled", "platform_id", "hyphenless_roman"}},
      {engine::HanjiConversion::descriptor(), {1}, {"toggles"}},
      {engine::ComposingRequest::descriptor(), {13, 15, 17, 20, 21, 30, 33},
       {"set_selected_candidate_index", "query_state", "commit_derived", "enter_continuous", "reset_continuous",
        "select_candidate", "replace_last"}},
      {engine::FetchAtPos::descriptor(), {1, 2, 4, 5, 7, 8, 9},
       {"position", "frequency_entries", "custom_entries", "learned_entries", "enabled_sources_bitmask",
        "custom_dictionary_disabled", "toggles"}},
      {engine::CommitContinuous::descriptor(), {1}, {"display_text"}},
      {engine::ComposingResponse::descriptor(), {3}, {"selected_candidate_index"}},
      {engine::CandidateMessage::descriptor(), {1, 5, 6, 7}, {"consumed_span_start", "score", "form", "script_kind"}},
      {engine::Effect::descriptor(), {4, 11}, {"phrase_learned", "delete_backward_from_document"}},
      {engine::CaseRequest::descriptor(), {10, 11, 12, 21, 22},
       {"capitalize_candidate", "transform_candidate_case", "uppercase_tone_char", "full_uppercase_tone_string",
        "lowercase_tone_char"}},
      {engine::LexiconRequest::descriptor(), {10, 12, 13, 14, 15, 16, 17, 18},
       {"process_candidates", "search", "classify_input", "assoc_lookup", "search_with_sources", "search_by_hanji",
        "is_hanji", "dictionary_filters"}},
      {engine::LexiconResponse::descriptor(), {10, 12, 13, 14, 15, 16, 17, 18},
       {"process_candidates_result", "search_result", "classify_input_result", "assoc_lookup_result",
        "search_with_sources_result", "search_by_hanji_result", "is_hanji_result", "dictionary_filters_result"}},
      {engine::NextWordRequest::descriptor(), {21, 30}, {"boost_candidates", "query_state"}},
      {engine::PredictNext::descriptor(), {2}, {"user_rows"}},
      {engine::NextWordResponse::descriptor(), {3, 4}, {"boost", "state_snapshot"}},
      {engine::DecideResult::descriptor(), {4}, {"last_selected_word"}},
      {engine::NextWordEffect::descriptor(), {3, 4}, {"record_association", "record_compound_associations"}},
      {engine::PhoneticsRequest::descriptor(), {10, 11, 12, 14, 15, 16, 19, 20, 21, 22, 23, 30, 32, 34, 35},
       {"normalize_tone", "normalize_to_tl", "restore_tone", "contains_tps", "poj_to_tl", "normalize_input",
        "derive_notone", "derive_abbrev", "derive_custom_search_keys", "derive_custom_query_key", "strip_tone",
        "nfd_preprocess_for_lookup", "tl_numeric_to_tps", "is_tps_tone_mark", "tps_input_adjust"}},
      {engine::PhoneticsResponse::descriptor(), {11, 12, 15, 16},
       {"optional_string_result", "custom_search_keys_result", "strip_tone_result", "tps_adjust_result"}},
      {engine::UserDataRequest::descriptor(), {11}, {"search_custom_entries"}},
      {engine::UserDataResponse::descriptor(), {11}, {"custom_entry_matches"}},
      {engine::OpenUserData::descriptor(), {1, 3, 4},
       {"frequency_path", "custom_dictionary_path", "learned_phrases_path"}},
      {engine::UserDataOpened::descriptor(), {1, 2, 3, 4},
       {"frequency_ready", "association_ready", "custom_dictionary_ready", "learned_phrases_ready"}},
      {engine::UserDataReset::descriptor(), {1, 2, 3, 4},
       {"frequency_removed", "association_removed", "custom_dictionary_removed", "learned_phrases_removed"}},
      {engine::RecordUsage::descriptor(), {3, 4}, {"hanji", "frequency_recording_disabled"}},
      {engine::CustomDictionaryEntry::descriptor(), {4, 5}, {"created_at", "updated_at"}},
      {engine::LearningRecord::descriptor(), {5, 6}, {"previous_text", "previous_tl"}},
      {desktop_shell::DesktopRequest::descriptor(), {3}, {}},
      {desktop_shell::DesktopResponse::descriptor(), {4}, {}},
      {desktop_shell::ComposingShortcutsReply::descriptor(), {3, 6, 7},
       {"shifted_slot_keys", "width_flip_chords", "cancel_key"}},
      {desktop_shell::ComposingShortcut::descriptor(), {2, 5, 6}, {"settings_key", "chord", "default_chord"}},
  };
  for (const auto& r : kReserved) {
    // Puts the message name on each failure in this pass of the loop, since the checks themselves
    // print only a number or a name.
    SCOPED_TRACE(r.message->full_name());
    for (int n : r.numbers) {
      // The two checks cover different mistakes: deleting the reserved statement fails the first,
      // and giving the number to a new field fails the second. Old bytes with that number would
      // otherwise be read as the new field.
      EXPECT_TRUE(r.message->IsReservedNumber(n)) << n;
      EXPECT_EQ(r.message->FindFieldByNumber(n), nullptr) << n;
    }
    for (const auto& name : r.names) {
      // Names are reserved apart from numbers in the schema, so each needs its own check. A reused
      // name would matter to text and JSON forms, which identify fields by name.
      EXPECT_TRUE(r.message->IsReservedName(name)) << name;
      EXPECT_EQ(r.message->FindFieldByName(name), nullptr) << name;
    }
    int reserved_numbers = 0;
    for (int i = 0; i < r.message->reserved_range_count(); ++i) {
      // The end of a message's reserved range is exclusive, so end minus start is the count. For
      // numbers 6 and 7 written as one range, start is 6 and end is 8, which adds 2, the same as
      // two separate ranges would.
      reserved_numbers += r.message->reserved_range(i)->end - r.message->reserved_range(i)->start;
    }
    // The loop above showed that each listed number is reserved. An equal total then means that
    // the schema reserves no others, so a number newly reserved there fails here until it is added
    // to the row.
    EXPECT_EQ(reserved_numbers, static_cast<int>(r.numbers.size()));
    EXPECT_EQ(r.message->reserved_name_count(), static_cast<int>(r.names.size()));
  }
}

}  // namespace
}  // namespace palvo::protos::testing
