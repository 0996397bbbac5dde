/*
 * Turns wire bytes into a protobuf message in two stages: a `Walker` reads them against the
 * message descriptor, then the protobuf runtime parses what passed. The walk recurses through
 * `message`, `declared` and `packed`, with `skip` consuming undeclared fields; all of them advance
 * one shared read position. A first walk only checks. If it finds that re-framing would change the
 * bytes, a second walk writes the re-framed copy, and the runtime gets that instead of the input.
 * Errors start as a bare reason and gather their path of enclosing fields as the recursion
 * returns.
 */
#include "engine/common/strict_decode.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <unicode/utf8.h>

#include <fmt/core.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace palvo::common {
namespace {

namespace pb = google::protobuf;

// The low three bits of a field key. Values 6 and 7 have no meaning in the wire format, so the
// walker's checks rely on `kThirtyTwoBit` being the highest valid value.
enum WireType : std::uint32_t {
  kVarint = 0,
  kSixtyFourBit = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kThirtyTwoBit = 5,
};

std::string_view wire_type_name(std::uint32_t wire_type) {
  switch (wire_type) {
    case kVarint: return "Varint";
    case kSixtyFourBit: return "SixtyFourBit";
    case kLengthDelimited: return "LengthDelimited";
    case kStartGroup: return "StartGroup";
    case kEndGroup: return "EndGroup";
    case kThirtyTwoBit: return "ThirtyTwoBit";
  }
  return "Unknown";
}

// The wire type a single value of the field travels with.
std::uint32_t own_wire_type(const pb::FieldDescriptor& field) {
  switch (field.type()) {
    case pb::FieldDescriptor::TYPE_DOUBLE:
    case pb::FieldDescriptor::TYPE_FIXED64:
    case pb::FieldDescriptor::TYPE_SFIXED64: return kSixtyFourBit;
    case pb::FieldDescriptor::TYPE_FLOAT:
    case pb::FieldDescriptor::TYPE_FIXED32:
    case pb::FieldDescriptor::TYPE_SFIXED32: return kThirtyTwoBit;
    case pb::FieldDescriptor::TYPE_STRING:
    case pb::FieldDescriptor::TYPE_BYTES:
    case pb::FieldDescriptor::TYPE_MESSAGE: return kLengthDelimited;
    case pb::FieldDescriptor::TYPE_GROUP: return kStartGroup;
    // The integer, bool and enum types, zigzag-encoded ones included, all travel as varints.
    default: return kVarint;
  }
}

// `length` must fit in 32 signed bits, because `U8_NEXT` works with such indices; `strict_decode`
// refuses larger inputs before any text gets here. Empty text is valid.
bool is_valid_utf8(const std::uint8_t* data, std::size_t length) {
  const auto* s = data;
  const auto n = static_cast<std::int32_t>(length);
  std::int32_t i = 0;
  while (i < n) {
    // Runs of ASCII (most readings and keys) eight bytes at a time.
    while (n - i >= 8) {
      // Copied out with `memcpy` because the text may start at any alignment. The mask tests the
      // top bit of each of the eight bytes, so byte order does not matter. An 11-byte ASCII text
      // takes one such step and leaves three bytes to `U8_NEXT`.
      std::uint64_t eight = 0;
      std::memcpy(&eight, s + i, sizeof eight);
      // `i` stays at the start of this block: `U8_NEXT` decodes one character from there, and the
      // outer loop then tries the fast path again.
      if ((eight & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // `U8_NEXT` yields a negative value for any ill-formed sequence, including one cut off by the
    // end of the text.
    if (c < 0) return false;
  }
  return true;
}

// Writes the shortest form, low seven bits first, with the top bit set on every byte but the last:
// 300 becomes 0xAC 0x02, and 0 is still one byte.
void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void put_key(std::string& out, int number, std::uint32_t wire_type) {
  // Field 5 with a length-delimited value gives (5 << 3) | 2 = 42, one byte; from field 16 on the
  // key takes at least two.
  put_varint(out, (static_cast<std::uint64_t>(number) << 3) | wire_type);
}

// The trail starts empty; `message` adds a step at each level the error passes on its way out.
DecodeError failure(std::string reason) { return DecodeError{{}, std::move(reason)}; }

// The declared field with this number. Most messages declare their fields in number order from 1, and then the
// field in that place is the one, without the descriptor's table look-up (a long answer has thousands of fields).
const pb::FieldDescriptor* field_numbered(const pb::Descriptor& type, int number) {
  // With fields numbered 1, 2 and 4, number 3 finds field 4 in its place and number 4 exceeds the
  // count of three, so both fall through to the look-up, which returns null for 3.
  if (number >= 1 && number <= type.field_count()) {
    const pb::FieldDescriptor* in_place = type.field(number - 1);
    if (in_place->number() == number) return in_place;
  }
  return type.FindFieldByNumber(number);
}

using Result = std::expected<void, DecodeError>;

// One pass over the input. Reads are bounded by the whole input; a nested message whose fields run past its own
// length is caught when its loop ends. Without an output the pass only checks, and notes whether the re-framed
// bytes would be the input itself (every field declared, every key and length written in its shortest form).
class Walker {
 public:
  explicit Walker(std::span<const std::uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

  // `limit` is an offset into the whole input, not a length. `budget` is how many more levels may
  // open below this one. On failure `out` may hold part of the fields, so callers must drop it.
  Result message(const pb::Descriptor& type, std::size_t limit, int budget, std::string* out) {
    while (pos_ < limit) {
      std::uint64_t key = 0;
      if (!read_varint(key)) return std::unexpected(failure("invalid varint"));
      // With the key held to 32 bits, the field number is at most 536870911 and the cast to `int`
      // below cannot overflow.
      if (key > 0xFFFFFFFFull) return std::unexpected(failure(fmt::format("invalid key value: {}", key)));
      const auto wire_type = static_cast<std::uint32_t>(key & 7);
      if (wire_type > kThirtyTwoBit) {
        return std::unexpected(failure(fmt::format("invalid wire type value: {}", wire_type)));
      }
      const auto number = static_cast<int>(key >> 3);
      if (number == 0) return std::unexpected(failure("invalid tag value: 0"));

      const pb::FieldDescriptor* field = field_numbered(type, number);
      // A declared group is treated like an undeclared field: it is read over and left out of the
      // re-framed bytes.
      if (field == nullptr || field->type() == pb::FieldDescriptor::TYPE_GROUP) {
        same_as_input_ = false;
        if (auto skipped = skip(wire_type, number, budget); !skipped) return skipped;
        continue;
      }
      if (auto read = declared(*field, wire_type, budget, out); !read) {
        // Map entries are named by their map field alone.
        if (!type.options().map_entry()) {
          // `real_containing_oneof` ignores the synthetic oneof behind a proto3 `optional` field,
          // so such a field appears under its own name.
          const pb::OneofDescriptor* oneof = field->real_containing_oneof();
          read.error().trail.push_back({type.name(), oneof != nullptr ? oneof->name() : field->name()});
        }
        return read;
      }
    }
    // Reads inside a nested message may pass its `limit`. If its length says 3 but it holds a
    // string with a prefix of 5, key, prefix and text take 7 bytes and the position ends 4 too
    // far.
    if (pos_ != limit) return std::unexpected(failure("delimited length exceeded"));
    return {};
  }

  std::size_t size() const { return size_; }
  // Meaningful only after a walk that succeeded, since a failed one stops before seeing the rest.
  bool same_as_input() const { return same_as_input_; }

 private:
  bool read_varint(std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 10; ++i) {
      if (pos_ >= size_) return false;
      const std::uint8_t byte = data_[pos_++];
      // Nine bytes carry 63 bits, so the tenth has room for one more; a larger value there would
      // overflow 64 bits or continue past ten bytes.
      if (i == 9 && byte > 1) return false;
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80) {
        // 0x81 0x00 decodes to 1, just as 0x01 does; a final zero byte adds nothing, so
        // `put_varint` would write fewer bytes.
        if (i > 0 && byte == 0) same_as_input_ = false;  // a longer form than the one written back
        return true;
      }
    }
    return false;
  }

  // Reads a length prefix and checks that many bytes remain.
  std::expected<std::size_t, DecodeError> read_length() {
    std::uint64_t length = 0;
    if (!read_varint(length)) return std::unexpected(failure("invalid varint"));
    // Compared by subtraction because `pos_` never exceeds `size_`, whereas `pos_ + length` could
    // wrap for a huge length.
    if (length > size_ - pos_) return std::unexpected(failure("buffer underflow"));
    return static_cast<std::size_t>(length);
  }

  Result advance(std::size_t count) {
    if (count > size_ - pos_) return std::unexpected(failure("buffer underflow"));
    pos_ += count;
    return {};
  }

  Result skip(std::uint32_t wire_type, int number, int budget) {
    // Checked for plain values too, not just groups. A group met with a budget of 1 may be empty,
    // but a varint inside it is skipped with a budget of 0 and fails.
    if (budget <= 0) return std::unexpected(failure("recursion limit reached"));
    switch (wire_type) {
      case kVarint: {
        std::uint64_t ignored = 0;
        if (!read_varint(ignored)) return std::unexpected(failure("invalid varint"));
        return {};
      }
      case kSixtyFourBit: return advance(8);
      case kThirtyTwoBit: return advance(4);
      case kLengthDelimited: {
        auto length = read_length();
        if (!length) return std::unexpected(std::move(length.error()));
        pos_ += *length;
        return {};
      }
      case kStartGroup:
        for (;;) {
          std::uint64_t key = 0;
          if (!read_varint(key)) return std::unexpected(failure("invalid varint"));
          if (key > 0xFFFFFFFFull) return std::unexpected(failure(fmt::format("invalid key value: {}", key)));
          const auto inner_type = static_cast<std::uint32_t>(key & 7);
          if (inner_type > kThirtyTwoBit) {
            return std::unexpected(failure(fmt::format("invalid wire type value: {}", inner_type)));
          }
          const auto inner_number = static_cast<int>(key >> 3);
          if (inner_number == 0) return std::unexpected(failure("invalid tag value: 0"));
          // Handled before the recursive call, so closing a group costs no budget. The number must
          // match the group's own, which keeps nested groups properly paired.
          if (inner_type == kEndGroup) {
            if (inner_number != number) return std::unexpected(failure("unexpected end group tag"));
            return {};
          }
          if (auto skipped = skip(inner_type, inner_number, budget - 1); !skipped) return skipped;
        }
      // Only an end-group key reaches this, one with no group open at this level; callers have
      // already refused 6 and 7.
      default: return std::unexpected(failure("unexpected end group tag"));
    }
  }

  Result wrong_wire_type(std::uint32_t met, std::uint32_t expected) {
    return std::unexpected(
        failure(fmt::format("invalid wire type: {} (expected {})", wire_type_name(met), wire_type_name(expected))));
  }

  Result declared(const pb::FieldDescriptor& field, std::uint32_t wire_type, int budget, std::string* out) {
    const std::uint32_t expected = own_wire_type(field);
    // Repeated scalars are accepted both packed and one by one, however the field is declared.
    // Strings, bytes and messages are excluded because their single values are length-delimited
    // already.
    const bool packable = field.is_repeated() && expected != kLengthDelimited;
    if (packable && wire_type == kLengthDelimited) return packed(field, expected, out);
    if (wire_type != expected) return wrong_wire_type(wire_type, expected);

    // The key has been consumed, so this is where the value begins; fixed-width values are copied
    // from here unchanged.
    const std::size_t start = pos_;
    switch (expected) {
      case kVarint: {
        std::uint64_t value = 0;
        if (!read_varint(value)) return std::unexpected(failure("invalid varint"));
        if (out) {
          put_key(*out, field.number(), kVarint);
          put_varint(*out, value);
        }
        return {};
      }
      case kSixtyFourBit:
      case kThirtyTwoBit: {
        if (auto moved = advance(expected == kSixtyFourBit ? 8 : 4); !moved) return moved;
        if (out) {
          put_key(*out, field.number(), expected);
          out->append(reinterpret_cast<const char*>(data_ + start), pos_ - start);
        }
        return {};
      }
      default: break;
    }

    if (field.type() == pb::FieldDescriptor::TYPE_MESSAGE) {
      if (budget <= 0) return std::unexpected(failure("recursion limit reached"));
      std::uint64_t length = 0;
      if (!read_varint(length)) return std::unexpected(failure("invalid varint"));
      if (length > size_ - pos_) return std::unexpected(failure("buffer underflow"));
      if (!out) return message(*field.message_type(), pos_ + length, budget - 1, nullptr);
      // Built apart because the length prefix comes first and the size may shrink: a 5-byte
      // message that loses a 2-byte undeclared field is written back with length 3.
      std::string nested;
      if (auto read = message(*field.message_type(), pos_ + length, budget - 1, &nested); !read) return read;
      put_key(*out, field.number(), kLengthDelimited);
      put_varint(*out, nested.size());
      *out += nested;
      return {};
    }

    auto length = read_length();
    if (!length) return std::unexpected(std::move(length.error()));
    const std::uint8_t* text = data_ + pos_;
    // Only `string` fields are checked; `bytes` fields may hold anything.
    if (field.type() == pb::FieldDescriptor::TYPE_STRING && !is_valid_utf8(text, *length)) {
      return std::unexpected(failure("invalid string value: data is not UTF-8 encoded"));
    }
    pos_ += *length;
    if (out) {
      put_key(*out, field.number(), kLengthDelimited);
      put_varint(*out, *length);
      out->append(reinterpret_cast<const char*>(text), *length);
    }
    return {};
  }

  // A packed run of a repeated scalar: every element must be whole and inside the run.
  Result packed(const pb::FieldDescriptor& field, std::uint32_t element_type, std::string* out) {
    auto length = read_length();
    if (!length) return std::unexpected(std::move(length.error()));
    const std::size_t start = pos_;
    const std::size_t limit = pos_ + *length;
    if (element_type == kVarint) {
      // Saved after the run's length is read, so an overlong length still counts as a difference
      // while overlong elements do not. Both ways of decoding hand those elements to the runtime
      // untouched.
      const bool same = same_as_input_;  // elements are copied as they stand
      while (pos_ < limit) {
        std::uint64_t ignored = 0;
        if (!read_varint(ignored)) return std::unexpected(failure("invalid varint"));
      }
      same_as_input_ = same;
      // `read_varint` is bounded by the whole input, so the last element can run past the end of
      // the run.
      if (pos_ != limit) return std::unexpected(failure("delimited length exceeded"));
    } else {
      const std::size_t width = element_type == kSixtyFourBit ? 8 : 4;
      // A run of 10 bytes of 4-byte elements leaves 2 over and is refused.
      if (*length % width != 0) return std::unexpected(failure("delimited length exceeded"));
      pos_ = limit;
    }
    if (out) {
      put_key(*out, field.number(), kLengthDelimited);
      put_varint(*out, *length);
      out->append(reinterpret_cast<const char*>(data_ + start), *length);
    }
    return {};
  }

  // Not owned: the input must outlive the walker.
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  // Starts true and drops to false at the first difference; only `packed` sets it back, to the
  // value it held before the elements.
  bool same_as_input_ = true;
};

}  // namespace

std::string DecodeError::description() const {
  std::string text = "failed to decode Protobuf message: ";
  for (const Step& step : trail) {
    text += step.message;
    text += '.';
    text += step.field;
    text += ": ";
  }
  text += reason;
  return text;
}

std::expected<void, DecodeError> strict_decode(std::span<const std::uint8_t> bytes, google::protobuf::Message& out,
                                               int nesting_budget) {
  out.Clear();
  // The protobuf runtime reads at most 2 GiB, and text lengths are checked with 32-bit indices.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(failure("message too large"));
  // Checked first without re-framing: most messages come framed as they would be written back, and then the
  // input itself is what the runtime reads (a large answer was copied once per level of nesting).
  Walker checker(bytes);
  if (auto walked = checker.message(*out.GetDescriptor(), checker.size(), nesting_budget, nullptr); !walked) {
    return walked;
  }
  std::string checked;
  // A new walker is needed because the first stands at the end of the input. Reserving the input's
  // size is enough, since dropping fields and shortening keys and lengths never makes the result
  // longer.
  if (!checker.same_as_input()) {
    Walker walker(bytes);
    checked.reserve(bytes.size());
    if (auto walked = walker.message(*out.GetDescriptor(), walker.size(), nesting_budget, &checked); !walked) {
      return walked;
    }
  }
  // The checked bytes hold declared fields only, framed canonically, so the runtime sees nothing it could keep as
  // unknown and nothing it would refuse; a refusal here would be a fault of the walk above.
  const bool parsed = checker.same_as_input()
                          ? out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))
                          : out.ParseFromString(checked);
  if (!parsed) {
    // A refused parse may already have filled some fields.
    out.Clear();
    return std::unexpected(failure("the message was refused after checking"));
  }
  return {};
}

std::expected<void, DecodeError> strict_decode(std::string_view bytes, google::protobuf::Message& out,
                                               int nesting_budget) {
  // Views the same bytes under another type, without a copy.
  return strict_decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out,
                       nesting_budget);
}

void link_field_types(const google::protobuf::Descriptor& top) {
  std::vector<const pb::Descriptor*> pending{&top};
  // Message types may contain themselves or each other; a type enters `pending` only when first
  // added here, so the loop ends.
  std::unordered_set<const pb::Descriptor*> seen{&top};
  while (!pending.empty()) {
    const pb::Descriptor* message = pending.back();
    pending.pop_back();
    for (int i = 0; i < message->field_count(); ++i) {
      const pb::FieldDescriptor& field = *message->field(i);
      (void)field.enum_type();
      // Asking for the type is what links it, as with the enum call above whose result is
      // discarded. Fields that are not messages give null.
      if (const pb::Descriptor* type = field.message_type(); type != nullptr && seen.insert(type).second) {
        pending.push_back(type);
      }
    }
  }
}

}  // namespace palvo::common
