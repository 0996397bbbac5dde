/*
 * Checks the key tables and the byte decoder by comparing whole results with expected values, with
 * no terminal or engine involved. The decoder cases run through one loop over a table, while the
 * layout and slot tests probe chosen entries, including inputs that must give nothing. The tests
 * share no state and can run in any order.
 */
#include "tools/palvo-type/keys.h"

#include <gtest/gtest.h>

namespace palvo::type {
namespace {

// `bytes` is built from a string literal and ends at its first NUL, so a case with a zero byte
// would need an explicit length.
struct DecodeCase {
  std::string_view bytes;
  std::vector<Key> keys;
};

TEST(DecodeKeys, TerminalBytesBecomeKeys) {
  const DecodeCase cases[] = {
      {"ta5", {{KeyKind::Text, "t"}, {KeyKind::Text, "a"}, {KeyKind::Text, "5"}}},
      {"a b\n", {{KeyKind::Text, "a"}, {KeyKind::Space, ""}, {KeyKind::Text, "b"}, {KeyKind::Return, ""}}},
      {"\r\t\x7f\x08\x14\x03\x04", {{KeyKind::Return, ""}, {KeyKind::Tab, ""}, {KeyKind::Backspace, ""},
                                     {KeyKind::Backspace, ""}, {KeyKind::CommitLiteral, ""}, {KeyKind::Quit, ""},
                                     {KeyKind::Quit, ""}}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {{KeyKind::Up, ""}, {KeyKind::Down, ""}, {KeyKind::Right, ""}, {KeyKind::Left, ""}}},
      {"\x1bOH\x1b[F\x1b[1~\x1b[4~\x1b[3~", {{KeyKind::Home, ""}, {KeyKind::End, ""}, {KeyKind::Home, ""},
                                            {KeyKind::End, ""}, {KeyKind::Backspace, ""}}},
      // A lone Escape, and an Escape before a sequence we do not know, stay Escape; the rest is typed.
      {"\x1b", {{KeyKind::Escape, ""}}},
      {"\x1b[Zx", {{KeyKind::Escape, ""}, {KeyKind::Text, "["}, {KeyKind::Text, "Z"}, {KeyKind::Text, "x"}}},
      {"ㄉㄞ", {{KeyKind::Text, "ㄉ"}, {KeyKind::Text, "ㄞ"}}},
      {"\xF0\x9F\x98\x80", {{KeyKind::Text, "\xF0\x9F\x98\x80"}}},
      // Broken UTF-8 (a stray continuation byte, a truncated sequence, an encoded surrogate) is not dropped.
      {"\x80" "a", {{KeyKind::Text, "\uFFFD"}, {KeyKind::Text, "a"}}},
      {"\xE3\x84", {{KeyKind::Text, "\uFFFD"}, {KeyKind::Text, "\uFFFD"}}},
      {"\xED\xA0\x80", {{KeyKind::Text, "\uFFFD"}, {KeyKind::Text, "\uFFFD"}, {KeyKind::Text, "\uFFFD"}}},
      {"\x01", {}},
  };
  // Compares kind and text of every key, so a control key that carried text would fail too.
  // PrintToString keeps control bytes readable in the failure message.
  for (const auto& c : cases) EXPECT_EQ(decode_keys(c.bytes), c.keys) << ::testing::PrintToString(c.bytes);
}

TEST(TpsLayout, KeysGiveTheirGlyphs) {
  const std::pair<char, std::string_view> rows[] = {
      {'1', "ㄅ"}, {'2', "ㄉ"}, {'9', "ㄞ"}, {'j', "ㄨ"}, {'0', "ㄢ"}, {'6', "ˊ"}, {'E', "ㆣ"}, {'=', "-"}, {'z', "ㆷ"},
  };
  // An empty optional is unequal to any glyph, so a key missing from the layout fails here as
  // well.
  for (const auto& [key, glyph] : rows) EXPECT_EQ(tps_glyph_for_key(key), glyph) << key;
  // 'Q' has no row although 'q' does: an unassigned shifted key must not fall back to the plain
  // one.
  EXPECT_EQ(tps_glyph_for_key('Q'), std::nullopt);
  EXPECT_EQ(tps_glyph_for_key(' '), std::nullopt);
}

// Takes the first and last slot of each mode, then a label of the other mode, which must not be
// accepted.
TEST(SlotKeys, BareLettersInRomanModesDigitsInTps) {
  EXPECT_EQ(slot_for_key("q", false), 0u);
  EXPECT_EQ(slot_for_key(";", false), 8u);
  EXPECT_EQ(slot_for_key("1", false), std::nullopt);
  EXPECT_EQ(slot_for_key("1", true), 0u);
  EXPECT_EQ(slot_for_key("9", true), 8u);
  EXPECT_EQ(slot_for_key("q", true), std::nullopt);
  EXPECT_EQ(slot_for_key("qw", false), std::nullopt);
}

}  // namespace
}  // namespace palvo::type
