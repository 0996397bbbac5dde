// Wire examples of the shell protocol.
#include <gtest/gtest.h>

#include "desktop_shell.pb.h"
#include "wire_fixture.h"

namespace palvo::protos::testing {
namespace {

namespace ds = ::palvo::desktop_shell;

// Sets key code 0 explicitly. The field tracks presence, so it goes out as 08 00. Both the bare
// key event and the key request below use this, and their expected bytes must change together.
void FillKeyA(ds::KeyEvent& e) {
  e.set_key_code(0);
  e.set_characters("a");
  e.set_characters_ignoring_modifiers("a");
}

// Pins the outer request and response. A member's tag is its number times 8 plus 2, and from
// number 16 on it takes two bytes: 24 * 8 + 2 = 194, sent as C2 01. A request with no member
// encodes to nothing at all.
const Golden kDesktopEnvelopeGoldens[] = {
    {"no member and no settings", Build<ds::DesktopRequest>([](auto&) {}), ""},
    {"version request", Build<ds::DesktopRequest>([](auto& r) { r.mutable_version(); }), "0A 00"},
    {"version request with empty settings", Build<ds::DesktopRequest>([](auto& r) {
       r.mutable_version();
       // Empty settings are still present, as 52 00, and so differ from a request that sends none.
       r.mutable_settings();
     }),
     "0A 00 52 00"},
    {"settings come before member 14", Build<ds::DesktopRequest>([](auto& r) {
       // The setters run in the opposite order to the expected bytes. The serializer goes by field
       // number, so settings, field 10, precede press, field 14.
       r.mutable_press();
       r.mutable_settings();
     }),
     "52 00 72 00"},
    {"member 24 takes a two-byte tag", Build<ds::DesktopRequest>([](auto& r) { r.mutable_note_recent_symbol(); }),
     "C2 01 00"},
    {"refusal", Build<ds::DesktopResponse>([](auto& r) { r.set_error(palvo::engine::FAIL_INVARIANT); }),
     "08 04"},
    {"OK without reply", Build<ds::DesktopResponse>([](auto&) {}), ""},
    {"version reply", Build<ds::DesktopResponse>([](auto& r) { r.mutable_version()->set_version("3.9.0"); }),
     "12 07 0A 05 33 2E 39 2E 30"},
};

// A setting's value is a oneof, so false and empty text are written as 08 00 and 12 00, while no
// value gives no bytes. A reader must look at which member is set before it reads a default as a
// choice.
const Golden kConfigurationGoldens[] = {
    {"configure with nothing set", Build<ds::ConfigureRequest>([](auto&) {}), ""},
    {"data directory present but empty", Build<ds::ConfigureRequest>([](auto& c) { c.set_data_directory(""); }),
     "0A 00"},
    {"dictionary stamp 1", Build<ds::ConfigureRequest>([](auto& c) { c.set_dictionary_stamp(1); }), "18 01"},
    {"boolean false is written", Build<ds::SettingValue>([](auto& v) { v.set_boolean(false); }), "08 00"},
    {"empty text is written", Build<ds::SettingValue>([](auto& v) { v.set_text(""); }), "12 00"},
    {"no value", Build<ds::SettingValue>([](auto&) {}), ""},
    {"inputMode poj", Build<ds::SettingEntry>([](auto& e) {
       // The name takes nine bytes. The value is a message of its own: 12 05 wraps 12 03 and the
       // three letters of "poj".
       e.set_name("inputMode");
       e.mutable_value()->set_text("poj");
     }),
     "0A 09 69 6E 70 75 74 4D 6F 64 65 12 05 12 03 70 6F 6A"},
    {"autoSpaceEnabled descriptor", Build<ds::SettingDescriptor>([](auto& d) {
       d.set_name("autoSpaceEnabled");
       d.set_kind(ds::SETTING_KIND_BOOLEAN);
       // The default of false survives as 1A 02 08 00, so a descriptor can state it explicitly.
       d.mutable_default_value()->set_boolean(false);
     }),
     "0A 10 61 75 74 6F 53 70 61 63 65 45 6E 61 62 6C 65 64 10 01 1A 02 08 00"},
    {"prepare reply without lexicon", Build<ds::PrepareReply>([](auto&) {}), ""},
    {"prepare reply with zero counts", Build<ds::PrepareReply>([](auto& p) { p.mutable_lexicon(); }), "0A 00"},
};

// Tokens and flags are varints, seven bits to a byte with the lowest first: 300 is 44 + 2 * 128,
// sent as AC 02, and 0x20000 is 8 * 16384, sent as 80 80 08. Token 0 is not written and cannot be
// told from a missing one.
const Golden kSessionGoldens[] = {
    {"activate token 1", Build<ds::ActivateRequest>([](auto& a) { a.set_token(1); }), "08 01"},
    {"activate token 300", Build<ds::ActivateRequest>([](auto& a) { a.set_token(300); }), "08 AC 02"},
    {"activate token 0", Build<ds::ActivateRequest>([](auto&) {}), ""},
    {"key a with key code 0", Build<ds::KeyEvent>(FillKeyA), "08 00 12 01 61 1A 01 61"},
    {"key a without key code", Build<ds::KeyEvent>([](auto& e) {
       // The same key as FillKeyA makes, but with the code left out, so the bytes begin at field
       // 2.
       e.set_characters("a");
       e.set_characters_ignoring_modifiers("a");
     }),
     "12 01 61 1A 01 61"},
    {"characters ignoring modifiers present and empty", Build<ds::KeyEvent>([](auto& e) {
       // Present and empty differs from absent here too, which is why the field appears as 1A 00.
       e.set_characters_ignoring_modifiers("");
     }),
     "1A 00"},
    {"shift", Build<ds::KeyEvent>([](auto& e) { e.set_modifier_flags(0x20000); }), "20 80 80 08"},
    {"command", Build<ds::KeyEvent>([](auto& e) { e.set_modifier_flags(0x100000); }), "20 80 80 40"},
    {"up arrow", Build<ds::KeyEvent>([](auto& e) { e.set_special_key(0xF700); }), "28 80 EE 03"},
    {"list on screen, candidate 0 highlighted under slot 0", Build<ds::PanelState>([](auto& p) {
       p.set_is_list_on_screen(true);
       // Index 0 is written as 10 00 because the field tracks presence. The map entry on the next
       // line also writes both its key and its value, though each is 0. One entry keeps the bytes
       // fixed, since protobuf promises no order among map entries.
       p.set_selected_index(0);
       (*p.mutable_slot_indices())[0] = 0;
     }),
     "08 01 10 00 1A 04 08 00 10 00"},
    {"key request with a default panel", Build<ds::KeyRequest>([](auto& k) {
       k.set_token(1);
       // The event's eight bytes are those of the key code 0 row above, wrapped in 12 08. The
       // default panel follows as 1A 00.
       FillKeyA(*k.mutable_event());
       k.mutable_panel();
     }),
     "08 01 12 08 08 00 12 01 61 1A 01 61 1A 00"},
    {"recovery cancel", Build<ds::CancelRequest>([](auto& c) {
       c.set_token(7);
       // The panel is sent with every field at its default, so it adds 12 00 and nothing more.
       c.mutable_panel();
     }),
     "08 07 12 00"},
    {"represent with refetch", Build<ds::RepresentRequest>([](auto& r) {
       r.set_token(2);
       r.set_refetch(true);
       r.mutable_panel()->set_is_list_on_screen(true);
     }),
     "08 02 10 01 1A 02 08 01"},
    {"insert a full-width comma that may swap", Build<ds::InsertSymbolRequest>([](auto& i) {
       i.set_token(1);
       // The symbol is one character but three UTF-8 bytes, hence the length 03.
       i.set_symbol("\xEF\xBC\x8C");
       i.mutable_panel()->set_swap_available(true);
     }),
     "08 01 12 03 EF BC 8C 1A 02 20 01"},
};

// In a response the session reply is member 6, tag 32. An empty one still gives 32 00, so a reply
// with nothing to report is distinct from a response without a reply.
const Golden kReplyGoldens[] = {
    {"ignored", Build<ds::SessionReply>([](auto& s) { s.set_ignored(true); }), "08 01"},
    {"ignored inside a response", Build<ds::DesktopResponse>([](auto& r) { r.mutable_session()->set_ignored(true); }),
     "32 02 08 01"},
    {"default session reply inside a response", Build<ds::DesktopResponse>([](auto& r) { r.mutable_session(); }),
     "32 00"},
    {"handled, clear marked text, composing", Build<ds::SessionReply>([](auto& s) {
       s.set_handled(true);
       // The effect is a list item, 1A 02, whose only content is the empty member 2, 12 00. Its
       // position in the message follows the field number, between handled and is_composing.
       s.add_effects()->mutable_clear_marked_text();
       s.set_is_composing(true);
     }),
     "10 01 1A 02 12 00 20 01"},
    {"arm swap", Build<ds::Effect>([](auto& e) { e.mutable_arm_swap(); }), "2A 00"},
    {"candidates closed", Build<ds::Effect>([](auto& e) { e.mutable_candidates_closed(); }), "3A 00"},
    {"marked text with the caret at its end", Build<ds::SetMarkedText>([](auto& m) {
       // The text is four bytes in UTF-8 but three UTF-16 units, because â takes two bytes and one
       // unit. The end of the text is therefore caret 3, not 4.
       m.set_text("t\xC3\xA2i");
       m.set_caret_utf16(3);
     }),
     "0A 04 74 C3 A2 69 10 03"},
    {"marked text with the caret at 0", Build<ds::SetMarkedText>([](auto& m) { m.set_text("t\xC3\xA2i"); }),
     "0A 04 74 C3 A2 69"},
    {"cell with a present empty annotation", Build<ds::CandidateCell>([](auto& c) {
       c.set_text("x");
       // A set but empty annotation adds 12 00; the next row, which never sets it, stops after the
       // text.
       c.set_annotation("");
     }),
     "0A 01 78 12 00"},
    {"cell without annotation", Build<ds::CandidateCell>([](auto& c) { c.set_text("x"); }), "0A 01 78"},
    {"candidates changed effect", Build<ds::Effect>([](auto& e) {
       // The nine bytes are one cell, 0A 03 0A 01 78, followed by two bytes for the flag and two
       // for the anchor.
       auto* c = e.mutable_candidates_changed();
       c->add_cells()->set_text("x");
       c->set_leads_with_literal_roman(true);
       c->set_anchor_end_utf16(2);
     }),
     "32 09 0A 03 0A 01 78 10 01 18 02"},
    {"navigate page down", Build<ds::Effect>([](auto& e) {
       e.mutable_navigate()->set_direction(ds::CANDIDATE_NAVIGATION_PAGE_DOWN);
     }),
     "42 02 08 06"},
    {"navigate without direction", Build<ds::Effect>([](auto& e) { e.mutable_navigate(); }), "42 00"},
    {"flash row 0 cap 3", Build<ds::Effect>([](auto& e) { e.mutable_tps_keyboard_key_typed()->set_cap(3); }),
     "4A 02 10 03"},
};

const Golden kShortcutGoldens[] = {
    {"recorded shift-tab", Build<ds::PressReply>([](auto& p) {
       // The raw form is six ASCII characters. The display form is two arrows of three bytes each,
       // so both strings have length 06 and the whole recorded member takes 16 bytes, 0A 10.
       p.mutable_recorded()->set_raw("s|0009");
       p.mutable_recorded()->set_display("\xE2\x87\xA7\xE2\x87\xA5");
     }),
     "0A 10 0A 06 73 7C 30 30 30 39 12 06 E2 87 A7 E2 87 A5"},
    {"blank", Build<ds::PressReply>([](auto& p) { p.set_action(ds::RECORDER_ACTION_BLANK); }), "18 02"},
    {"refused as typing romanization", Build<ds::PressReply>([](auto& p) {
       p.set_refused(ds::CHORD_REJECTION_TYPES_ROMANIZATION);
     }),
     "10 01"},
    {"refused member holding 0 is still written", Build<ds::PressReply>([](auto& p) {
       // This field tracks presence, so a refusal with the unspecified reason is still a refusal,
       // sent as 10 00. Testing the number alone would miss it.
       p.set_refused(ds::CHORD_REJECTION_UNSPECIFIED);
     }),
     "10 00"},
    {"chord request a with shift", Build<ds::ChordRequest>([](auto& c) {
       c.set_key("a");
       c.set_modifier_flags(0x20000);
     }),
     "0A 01 61 10 80 80 08"},
    {"chord request with an empty key", Build<ds::ChordRequest>([](auto& c) { c.set_key(""); }), "0A 00"},
};

// Besides the modes this pins keyboard layout fields. Indent is a fixed four-byte float, lowest
// byte first: 0.5 has the bits 3F000000 and goes out as 00 00 00 3F after tag 0D. An indent of +0
// is left out, while a chosen empty pick is written.
const Golden kModeGoldens[] = {
    {"toggle tps from tl", Build<ds::SwitchInputModeRequest>([](auto& s) {
       s.set_input_mode("tl");
       s.set_toggle_tps(true);
     }),
     "0A 02 74 6C 28 01"},
    {"switched to tps, last tl", Build<ds::SwitchInputModeReply>([](auto& s) {
       s.set_input_mode("tps");
       s.set_last_romanization_mode("tl");
     }),
     "0A 03 74 70 73 12 02 74 6C"},
    {"empty pick is still written", Build<ds::SwitchInputModeRequest>([](auto& s) { s.set_pick(""); }), "1A 00"},
    {"toggle romanization false", Build<ds::SwitchInputModeRequest>([](auto& s) {
       // False is written here, as 20 00, so a reader has to check the value as well as the
       // presence of the toggle.
       s.set_toggle_romanization(false);
     }),
     "20 00"},
    {"indent 0.5", Build<ds::TpsKeyboardRow>([](auto& r) { r.set_indent(0.5f); }), "0D 00 00 00 3F"},
    {"indent +0 is not written", Build<ds::TpsKeyboardRow>([](auto& r) { r.set_indent(0.0f); }), ""},
    {"shift glyph present and empty", Build<ds::TpsKeyCap>([](auto& c) { c.set_shift_glyph(""); }), "1A 00"},
    {"may swap", Build<ds::PassThroughSwapReply>([](auto& p) { p.set_may_swap(true); }), "08 01"},
    {"may not swap", Build<ds::PassThroughSwapReply>([](auto&) {}), ""},
};

// Slot 0 is written as 18 00, so picking the first slot is not lost as a default. For a search
// hit, hanji set to an empty string gives 1A 00, whereas the row without it carries only the key.
const Golden kPickerGoldens[] = {
    {"pick slot 0", Build<ds::SymbolPickerReply>([](auto& s) { s.set_pick_slot(0); }), "18 00"},
    {"close", Build<ds::SymbolPickerReply>([](auto& s) { s.set_action(ds::SYMBOL_PICKER_ACTION_CLOSE); }), "08 01"},
    {"next candidate", Build<ds::SymbolPickerReply>([](auto& s) {
       s.set_navigate(ds::CANDIDATE_NAVIGATION_NEXT_CANDIDATE);
     }),
     "10 07"},
    {"hit with present empty hanji", Build<ds::DictionarySearchHit>([](auto& h) { h.set_hanji(""); }), "1A 00"},
    {"hit without hanji", Build<ds::DictionarySearchHit>([](auto& h) { h.set_key("system:1"); }),
     "0A 08 73 79 73 74 65 6D 3A 31"},
};

// The goldens are split by area, one test for each table. A row added to an existing table is
// picked up by its loop; a new table needs a test of its own.
TEST(DesktopShellWire, EnvelopeGoldenBytes) {
  for (const auto& golden : kDesktopEnvelopeGoldens) ExpectGolden(golden);
}
TEST(DesktopShellWire, ConfigurationGoldenBytes) {
  for (const auto& golden : kConfigurationGoldens) ExpectGolden(golden);
}
TEST(DesktopShellWire, SessionRequestGoldenBytes) {
  for (const auto& golden : kSessionGoldens) ExpectGolden(golden);
}
TEST(DesktopShellWire, SessionReplyGoldenBytes) {
  for (const auto& golden : kReplyGoldens) ExpectGolden(golden);
}
TEST(DesktopShellWire, ShortcutGoldenBytes) {
  for (const auto& golden : kShortcutGoldens) ExpectGolden(golden);
}
TEST(DesktopShellWire, InputModeAndKeyboardGoldenBytes) {
  for (const auto& golden : kModeGoldens) ExpectGolden(golden);
}
TEST(DesktopShellWire, SymbolPickerAndSearchGoldenBytes) {
  for (const auto& golden : kPickerGoldens) ExpectGolden(golden);
}

// An error number that has no name here is kept and written back, so code that reads it cannot
// assume a listed value.
TEST(DesktopShellWire, ResponseErrorIsOpen) {
  ds::DesktopResponse r;
  ASSERT_TRUE(Decode("08 07", r));
  EXPECT_EQ(static_cast<int>(r.error()), 7);
  EXPECT_EQ(ToHex(Encode(r)), "08 07");
}

// 1A 00 is field 3 with zero length. It parses but selects no request and does not count as
// settings. Assigning the number to a member would make this test fail.
TEST(DesktopShellWire, ReservedFieldThreeIsNoMember) {
  ds::DesktopRequest r;
  ASSERT_TRUE(Decode("1A 00", r));
  EXPECT_EQ(r.request_case(), ds::DesktopRequest::REQUEST_NOT_SET);
  EXPECT_FALSE(r.has_settings());
}

TEST(DesktopShellWire, LaterOneofMemberWinsAndSameMemberMerges) {
  ds::DesktopRequest r;
  ASSERT_TRUE(Decode("32 02 08 01 42 02 08 07", r));  // key (token 1), then cancel (token 7)
  EXPECT_EQ(r.request_case(), ds::DesktopRequest::kCancel);
  // Only the cancel's token is left; the key message that held token 1 was dropped when the member
  // changed.
  EXPECT_EQ(r.cancel().token(), 7u);

  // Unlike the switch to another member above, a repeated key keeps what the first copy held.
  ASSERT_TRUE(Decode("32 02 08 01 32 02 1A 00", r));  // key twice: token from one, panel from the other
  EXPECT_EQ(r.key().token(), 1u);
  EXPECT_TRUE(r.key().has_panel());

  ds::SettingValue v;
  // A boolean true comes first, then the text "tl". The two share one oneof, so only the text
  // remains.
  ASSERT_TRUE(Decode("08 01 12 02 74 6C", v));
  EXPECT_EQ(v.value_case(), ds::SettingValue::kText);
  EXPECT_EQ(v.text(), "tl");

  ds::SymbolPickerReply s;
  // Action 2 is followed by navigate 3, and the later intent wins even though both are plain
  // numbers and not messages.
  ASSERT_TRUE(Decode("08 02 10 03", s));
  EXPECT_EQ(s.intent_case(), ds::SymbolPickerReply::kNavigate);
  EXPECT_EQ(s.navigate(), ds::CANDIDATE_NAVIGATION_UP);
}

// The two inputs differ only in the leading 08 00. key_code() is 0 for both, so has_key_code() is
// the only way to tell them apart.
TEST(DesktopShellWire, KeyCodeZeroIsPresent) {
  ds::KeyEvent with_zero;
  ds::KeyEvent without;
  ASSERT_TRUE(Decode("08 00 12 01 61 1A 01 61", with_zero));
  ASSERT_TRUE(Decode("12 01 61 1A 01 61", without));
  EXPECT_TRUE(with_zero.has_key_code());
  EXPECT_FALSE(without.has_key_code());
}

TEST(DesktopShellWire, NegativeZeroIndentIsWritten) {
  // Implicit presence of a float is decided on its bits, so -0 goes on the wire.
  ds::TpsKeyboardRow r;
  // -0.0f == 0.0f is true, so a test by value would drop it as the +0 row does. Only the sign bit
  // differs, and it shows as 80 in the last byte.
  r.set_indent(-0.0f);
  EXPECT_EQ(ToHex(Encode(r)), "0D 00 00 00 80");
}

// An unlisted action still selects the action member. A reader that switches on intent_case()
// reaches its action branch with the number 9 and needs a fallback there.
TEST(DesktopShellWire, PickerIntentsAreOpen) {
  ds::SymbolPickerReply s;
  ASSERT_TRUE(Decode("08 09", s));
  EXPECT_EQ(s.intent_case(), ds::SymbolPickerReply::kAction);
  EXPECT_EQ(static_cast<int>(s.action()), 9);
  EXPECT_EQ(ToHex(Encode(s)), "08 09");
}

}  // namespace
}  // namespace palvo::protos::testing
