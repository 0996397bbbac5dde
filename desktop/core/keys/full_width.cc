/*
 * Looks up the full-width form of a single ASCII punctuation character in a fixed table. The key
 * rules also use the lookup as a test of what counts as punctuation, so adding or dropping a row
 * changes which Control chords they recognise.
 */
#include "desktop/core/keys/full_width.h"

namespace palvo_desktop_core::policies::full_width {
namespace {

struct Row {
  char ascii;
  std::string_view full;
};

// A form may be longer than one character, as for "^" and "_", and two keys may share one.
constexpr Row kTable[] = {
    {',', "，"}, {'.', "。"}, {'?', "？"}, {'!', "！"}, {';', "；"}, {':', "："}, {'(', "（"},
    {')', "）"}, {'[', "「"}, {']', "」"}, {'{', "『"}, {'}', "』"}, {'<', "《"}, {'\'', "、"},
    {'\\', "、"}, {'~', "～"}, {'@', "＠"}, {'#', "＃"}, {'$', "＄"}, {'%', "％"}, {'^', "……"},
    {'&', "＆"}, {'*', "＊"}, {'_', "——"}, {'+', "＋"}, {'>', "》"},
};
static_assert(std::size(kTable) == 26);

}  // namespace

std::optional<std::string_view> full_width_mapped(std::string_view text) {
  if (text.size() != 1) return std::nullopt;  // every character of the table is one byte
  for (const Row& row : kTable) {
    if (row.ascii == text.front()) return row.full;
  }
  return std::nullopt;
}

}  // namespace palvo_desktop_core::policies::full_width
