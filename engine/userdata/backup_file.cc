/*
 * Turns a Backup into JSON text and back, and formats the UTC times the file carries. Writing goes
 * through nested ObjectWriters that share one output string, so an inner one must be closed before
 * the outer one continues. For reading, read_backup checks the bytes, then the parser's events
 * drive BackupReader, which keeps a stack of open containers and stores values through the
 * constexpr member tables. Those tables tie a JSON key to a struct field with type-erased function
 * pointers, so a new member needs a table line as well as a line in write_backup. The first error
 * stops the parse and becomes a BackupError.
 */
#include "engine/userdata/backup_file.h"

#include <array>
#include <exception>
#include <limits>
#include <span>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "engine/common/unicode.h"

namespace palvo::userdata::backup {

namespace {

// ---- times ----

struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

// Proleptic Gregorian date of a day count since 1970-01-01 (H. Hinnant's days-to-civil).
CivilTime civil_time(std::int64_t seconds) {
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder that is
  // borrowed back from the day. For -1 the pair (0, -1) becomes day -1 and second 86399, which is
  // 1969-12-31 23:59:59.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Moves day 0 to 0000-03-01. With years starting in March the leap day is the last day of a
  // year, so it never shifts the months before it.
  const std::int64_t z = days + 719468;
  // Floor division into 400-year eras of 146097 days. The adjustment for negative z keeps doe
  // within 0..146096, which the formulas below rely on.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Year of the era, 0..399, after taking out the leap days passed so far. Day 0 gives z = 719468,
  // era 4, doe 135080 and yoe 369.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March = 0, using the 153 days in each five-month run. Continuing with day
  // 0, doy is 306, mp is 10 and the day is 1, so the month becomes 10 - 9 = January.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year that began the calendar year before, hence
  // the extra one: 369 + 1600 + 1 = 1970.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day, static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest % 3600 / 60),
          static_cast<unsigned>(rest % 60)};
}

// ---- writer ----

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// Expects valid UTF-8, since bytes of multi-byte characters are copied through unchanged.
// append_string makes sure of that before calling.
void append_escaped_valid(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
}

// Writes a quoted JSON string for both keys and values. Valid text takes the direct path without a
// temporary copy.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  if (unicode::is_valid_utf8(text)) {
    append_escaped_valid(out, text);
  } else {
    std::string repaired;
    // The loop has no step of its own; it ends because next_char moves pos forward past what it
    // decoded.
    for (std::size_t pos = 0; pos < text.size();) unicode::append_utf8(repaired, unicode::next_char(text, pos));
    append_escaped_valid(out, repaired);
  }
  out += '"';
}

// Members of one object, written in the order they are added.
class ObjectWriter {
 public:
  // The opening brace is written at once, at the current position in out, so the caller has to
  // place any indent first. Nothing closes the object automatically: close() must be called
  // exactly once, after the last member.
  ObjectWriter(std::string& out, int level) : out_(out), level_(level) { out_ += "{\n"; }

  void string(std::string_view key, std::string_view value) {
    begin(key);
    append_string(out_, value);
  }
  void integer(std::string_view key, std::int64_t value) {
    begin(key);
    out_ += fmt::format("{}", value);
  }
  // Writes a list of objects, calling write_item once per element with a writer for that element's
  // members. The callback must not close that writer, as this method does so itself.
  template <class T, class F>
  void array(std::string_view key, const std::vector<T>& items, F&& write_item) {
    begin(key);
    // An empty list stays on the key's line as "[]" instead of opening a block with no lines in
    // it.
    if (items.empty()) {
      out_ += "[]";
      return;
    }
    out_ += "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The brackets belong to the key at level_ + 1, so elements sit one deeper. For the top
      // object at level 0, keys are indented by 2 spaces, element braces by 4 and element keys by
      // 6.
      append_indent(out_, level_ + 2);
      ObjectWriter item(out_, level_ + 2);
      write_item(item, items[i]);
      item.close();
      // JSON allows no trailing comma, so the last element goes without one.
      if (i + 1 < items.size()) out_ += ',';
      out_ += '\n';
    }
    append_indent(out_, level_ + 1);
    out_ += ']';
  }
  void close() {
    // The last member leaves its line open because its comma is only decided by the next begin().
    // An object without members already has the line feed from the constructor.
    if (any_) out_ += '\n';
    append_indent(out_, level_);
    out_ += '}';
  }

 private:
  // The separator is written before a member rather than after it, so callers can leave out
  // optional members without leaving a stray comma behind.
  void begin(std::string_view key) {
    if (any_) out_ += ",\n";
    any_ = true;
    append_indent(out_, level_ + 1);
    append_string(out_, key);
    out_ += ": ";
  }

  std::string& out_;
  int level_;
  bool any_ = false;
};

// ---- reader ----

enum class RecordType { Backup, CustomEntry, FrequencyEntry, AssociationEntry, LearnedPhraseEntry };
enum class FieldKind { String, NullableString, Integer, NullableInteger, Array };

// Describes one JSON member without its C++ type, so a single reader can serve all record types.
// The void pointers carry no check: a spec may only be used with a record of the struct whose
// table it comes from.
struct MemberSpec {
  std::string_view key;
  FieldKind kind;
  // Meaningless for other kinds, where member() fills in Backup as a placeholder.
  RecordType element;                 // Array: the element record
  void* (*field)(void* record);       // the member inside its record
  void* (*append)(void* vector);      // Array: a new default element at the end
};

template <class T>
struct MemberPointer;
// Splits a pointer to member into its class and field type, which lets field_of and member() be
// given just the member itself.
template <class C, class F>
struct MemberPointer<F C::*> {
  using Record = C;
  using Field = F;
};

// One instantiation per member gives a plain function pointer that can sit in a constexpr table.
// The cast is right only if record really points to the struct that owns M.
template <auto M>
void* field_of(void* record) {
  using Record = typename MemberPointer<decltype(M)>::Record;
  return &(static_cast<Record*>(record)->*M);
}

// The returned pointer holds until the next append to the same vector, which may reallocate.
// BackupReader keeps to this because an element's frame is closed before its array gets another
// element.
template <class T>
void* append_to(void* vector) {
  return &static_cast<std::vector<T>*>(vector)->emplace_back();
}

// Any type not listed falls through to Backup, so a new entry struct needs its own line here or
// its elements would be read with the wrong table.
template <class T>
constexpr RecordType record_type() {
  if constexpr (std::is_same_v<T, CustomEntry>) return RecordType::CustomEntry;
  if constexpr (std::is_same_v<T, FrequencyEntry>) return RecordType::FrequencyEntry;
  if constexpr (std::is_same_v<T, AssociationEntry>) return RecordType::AssociationEntry;
  if constexpr (std::is_same_v<T, LearnedPhraseEntry>) return RecordType::LearnedPhraseEntry;
  return RecordType::Backup;
}

// Picks the field kind from the declared C++ type, so table and struct cannot disagree about it.
// The string and optional cases must come first, because those types have a value_type too and
// would otherwise be taken for arrays.
template <auto M>
constexpr MemberSpec member(std::string_view key) {
  using F = typename MemberPointer<decltype(M)>::Field;
  if constexpr (std::is_same_v<F, std::string>) {
    return {key, FieldKind::String, RecordType::Backup, &field_of<M>, nullptr};
  } else if constexpr (std::is_same_v<F, std::optional<std::string>>) {
    return {key, FieldKind::NullableString, RecordType::Backup, &field_of<M>, nullptr};
  } else if constexpr (std::is_same_v<F, std::int64_t>) {
    return {key, FieldKind::Integer, RecordType::Backup, &field_of<M>, nullptr};
  } else if constexpr (std::is_same_v<F, std::optional<std::int64_t>>) {
    return {key, FieldKind::NullableInteger, RecordType::Backup, &field_of<M>, nullptr};
  } else {
    using Element = typename F::value_type;
    return {key, FieldKind::Array, record_type<Element>(), &field_of<M>, &append_to<Element>};
  }
}

// The order of this and the following tables has meaning: a positional record fills members by
// index, and the index is also the bit in Frame::seen_members. Moving a line changes how
// positional files are read.
constexpr MemberSpec kBackupMembers[] = {
    member<&Backup::app_version>("appVersion"),
    member<&Backup::custom_dictionary>("customDictionary"),
    member<&Backup::exported_at>("exportedAt"),
    member<&Backup::learned_phrases>("learnedPhrases"),
    member<&Backup::platform>("platform"),
    member<&Backup::user_association>("userAssociation"),
    member<&Backup::user_frequency>("userFrequency"),
    member<&Backup::version>("version"),
};
constexpr MemberSpec kCustomEntryMembers[] = {
    member<&CustomEntry::created_at>("createdAt"), member<&CustomEntry::hanzi>("hanzi"),
    member<&CustomEntry::origin>("origin"),        member<&CustomEntry::roman>("roman"),
    member<&CustomEntry::updated_at>("updatedAt"),
};
// The two abbreviation members hold positions 0 and 1 although the writer may leave them out of an
// object. In a positional record [0, "", 3] the 3 is therefore the count.
constexpr MemberSpec kFrequencyEntryMembers[] = {
    member<&FrequencyEntry::abbrev_count>("abbrevCount"), member<&FrequencyEntry::abbrev_last_used>("abbrevLastUsed"),
    member<&FrequencyEntry::count>("count"),              member<&FrequencyEntry::last_used>("lastUsed"),
    member<&FrequencyEntry::tl>("tl"),                    member<&FrequencyEntry::word>("word"),
};
constexpr MemberSpec kAssociationEntryMembers[] = {
    member<&AssociationEntry::count>("count"),       member<&AssociationEntry::last_used>("lastUsed"),
    member<&AssociationEntry::next_tl>("nextTl"),    member<&AssociationEntry::next_word>("nextWord"),
    member<&AssociationEntry::prev_tl>("prevTl"),    member<&AssociationEntry::prev_word>("prevWord"),
};
constexpr MemberSpec kLearnedPhraseEntryMembers[] = {
    member<&LearnedPhraseEntry::hanzi>("hanzi"),
    member<&LearnedPhraseEntry::learn_count>("learnCount"),
    member<&LearnedPhraseEntry::roman>("roman"),
    member<&LearnedPhraseEntry::updated_at>("updatedAt"),
};

// The empty span is reached only by a value outside the enum. With it every key would count as
// unknown.
std::span<const MemberSpec> members_of(RecordType type) {
  switch (type) {
    case RecordType::Backup: return kBackupMembers;
    case RecordType::CustomEntry: return kCustomEntryMembers;
    case RecordType::FrequencyEntry: return kFrequencyEntryMembers;
    case RecordType::AssociationEntry: return kAssociationEntryMembers;
    case RecordType::LearnedPhraseEntry: return kLearnedPhraseEntryMembers;
  }
  return {};
}

// Used only in error texts, as the expected type.
std::string_view struct_name(RecordType type) {
  switch (type) {
    case RecordType::Backup: return "struct Backup";
    case RecordType::CustomEntry: return "struct CustomEntry";
    case RecordType::FrequencyEntry: return "struct FrequencyEntry";
    case RecordType::AssociationEntry: return "struct AssociationEntry";
    case RecordType::LearnedPhraseEntry: return "struct LearnedPhraseEntry";
  }
  return "struct";
}

using Json = nlohmann::json;

// One JSON value as the SAX parser announces it.
struct Value {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Object, Array };
  Kind kind;
  // The handlers of BackupReader initialise this struct by position, for example {Unsigned, 0, n},
  // so the order of these fields must stay as it is.
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  // Points at the parser's own string and is valid only during the event. It is not const, so that
  // assign can move the text out instead of copying it.
  std::string* text = nullptr;

  bool container() const { return kind == Kind::Object || kind == Kind::Array; }
  std::string_view name() const {
    switch (kind) {
      case Kind::Null: return "null";
      case Kind::Boolean: return "boolean";
      case Kind::Integer:
      case Kind::Unsigned: return "integer";
      case Kind::Float: return "floating point";
      case Kind::String: return "string";
      case Kind::Object: return "map";
      case Kind::Array: return "sequence";
    }
    return "value";
  }
};

// Fills a `Backup` straight from the parser's events, so no document tree is built however large the file.
class BackupReader {
 public:
  // Keeps a reference, so the Backup must outlive the reader. After a failed parse it may be
  // partly filled and should be dropped.
  explicit BackupReader(Backup& backup) : backup_(backup) {}

  const std::string& error() const { return error_; }

  // The parser calls these handlers in document order, and a false result stops it. Each value
  // passes through on_value, which decides from the innermost open frame where it belongs.
  bool null() { return on_value({Value::Kind::Null}); }
  bool boolean(bool) { return on_value({Value::Kind::Boolean}); }
  // The parser uses this event for literals with a minus sign; the others arrive through
  // number_unsigned. assign therefore has to accept both kinds for the same field.
  bool number_integer(Json::number_integer_t n) { return on_value({Value::Kind::Integer, n}); }
  bool number_unsigned(Json::number_unsigned_t n) { return on_value({Value::Kind::Unsigned, 0, n}); }
  // The number is dropped because no member holds a fraction. Integer literals too large for 64
  // bits also arrive here, so they are reported as floating point; under an unknown key they are
  // skipped like other values.
  bool number_float(Json::number_float_t, const Json::string_t&) { return on_value({Value::Kind::Float}); }
  bool string(Json::string_t& text) { return on_value({Value::Kind::String, 0, 0, &text}); }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return on_value({Value::Kind::Object}); }
  bool start_array(std::size_t) { return on_value({Value::Kind::Array}); }
  // An accepted start event pushes exactly one frame, so one pop here always matches it.
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Remembers which member the next value fills. Known members are tracked by bit; unknown ones,
  // and all keys inside skipped objects, go into a set, so duplicates are refused there as well.
  bool key(Json::string_t& key) {
    Frame& top = frames_.back();
    if (top.kind == Frame::Kind::Record) {
      const auto members = members_of(top.type);
      // Cleared before the search so that the value of an unknown key cannot land in the member
      // named by the key before it.
      top.pending = nullptr;
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].key != key) continue;
        // The bit is the table index: exportedAt is index 2 of the top-level table, so it uses the
        // value 4.
        if (top.seen_members & (1u << i)) return fail(fmt::format("duplicate field `{}`{}", key, where()));
        top.seen_members |= 1u << i;
        top.pending = &members[i];
        top.pending_key = key;
        return true;
      }
    }
    // The set belongs to the frame, so the same name may appear again in another object.
    if (!top.seen_keys.insert(key).second) return fail(fmt::format("duplicate field `{}`{}", key, where()));
    top.pending_key = key;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) {
    // An earlier message of the reader is kept, since the first failure is the one that explains
    // the stop.
    if (error_.empty()) error_ = failure.what();
    return false;
  }

 private:
  // One open container. The stack of frames replaces recursion and tells on_value what an incoming
  // value means.
  struct Frame {
    enum class Kind { Record, Array, Skip };
    Kind kind;
    RecordType type = RecordType::Backup;  // Record: its type; Array: the element type
    void* target = nullptr;                // Record: the record; Array: the vector
    // Points into one of the static member tables, so it stays valid for the whole parse.
    const MemberSpec* array_member = nullptr;
    bool positional = false;               // a record written as an array
    bool is_object = false;
    // Raised before the value is handled, so the current element is next_index - 1.
    std::size_t next_index = 0;            // positional records and arrays
    const MemberSpec* pending = nullptr;   // the member the next value fills; null for an unknown key
    std::string pending_key{};
    // Has room for 32 members per record; a longer table would need a wider type.
    std::uint32_t seen_members = 0;
    std::unordered_set<std::string> seen_keys{};  // keys the format does not know
  };

  // Returns false so that handlers can stop the parser and report in one statement.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // " at userFrequency[3].count", or nothing at the top level.
  std::string where() const {
    std::string path;
    for (const Frame& frame : frames_) {
      // An object adds its current key and an array only its index, because the array's name was
      // already added by the frame around it. A positional record adds an index too, giving a path
      // such as userFrequency[3][2].
      if (frame.is_object) {
        if (!frame.pending_key.empty()) path += (path.empty() ? "" : ".") + frame.pending_key;
      } else if (frame.next_index > 0) {
        path += fmt::format("[{}]", frame.next_index - 1);
      }
    }
    return path.empty() ? std::string() : " at " + path;
  }

  bool mismatch(const Value& value, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}{}", value.name(), expected, where()));
  }

  // Adding a frame may reallocate frames_, so a reference to an earlier frame must not be used
  // after this call. The outermost record counts as the first level, and a frame that would be
  // number kMaxNesting + 1 is refused.
  bool push(Frame frame) {
    if (frames_.size() >= kMaxNesting) return fail(fmt::format("nesting deeper than {} levels{}", kMaxNesting, where()));
    frames_.push_back(std::move(frame));
    return true;
  }

  bool push_record(RecordType type, void* target, const Value& value) {
    Frame frame{Frame::Kind::Record, type, target};
    frame.positional = value.kind == Value::Kind::Array;
    frame.is_object = !frame.positional;
    return push(std::move(frame));
  }

  // Skipped containers still get a frame, which keeps their end events paired and applies the
  // nesting limit and duplicate check to them.
  bool push_skip(const Value& value) {
    Frame frame{Frame::Kind::Skip};
    frame.is_object = value.kind == Value::Kind::Object;
    return push(std::move(frame));
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  // Routes a value by the innermost frame: skipped, taken as a list element, or stored in a record
  // member. Every accepted container pushes one frame on each of these paths.
  bool on_value(Value value) {
    if (frames_.empty()) {
      if (!value.container()) return mismatch(value, struct_name(RecordType::Backup));
      return push_record(RecordType::Backup, &backup_, value);
    }
    Frame& top = frames_.back();
    switch (top.kind) {
      case Frame::Kind::Skip:
        ++top.next_index;
        return value.container() ? push_skip(value) : true;
      case Frame::Kind::Array: {
        ++top.next_index;
        // Lists hold records only, so a null or a plain number as an element is refused rather
        // than passed over.
        if (!value.container()) return mismatch(value, struct_name(top.type));
        // Counted before the element is created, so entry 1000000 is accepted and the next one
        // fails without growing the vector. Elements of skipped arrays do not count.
        if (++entries_ > kMaxEntries) return fail(fmt::format("more than {} entries{}", kMaxEntries, where()));
        // The element is filled in place and starts with its defaults, which is what members
        // absent from the file keep.
        void* element = top.array_member->append(top.target);
        return push_record(top.type, element, value);
      }
      case Frame::Kind::Record: break;
    }
    const MemberSpec* spec = top.pending;
    if (top.positional) {
      const auto members = members_of(top.type);
      // A short array is accepted and leaves the remaining members at their defaults. A sixth
      // value for CustomEntry has index 5 in a table of five and fails with "invalid length 6".
      const std::size_t index = top.next_index++;
      if (index >= members.size()) {
        return fail(fmt::format("invalid length {}, expected at most {} elements in {}{}", index + 1,
                                members.size(), struct_name(top.type), where()));
      }
      spec = &members[index];
    }
    // No spec means that the key was unknown, so a scalar is dropped and a container is followed
    // only to find its end.
    if (spec == nullptr) return value.container() ? push_skip(value) : true;
    return assign(*spec, top.target, value);
  }

  // Checks the value against the member's kind before touching the field. The casts below rely on
  // member() having derived that kind from the field's real type.
  bool assign(const MemberSpec& spec, void* record, Value& value) {
    void* field = spec.field(record);
    switch (spec.kind) {
      case FieldKind::String:
      case FieldKind::NullableString:
        if (value.kind == Value::Kind::String) {
          if (spec.kind == FieldKind::String) {
            *static_cast<std::string*>(field) = std::move(*value.text);
          } else {
            *static_cast<std::optional<std::string>*>(field) = std::move(*value.text);
          }
          return true;
        }
        if (value.kind == Value::Kind::Null && spec.kind == FieldKind::NullableString) {
          static_cast<std::optional<std::string>*>(field)->reset();
          return true;
        }
        return mismatch(value, spec.kind == FieldKind::String ? "a string" : "a string or null");
      case FieldKind::Integer:
      case FieldKind::NullableInteger: {
        std::int64_t number = 0;
        if (value.kind == Value::Kind::Integer) {
          number = value.integer;
        } else if (value.kind == Value::Kind::Unsigned) {
          // Compared as unsigned, since converting first would turn large values negative:
          // 9223372036854775807 is accepted and 9223372036854775808 is refused.
          if (value.unsigned_integer > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return fail(fmt::format("integer {} out of range for i64{}", value.unsigned_integer, where()));
          }
          number = static_cast<std::int64_t>(value.unsigned_integer);
        } else if (value.kind == Value::Kind::Null && spec.kind == FieldKind::NullableInteger) {
          static_cast<std::optional<std::int64_t>*>(field)->reset();
          return true;
        } else {
          // Fractions end up here as well, so 3.0 is refused even though its value is whole.
          return mismatch(value, "i64");
        }
        if (spec.kind == FieldKind::Integer) {
          *static_cast<std::int64_t*>(field) = number;
        } else {
          *static_cast<std::optional<std::int64_t>*>(field) = number;
        }
        return true;
      }
      case FieldKind::Array: {
        if (value.kind != Value::Kind::Array) return mismatch(value, "a sequence");
        // The vector is still empty at this point, because a repeated key has been refused before
        // its value arrives. Elements are then added by on_value.
        Frame frame{Frame::Kind::Array, spec.element, field, &spec};
        return push(std::move(frame));
      }
    }
    return fail("unknown member kind");
  }

  Backup& backup_;
  std::vector<Frame> frames_;
  // Runs across all lists and is never reset, so the limit applies to their sum.
  std::size_t entries_ = 0;
  std::string error_;
};

}  // namespace

BackupError BackupError::unreadable(std::string_view reader_message) {
  return {Kind::Unreadable, 0, fmt::format("not a .palvo backup: {}", reader_message)};
}

// Keeps the number as well as the text, so a caller can use it without parsing the message.
BackupError BackupError::unsupported_version(std::int64_t version) {
  return {Kind::UnsupportedVersion, version, fmt::format("unsupported backup version {}", version)};
}

BackupError BackupError::store(std::string text) { return {Kind::Store, 0, std::move(text)}; }

BackupError store_error(const database::UserDataDatabaseError& error) { return BackupError::store(error.text); }

// Part seconds are cut off: 1999 gives "1970-01-01 00:00:01". The stores' unset time of 0 gives
// the empty text.
std::string backup_timestamp(std::int64_t milliseconds) {
  if (milliseconds < 1000) return {};
  const CivilTime t = civil_time(milliseconds / 1000);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Second 0 gives "1970-01-01T00:00:00Z". Years are padded to four digits but may grow longer for
// very large inputs.
std::string export_time_text(std::uint64_t seconds) {
  // Past the largest signed value the date no longer means anything; keep the arithmetic defined.
  const auto bounded = static_cast<std::int64_t>(
      std::min<std::uint64_t>(seconds, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  const CivilTime t = civil_time(bounded);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Key order is fixed by the order of these calls and matches the member tables, so both places
// have to change together.
std::string write_backup(const Backup& backup) {
  std::string out;
  ObjectWriter top(out, 0);
  top.string("appVersion", backup.app_version);
  top.array("customDictionary", backup.custom_dictionary, [](ObjectWriter& w, const CustomEntry& e) {
    w.string("createdAt", e.created_at);
    w.string("hanzi", e.hanzi);
    // Left out when unset, so an entry without an origin reads back without one.
    if (e.origin) w.integer("origin", *e.origin);
    w.string("roman", e.roman);
    w.string("updatedAt", e.updated_at);
  });
  top.string("exportedAt", backup.exported_at);
  top.array("learnedPhrases", backup.learned_phrases, [](ObjectWriter& w, const LearnedPhraseEntry& e) {
    w.string("hanzi", e.hanzi);
    w.integer("learnCount", e.learn_count);
    w.string("roman", e.roman);
    w.string("updatedAt", e.updated_at);
  });
  top.string("platform", backup.platform);
  top.array("userAssociation", backup.user_association, [](ObjectWriter& w, const AssociationEntry& e) {
    w.integer("count", e.count);
    w.string("lastUsed", e.last_used);
    w.string("nextTl", e.next_tl);
    w.string("nextWord", e.next_word);
    // A missing reading is written as an empty string, so after a round trip the optional holds ""
    // and no longer compares equal to an unset one.
    w.string("prevTl", e.prev_tl.value_or(""));
    w.string("prevWord", e.prev_word);
  });
  top.array("userFrequency", backup.user_frequency, [](ObjectWriter& w, const FrequencyEntry& e) {
    // Leaving out a zero count or an empty time loses nothing, because the reader's defaults are
    // the same values.
    if (e.abbrev_count != 0) w.integer("abbrevCount", e.abbrev_count);
    if (!e.abbrev_last_used.empty()) w.string("abbrevLastUsed", e.abbrev_last_used);
    w.integer("count", e.count);
    w.string("lastUsed", e.last_used);
    w.string("tl", e.tl.value_or(""));
    w.string("word", e.word);
  });
  top.integer("version", backup.version);
  top.close();
  return out;
}

std::expected<Backup, BackupError> read_backup(std::string_view bytes) {
  // Checked separately because a byte-order mark is valid UTF-8 and the parser would silently skip
  // it.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(BackupError::unreadable("a byte-order mark is not JSON (line 1, column 1)"));
  }
  // Covers the whole input before parsing, so the texts the reader stores are known to be valid.
  if (!unicode::is_valid_utf8(bytes)) return std::unexpected(BackupError::unreadable("the file is not UTF-8 text"));
  // Surrounding white space is skipped here: the parser's lexer is far slower per byte, and padding can be large.
  const auto json_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!bytes.empty() && json_space(bytes.front())) bytes.remove_prefix(1);
  while (!bytes.empty() && json_space(bytes.back())) bytes.remove_suffix(1);
  Backup backup;
  BackupReader reader(backup);
  try {
    // A false result comes either from a handler that refused a value or from a syntax error; both
    // leave their message in the reader.
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader, nlohmann::detail::input_format_t::json,
                         /*strict=*/true)) {
      return std::unexpected(
          BackupError::unreadable(reader.error().empty() ? std::string("malformed JSON") : reader.error()));
    }
  } catch (const std::exception& failure) {
    // Other exceptions, such as a failed allocation, are also turned into an unreadable result
    // instead of leaving this function.
    return std::unexpected(BackupError::unreadable(failure.what()));
  }
  return backup;
}

}  // namespace palvo::userdata::backup
