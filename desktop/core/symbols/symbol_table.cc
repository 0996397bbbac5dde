/*
 * Turns JSON text into a checked SymbolTable, or into one error text. The JSON reader runs first,
 * with a callback that watches for repeated members; then read_table checks the shape and copies
 * the strings, and validate applies the content rules. Failures of the first two steps carry a
 * line and column, those of validate do not. BundledSymbolTable runs this once over its text and
 * keeps the outcome, whether table or failure.
 */
#include "desktop/core/symbols/symbol_table.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>

#include "desktop/core/symbols/bundled_table.h"
#include "engine/common/log.h"

namespace palvo_desktop_core::symbols {
namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "palvo_desktop_core::symbols";

// A shape fault found while reading the parsed text: the reader's own kind of failure.
struct ShapeFault {
  std::string what;
};

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Line and column (both from 1) of the byte just before `offset`, counting columns in bytes.
Position position_of(std::string_view text, std::size_t offset) {
  Position at;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 0;
    } else {
      ++at.column;
    }
  }
  return at;
}

std::string parse_failure(std::string_view text, std::string_view what, std::size_t offset) {
  const Position at = position_of(text, offset);
  return fmt::format("the symbol table does not parse: {} at line {} column {}", what, at.line, at.column);
}

// The result refers into `object`, so it lives only as long as the parsed root. Callers check for
// an object first, so that a wrong type is reported as such and not as a missing field.
const json& member(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) throw ShapeFault{fmt::format("missing field `{}`", name)};
  return *found;
}

SymbolCategoryId category_id(const json& value) {
  if (!value.is_string()) throw ShapeFault{fmt::format("invalid type: {}, expected a category id", value.type_name())};
  // The type check above must stay first: on another type get_ref throws the library's own
  // exception, which the ShapeFault handler in parse_symbol_table does not catch.
  const std::string& id = value.get_ref<const std::string&>();
  // Matching is exact. A new category needs its enumerator, a line here, its name in the error
  // text below and a case in debug_name.
  if (id == "punctuation") return SymbolCategoryId::Punctuation;
  if (id == "brackets") return SymbolCategoryId::Brackets;
  if (id == "specialSymbols") return SymbolCategoryId::SpecialSymbols;
  throw ShapeFault{
      fmt::format("unknown variant `{}`, expected one of `punctuation`, `brackets`, `specialSymbols`", id)};
}

// Hands back the same node it was given, so a loop can run directly over the checked member.
const json& array(const json& value, const char* what) {
  if (!value.is_array()) throw ShapeFault{fmt::format("invalid type: {}, expected {}", value.type_name(), what)};
  return value;
}

// Copies the strings out of the JSON, so the table outlives `root`. Unknown members are ignored,
// and empty lists or empty symbols pass here because validate reports them.
SymbolTable read_table(const json& root) {
  if (!root.is_object()) throw ShapeFault{fmt::format("invalid type: {}, expected a table object", root.type_name())};
  SymbolTable table;
  for (const json& entry : array(member(root, "categories"), "a list of categories")) {
    if (!entry.is_object()) {
      throw ShapeFault{fmt::format("invalid type: {}, expected a category object", entry.type_name())};
    }
    SymbolCategory category{category_id(member(entry, "id")), {}};
    for (const json& symbol : array(member(entry, "symbols"), "a list of symbols")) {
      if (!symbol.is_string()) {
        throw ShapeFault{fmt::format("invalid type: {}, expected a string", symbol.type_name())};
      }
      category.symbols.push_back(symbol.get<std::string>());
    }
    table.categories.push_back(std::move(category));
  }
  return table;
}

// Stops at the first fault in table order, so the order of the checks decides which error text
// appears.
std::optional<SymbolTableError> validate(const SymbolTable& table) {
  if (table.categories.empty()) return SymbolTableError{"the symbol table has no categories"};
  std::set<SymbolCategoryId> seen_ids;
  for (const SymbolCategory& category : table.categories) {
    const std::string_view name = debug_name(category.id);
    if (!seen_ids.insert(category.id).second) return SymbolTableError{fmt::format("category {} appears twice", name)};
    if (category.symbols.empty()) return SymbolTableError{fmt::format("category {} has no symbols", name)};
    // A fresh set for each category: a symbol may not repeat within one category but may stand in
    // two.
    std::set<std::string_view> seen_symbols;
    for (const std::string& symbol : category.symbols) {
      // Checked before the repeat test, so a second empty text is never reached.
      if (symbol.empty()) return SymbolTableError{fmt::format("category {} has an empty symbol", name)};
      if (!seen_symbols.insert(symbol).second) {
        return SymbolTableError{fmt::format("symbol {} appears twice in {}", symbol, name)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view debug_name(SymbolCategoryId id) {
  switch (id) {
    case SymbolCategoryId::Punctuation: return "Punctuation";
    case SymbolCategoryId::Brackets: return "Brackets";
    case SymbolCategoryId::SpecialSymbols: return "SpecialSymbols";
  }
  // Reached only by a value outside the enumerators.
  return "Unknown";
}

std::expected<SymbolTable, SymbolTableError> parse_symbol_table(std::string_view text) {
  // A member the table reads, given twice, is a fault the JSON reader would otherwise settle by keeping the last.
  // Members it skips may repeat, also inside their own values.
  enum class Frame { Root, Categories, Category, Skipped };
  // One entry for each object or array still open, innermost last.
  struct Open {
    Frame frame;
    std::string key;  // the member whose value is being read
    std::set<std::string> seen;
  };
  std::vector<Open> open;
  std::string duplicate;
  // Runs during parsing, because the finished JSON no longer shows that a member was repeated. It
  // only records; returning true keeps the value in the result.
  const json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    if (event == E::object_start || event == E::array_start) {
      // The frame follows from the parent and the member being read. In {"extra": {"id": 1, "id":
      // 2}} the inner object is Skipped, so its repeated "id" is not counted.
      Frame frame = Frame::Skipped;
      if (open.empty()) frame = Frame::Root;
      else if (open.back().frame == Frame::Root && open.back().key == "categories") frame = Frame::Categories;
      else if (open.back().frame == Frame::Categories && event == E::object_start) frame = Frame::Category;
      open.push_back({frame, {}, {}});
    } else if (event == E::object_end || event == E::array_end) {
      if (!open.empty()) open.pop_back();
    } else if (event == E::key && !open.empty()) {
      Open& at = open.back();
      // Kept until the next key, so that a following object or array start knows which member it
      // belongs to.
      at.key = parsed.get<std::string>();
      const bool read = (at.frame == Frame::Root && at.key == "categories") ||
                        (at.frame == Frame::Category && (at.key == "id" || at.key == "symbols"));
      // Only the first repeated member is remembered for the error text.
      if (read && !at.seen.insert(at.key).second && duplicate.empty()) duplicate = at.key;
    }
    return true;
  };
  json root;
  try {
    root = json::parse(text.begin(), text.end(), track);
  } catch (const json::parse_error& e) {
    // The reader's text reads "[json.exception.parse_error.101] parse error at line 1, column 2: what".
    std::string_view what = e.what();
    // Drops the library's prefix with its own position, since parse_failure adds one in this
    // module's form.
    if (const std::size_t colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
    return std::unexpected(SymbolTableError{parse_failure(text, what, e.byte)});
  }
  // Shape faults are found after the whole text was read: they point at its end.
  if (!duplicate.empty()) {
    return std::unexpected(
        SymbolTableError{parse_failure(text, fmt::format("duplicate field `{}`", duplicate), text.size())});
  }
  SymbolTable table;
  try {
    table = read_table(root);
  } catch (const ShapeFault& fault) {
    return std::unexpected(SymbolTableError{parse_failure(text, fault.what, text.size())});
  }
  if (auto error = validate(table)) return std::unexpected(std::move(*error));
  return table;
}

const std::optional<SymbolTable>& BundledSymbolTable::get() const {
  // A failed parse also counts as done, so later calls return the empty optional without parsing
  // or logging again.
  std::call_once(once_, [this] {
    auto parsed = parse_symbol_table(text_);
    if (parsed) {
      table_ = std::move(*parsed);
    } else {
      palvo::log::error(kLogTarget, "symbols.bundled_table_invalid error={}", parsed.error().text);
    }
  });
  return table_;
}

const std::optional<SymbolTable>& SymbolTable::bundled() {
  // The holder keeps only a view, which is sound here because the bundled text is a constant that
  // lasts for the whole program.
  static const BundledSymbolTable table(kBundledSymbolTable);
  return table.get();
}

std::vector<std::string> SymbolTable::flattened() const {
  // Repeats are not removed: a symbol that stands in two categories appears twice.
  std::vector<std::string> all;
  for (const SymbolCategory& category : categories) all.insert(all.end(), category.symbols.begin(), category.symbols.end());
  return all;
}

}  // namespace palvo_desktop_core::symbols
