// The key, shortcut and symbol queries through the byte entry, as the shell sends them.
#include "desktop/ffi/queries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/tests/log_capture.h"
#include "engine/ffi/palvo_core.h"

namespace palvo_macos_ffi {
namespace {

namespace shell = palvo::desktop_shell;
using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using shell::DesktopRequest;
using shell::DesktopResponse;
using Texts = std::vector<std::string>;

// Holds one reply in two forms: the raw bytes, for tests that pin the exact wire encoding, and the
// parsed message, for tests that only read fields. The logs are those recorded while the request
// was served.
struct QueryAnswer {
  std::string bytes;
  DesktopResponse response;
  std::vector<Record> logs;
};

// Serializes the request, sends it through the C entry and copies the reply out before its buffer
// is freed. The capture is created before the call, since a warning logged earlier than the
// capture would be missed.
QueryAnswer ask(const DesktopRequest& request) {
  Capture logs;
  const std::string bytes = request.SerializeAsString();
  const PalvoByteVector out = desktop_request_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  QueryAnswer a;
  // The length is given explicitly because a reply may contain zero bytes, as the pick of slot 0
  // does below.
  a.bytes.assign(reinterpret_cast<const char*>(out.ptr), out.len);
  std::free(out.ptr);  // what the bridge's release does
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns an answer.
  EXPECT_TRUE(a.response.ParseFromString(a.bytes));
  a.logs = logs.records();
  return a;
}

// Refused: FAIL_INVARIANT alone, and the warning naming the refusal.
void expect_refused(const DesktopRequest& request, const std::string& refusal) {
  // The two bytes are field 1 as a varint (tag 0x08) with the value 4. Comparing the whole reply
  // and the whole log list also fails on an extra field or a second log record.
  const QueryAnswer a = ask(request);
  EXPECT_EQ(a.bytes, "\x08\x04") << refusal;
  EXPECT_EQ(a.logs, (std::vector<Record>{{Level::Warn, "palvo_macos_ffi", "desktop request refused: " + refusal}}));
}

// Appends an entry without looking for the name first, and creates the snapshot on the first call.
// Unknown names can be sent this way, which the refusal cases rely on.
void add_setting(DesktopRequest& r, const std::string& name, const std::string& text) {
  auto* entry = r.mutable_settings()->add_entries();
  entry->set_name(name);
  entry->mutable_value()->set_text(text);
}

// Single bits of the modifier word, at positions 17, 18 and 20, so they can be combined with a
// bitwise or.
constexpr std::uint64_t kShift = 0x20000, kControl = 0x40000, kCommand = 0x100000;

// A key event as a table row, filled by position: code, characters, characters ignoring modifiers,
// flags, special key. The order of the members therefore matters to each row below.
struct Key {
  std::optional<std::uint32_t> code;
  std::optional<std::string> characters;
  std::optional<std::string> ignoring;
  std::uint64_t flags = 0;
  std::optional<std::uint32_t> special = std::nullopt;

  // An optional without a value leaves its field unset, so a row can tell absent text from empty
  // text. The flags are written in every case.
  shell::KeyEvent event() const {
    shell::KeyEvent e;
    if (code) e.set_key_code(*code);
    if (characters) e.set_characters(*characters);
    if (ignoring) e.set_characters_ignoring_modifiers(*ignoring);
    e.set_modifier_flags(flags);
    if (special) e.set_special_key(*special);
    return e;
  }
};

// "recorded <raw> <display>", "refused <n>" or "action <n>".
std::string outcome(const shell::PressReply& reply) {
  // The outcome is a oneof, so at most one of the three is present. An unset one falls through to
  // "none", which no row expects, so an empty reply fails the test.
  switch (reply.outcome_case()) {
    case shell::PressReply::kRecorded: return "recorded " + reply.recorded().raw() + " " + reply.recorded().display();
    case shell::PressReply::kRefused: return "refused " + std::to_string(reply.refused());
    case shell::PressReply::kAction: return "action " + std::to_string(reply.action());
    case shell::PressReply::OUTCOME_NOT_SET: break;
  }
  return "none";
}

TEST(ShellQueries, Press) {
  struct Case {
    Key key;
    std::string outcome;
  };
  // A raw chord is the modifier letters, a bar and the key's code point in hexadecimal: control
  // with "a" (0x61) gives c|61 and space gives |20. Some keys are folded together first: back-tab
  // 0x19 becomes tab, 9, and keypad Enter 0x03 becomes return, D. The numbers after "refused" and
  // "action" are the enum values on the wire, so renumbering them breaks these rows.
  const Case cases[] = {
      {{53, "\x1B", "\x1B"}, "action 1"},                     // Escape: stop recording
      {{53, std::nullopt, std::nullopt}, "action 1"},         // the Escape key whatever its text
      {{53, "\x1B", "\x1B", kControl}, "refused 2"},          // with a modifier it is a reserved chord
      {{0, "\x1B", "\x1B"}, "refused 2"},                     // an escape character not from the Escape key
      {{51, "\x7F", "\x7F"}, "action 2"},                     // delete: clear the field
      {{51, "\x08", "\x08"}, "action 2"},
      {{117, "\uF728", "\uF728", 0, 0xF728}, "action 2"},     // forward delete
      {{117, "\uF728", "\uF728", kControl, 0xF728}, "recorded c|F728 ⌃\uF728"},
      {{18, "!", "!", kShift}, "refused 1"},                  // shift with 1 types romanization
      {{41, ":", ":", kShift}, "refused 1"},                  // shift with the semicolon key
      {{18, "1", "1", kControl}, "recorded c|31 ⌃1"},
      {{48, "\x19", "\x19", kShift}, "recorded s|9 ⇧⇥"},
      {{36, "\r", "\r"}, "recorded |D ↩"},
      {{76, "\x03", "\x03"}, "recorded |D ↩"},               // keypad Enter
      {{49, " ", " "}, "recorded |20 Space"},
      {{0, "a", "a"}, "refused 1"},
      {{0, "A", "A", kShift}, "refused 1"},
      {{0, "\x01", "a", kControl}, "recorded c|61 ⌃A"},       // the text ignoring modifiers is the key
      {{30, "]", "]"}, "recorded |5D ]"},
      {{115, "\uF729", "\uF729", 0, 0xF729}, "refused 2"},    // Home needs a modifier
      {{115, "\uF729", "\uF729", kShift, 0xF729}, "recorded s|F729 ⇧\uF729"},
      {{126, "\uF700", "\uF700", kCommand, 0xF700}, "refused 2"},
      {{0, std::nullopt, std::nullopt}, "refused 3"},
      {{0, "", ""}, "refused 3"},
  };
  for (const Case& c : cases) {
    DesktopRequest r;
    *r.mutable_press()->mutable_event() = c.key.event();
    const QueryAnswer a = ask(r);
    // A key that may not be recorded is still a served request: the error stays OK and the reason
    // travels in the press reply.
    EXPECT_EQ(a.response.error(), palvo::engine::OK);
    EXPECT_EQ(outcome(a.response.press()), c.outcome) << c.key.event().ShortDebugString();
  }

  // Exact replies: the chord is written without leading zeros.
  DesktopRequest r;
  *r.mutable_press()->mutable_event() = Key{48, "\x19", "\x19", kShift}.event();
  // Field 7 with 15 bytes holds field 1, the recorded chord, with 13. That is the raw text in 3
  // bytes (2 of header) and the display text in 6 (2 of header), since each of the two arrows
  // takes three bytes in UTF-8.
  EXPECT_EQ(ask(r).bytes, "\x3A\x0F\x0A\x0D\x0A\x03s|9\x12\x06\xE2\x87\xA7\xE2\x87\xA5");
  *r.mutable_press()->mutable_event() = Key{51, "\x7F", "\x7F"}.event();
  // Inside field 7, tag 0x18 is field 3, the action, with the value 2. The refusal below uses tag
  // 0x10, field 2.
  EXPECT_EQ(ask(r).bytes, "\x3A\x02\x18\x02");
  *r.mutable_press()->mutable_event() = Key{18, "!", "!", kShift}.event();
  EXPECT_EQ(ask(r).bytes, "\x3A\x02\x10\x01");

  // Touching the member selects it with an empty body. A missing event is a malformed request and
  // is refused as a whole, unlike an event that carries no text.
  DesktopRequest without_event;
  without_event.mutable_press();
  expect_refused(without_event, "Missing(\"event\")");
}

TEST(ShellQueries, Chord) {
  struct Case {
    std::optional<std::string> key;
    std::uint64_t flags;
    std::string answer;
  };
  // The flags are a raw modifier word here as well, but there is no key code. That is why "!" with
  // shift is accepted as s|21, while the key capture test refuses it for key code 18.
  const Case cases[] = {
      {"\t", kShift, "s|9 ⇧⇥"},
      {"\x19", kShift, "s|9 ⇧⇥"},
      {"\r", 0, "|D ↩"},
      {"!", kShift, "s|21 ⇧!"},  // unlike key capture, no key-code rule
      {"a", kControl | 0x10000 | 0x800000, "c|61 ⌃A"},  // other bits of the word are ignored
      {"a", kShift, "rejection 1"},
      {"\x08", 0, "rejection 2"},
      {"\x1B", 0, "rejection 2"},
      {"\x7F", 0, "rejection 2"},
      {"", 0, "rejection 3"},
      {std::nullopt, kCommand, "rejection 3"},
  };
  for (const Case& c : cases) {
    DesktopRequest r;
    auto* chord = r.mutable_chord();
    if (c.key) chord->set_key(*c.key);
    chord->set_modifier_flags(c.flags);
    // A snapshot, even a refused one, is never looked at.
    add_setting(r, "bogus", "x");
    const QueryAnswer a = ask(r);
    // An ASSERT ends the test at the first refused row, because the chord reply read below would
    // be empty.
    ASSERT_EQ(a.response.error(), palvo::engine::OK) << c.answer;
    const auto& reply = a.response.chord();
    // The reply holds either a chord or a rejection number, and both are flattened into one string
    // so that a row needs a single expected value.
    const std::string got = reply.has_chord() ? reply.chord().raw() + " " + reply.chord().display()
                                              : "rejection " + std::to_string(reply.rejection());
    EXPECT_EQ(got, c.answer);
  }
}

TEST(ShellQueries, ComposingShortcuts) {
  DesktopRequest r;
  r.mutable_composing_shortcuts();
  // The same request is sent twice: without a snapshot it is refused for the absence, and once it
  // has a bad one it is refused for the content.
  expect_refused(r, "Missing(\"settings\")");
  add_setting(r, "bogus", "x");
  expect_refused(r, "Settings(UnknownName(\"bogus\"))");

  // The unknown entry must go first, or the request would be refused again whatever is added after
  // it.
  r.clear_settings();
  add_setting(r, "toneInputScheme", "telex");
  // The stored text has leading zeros. It is read as the same key and comes back below as |5D.
  add_setting(r, "composingShortcut.nextCandidate", "|005D");
  add_setting(r, "composingShortcut.confirmHighlighted.second", "");
  const QueryAnswer a = ask(r);
  ASSERT_EQ(a.response.error(), palvo::engine::OK);
  const auto& reply = a.response.composing_shortcuts();
  ASSERT_EQ(reply.actions_size(), 7);
  std::vector<int> field_counts;
  for (const auto& action : reply.actions()) field_counts.push_back(action.fields_size());
  // The order of the actions is part of the reply: four with one field, then three with two. The
  // indexes used below depend on it.
  EXPECT_EQ(field_counts, (std::vector<int>{1, 1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(reply.actions(4).name(), "confirmHighlighted");
  EXPECT_EQ(reply.actions(4).label_key(), "i18n_desktop_actionConfirmHighlighted");
  EXPECT_EQ(reply.actions(4).group(), 1u);
  // A field reports up to three chords: the one in force, the stored one and the shipped one.
  // Storing ] for nextCandidate changes the first two and leaves the shipped tab, |9.
  const auto& next = reply.actions(0).fields(0);
  EXPECT_EQ(next.settings_key(), "composingShortcut.nextCandidate");
  EXPECT_EQ(next.chord().raw(), "|5D");
  EXPECT_EQ(next.stored_chord().display(), "]");
  EXPECT_EQ(next.shipped_chord().raw(), "|9");
  EXPECT_FALSE(reply.actions(2).fields(0).has_chord()) << "pageForward lost ] to nextCandidate";
  // This field has neither a chord in force nor a stored one, yet its shipped chord is still sent,
  // so the three are reported independently.
  const auto& space = reply.actions(4).fields(1);
  EXPECT_FALSE(space.has_chord());
  EXPECT_FALSE(space.has_stored_chord());
  EXPECT_EQ(space.shipped_chord().display(), "Space");
  EXPECT_FALSE(reply.actions(6).fields(1).has_shipped_chord());
  EXPECT_EQ(reply.actions(6).fixed_keys(), "⇧123456789");
  EXPECT_EQ(reply.slot_keys(), "123456789");
  EXPECT_EQ(reply.navigation_keys(), "←  →  ↑  ↓  ⇞  ⇟");
  EXPECT_EQ(reply.caret_chords(), "⌥←  ⌥→  ⌥↑  ⌥↓  ↖  ↘");
}

TEST(ShellQueries, SymbolPickerKey) {
  struct Case {
    std::string mode;
    Key key;
    std::string intent;
  };
  // The input mode decides what a plain key means: "x" picks slot 5 in tl but is action 3 in tps,
  // where digits pick. Slots count from zero, so the digit 3 picks slot 2, on the main row and the
  // keypad alike.
  const Case cases[] = {
      {"tl", {53, "\x1B", "\x1B"}, "action 1"},
      {"tl", {125, "\uF701", "\uF701", 0, 0xF701}, "navigate 4"},
      {"tl", {48, "\t", "\t"}, "navigate 7"},
      {"tl", {36, "\r", "\r"}, "action 2"},
      {"tl", {36, "\r", "\r", kShift}, "action 3"},
      {"tl", {7, "x", "x"}, "pick 5"},
      {"tps", {20, "3", "3"}, "pick 2"},
      {"tps", {85, "3", "3"}, "pick 2"},  // keypad 3
      {"tps", {7, "x", "x"}, "action 3"},
  };
  for (const Case& c : cases) {
    DesktopRequest r;
    *r.mutable_symbol_picker_key()->mutable_event() = c.key.event();
    add_setting(r, "inputMode", c.mode);
    const QueryAnswer a = ask(r);
    ASSERT_EQ(a.response.error(), palvo::engine::OK);
    const auto& reply = a.response.symbol_picker();
    // Each kind of intent is checked in turn, and a reply with none of them stays "none" and fails
    // its row.
    std::string got = "none";
    if (reply.has_action()) got = "action " + std::to_string(reply.action());
    if (reply.has_navigate()) got = "navigate " + std::to_string(reply.navigate());
    if (reply.has_pick_slot()) got = "pick " + std::to_string(reply.pick_slot());
    EXPECT_EQ(got, c.intent) << c.mode << " " << c.key.event().ShortDebugString();
  }
  // Slot 0 is written although it is the default.
  DesktopRequest r;
  *r.mutable_symbol_picker_key()->mutable_event() = Key{12, "q", "q"}.event();
  // An empty snapshot is enough to satisfy the need for settings. The mode then has its default,
  // tl, in which "q" is the first slot.
  r.mutable_settings();
  // Field 10 with two bytes: tag 0x18, field 3, and the value 0. The length 4 is spelled out
  // because a string built from the bare literal would stop before the final zero.
  EXPECT_EQ(ask(r).bytes, std::string("\x52\x02\x18\x00", 4));

  DesktopRequest without_event;
  without_event.mutable_symbol_picker_key();
  add_setting(without_event, "inputMode", "tl");
  expect_refused(without_event, "Missing(\"event\")");
  DesktopRequest without_settings;
  *without_settings.mutable_symbol_picker_key()->mutable_event() = Key{7, "x", "x"}.event();
  expect_refused(without_settings, "Missing(\"settings\")");
}

TEST(ShellQueries, TpsKeyboardRows) {
  DesktopRequest r;
  r.mutable_tps_keyboard_rows();
  add_setting(r, "bogus", "x");  // never looked at
  const QueryAnswer a = ask(r);
  ASSERT_EQ(a.response.error(), palvo::engine::OK);
  const auto& rows = a.response.tps_keyboard_rows().rows();
  // The count is asserted because the lines below index rows up to 3.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[1].indent(), 0.5f);
  EXPECT_EQ(rows[3].caps_size(), 10);
  EXPECT_EQ(rows[0].caps(0).label(), "1");
  EXPECT_EQ(rows[0].caps(0).shift_glyph(), "ㆠ");
  EXPECT_FALSE(rows[0].caps(1).has_shift_glyph());
  EXPECT_EQ(rows[1].caps(2).label(), "E");
  EXPECT_EQ(rows[1].caps(2).glyph(), "ㄍ");
  // Row 0 has no indent on the wire; row 1 writes 0.5 as a fixed 32-bit float.
  EXPECT_EQ(rows[0].SerializeAsString().substr(0, 1), "\x12");
  // Tag 0x0D is field 1 with a 32-bit value, and 00 00 00 3F read in little-endian order is
  // 0x3F000000, which is 0.5. The explicit length keeps the zero bytes in the expected string.
  EXPECT_EQ(rows[1].SerializeAsString().substr(0, 5), std::string("\x0D\x00\x00\x00\x3F", 5));
}

TEST(ShellQueries, SymbolLists) {
  DesktopRequest symbols;
  // The recent symbols include a repeat and a symbol, "x", that the checks below do not find
  // behind the first place. The known "→" moves to the front and still occurs once in the list.
  for (const char* s : {"→", "x", "→", ""}) symbols.mutable_symbol_picker_symbols()->add_recent_symbols(s);
  add_setting(symbols, "bogus", "x");  // never looked at
  const QueryAnswer listed = ask(symbols);
  ASSERT_EQ(listed.response.error(), palvo::engine::OK);
  const auto& list = listed.response.symbol_picker_symbols().symbols();
  ASSERT_EQ(list.size(), 123);
  EXPECT_EQ(list[0], "→");
  EXPECT_EQ(list[1], "·");
  EXPECT_EQ(std::count(list.begin(), list.end(), "→"), 1);

  struct Case {
    Texts before;
    std::string symbol;
    bool changed;
    Texts after;
  };
  // The first entry is the most recent. Noting "，" in second place moves it to the front, while
  // noting "。" when it already leads changes nothing. A tenth symbol pushes out the last of nine,
  // so the list stays at nine. In the last row the repeated "。" is dropped although changed is
  // false, so the returned list can differ from the one sent.
  const Case cases[] = {
      {{"。", "，"}, "。", false, {"。", "，"}},
      {{"。", "，"}, "，", true, {"，", "。"}},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "0", true, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {{"。", "", "。"}, "", false, {"。"}},
  };
  for (const Case& c : cases) {
    DesktopRequest r;
    for (const auto& s : c.before) r.mutable_note_recent_symbol()->add_recent_symbols(s);
    r.mutable_note_recent_symbol()->set_symbol(c.symbol);
    add_setting(r, "bogus", "x");
    const QueryAnswer a = ask(r);
    ASSERT_EQ(a.response.error(), palvo::engine::OK);
    EXPECT_EQ(a.response.note_recent_symbol().changed(), c.changed) << c.symbol;
    const auto& after = a.response.note_recent_symbol().recent_symbols();
    EXPECT_EQ(Texts(after.begin(), after.end()), c.after) << c.symbol;
  }

  // Without a built-in table the list is refused; the byte entry always has one, so the handler is asked directly.
  const auto refused = queries::symbol_picker_symbols(symbols.symbol_picker_symbols(), std::nullopt);
  // The error may only be read when there is no value, so this has to stop the test otherwise.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().debug_form(), "NoSymbolTable");
}

}  // namespace
}  // namespace palvo_macos_ffi
