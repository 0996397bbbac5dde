// The built-in symbol table as the core ships it: parsed and validated once, on first use.
#pragma once

#include <string_view>

namespace palvo_desktop_core::symbols {

// Holds the picker's built-in symbols as JSON text for parse_symbol_table; the order of categories
// and of symbols here becomes the order of the flattened list. The raw string needs its named
// delimiter, because the entry "()" contains a closing parenthesis followed by a quote, which
// would end a plain raw string early. The top "comment" member is skipped by the reader.
inline constexpr std::string_view kBundledSymbolTable = R"json({
  "comment": "Symbols of the symbol picker, by category. A pair of brackets is one symbol.",
  "categories": [
    {
      "id": "punctuation",
      "symbols": ["·", "，", "。", "！", "？", "；", "：", "、", "．", "‧", "…", "⋯", "……", "～", "—", "——", "–", "＿", "－", "﹏", "＝", "＠", "＃", "＄", "％", "＆", "＊", "＋", "＜", "＞", "／", "＼", "｜", "＾", "｀", "＂", "＇"]
    },
    {
      "id": "brackets",
      "symbols": ["「」", "『』", "（）", "《》", "〈〉", "【】", "﹁﹂", "﹃﹄", "〔〕", "［］", "｛｝", "“”", "‘’", "()", "[]", "{}", "<>", "«»", "❬❭", "❰❱", "⟨⟩", "⟪⟫", "⌈⌉", "⌊⌋"]
    },
    {
      "id": "specialSymbols",
      "symbols": ["←", "↑", "→", "↓", "⇐", "⇒", "⇑", "⇓", "⇔", "⇕", "⏎", "↵", "±", "×", "÷", "≠", "≤", "≥", "≈", "∞", "√", "°", "‰", "∴", "€", "£", "¥", "₩", "¢", "₹", "￥", "￡", "￦", "￠", "©", "®", "™", "§", "¶", "※", "•", "†", "‡", "★", "☆", "○", "●", "◎", "△", "▲", "▽", "▼", "◇", "◆", "□", "■", "♪", "♫", "✓", "✗", "♥", "♡"]
    }
  ]
}
)json";

}  // namespace palvo_desktop_core::symbols
