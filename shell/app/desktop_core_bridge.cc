/*
 * Carries desktop requests to the core and turns the answer bytes into something the shell can
 * use. `response` decodes them into a message, and `roundtrip` also insists on an OK and the
 * expected kind of reply. `sessionAnswer` first tries a hand-written reader that copies no text,
 * and turns to protobuf whenever that reader declines. What it returns points into the
 * `ReplyArena` it was given, so it has to be used before that arena takes the next answer.
 */
#include "shell/app/desktop_core_bridge.h"

#include <utility>

#include "engine/ffi/palvo_core.h"
#include "shell/app/codec.h"
#include "shell/app/debug_logger.h"
#include "shell/platform/directories.h"

namespace palvo::shell {

// Takes over the core's buffer, which the destructor will free. A null pointer in `core_` means
// that there is no such buffer.
DesktopCoreBridge::Answer DesktopCoreBridge::Answer::ofCore(PalvoByteVector vector) {
  Answer answer;
  answer.core_ = vector;
  return answer;
}

// The source is left with a null pointer, so that only one of the two objects frees the buffer.
DesktopCoreBridge::Answer::Answer(Answer&& other) noexcept
    : made_(std::move(other.made_)), core_(std::exchange(other.core_, PalvoByteVector{0, nullptr, 0})) {}

DesktopCoreBridge::Answer& DesktopCoreBridge::Answer::operator=(Answer&& other) noexcept {
  // Moving an answer onto itself would otherwise free its buffer and then keep the dangling
  // pointer.
  if (this != &other) {
    if (core_.ptr != nullptr) palvo_byte_vector_free(core_);
    made_ = std::move(other.made_);
    core_ = std::exchange(other.core_, PalvoByteVector{0, nullptr, 0});
  }
  return *this;
}

DesktopCoreBridge::Answer::~Answer() {
  if (core_.ptr != nullptr) palvo_byte_vector_free(core_);
}

// The span only borrows: it is valid as long as the buffer behind it is owned by an answer.
std::span<const std::uint8_t> DesktopCoreBridge::Answer::bytes() const {
  if (core_.ptr != nullptr) return {core_.ptr, core_.len};
  return made_;
}

DesktopCoreBridge::Answer DesktopCoreBridge::send(std::span<const std::uint8_t> request) {
  return Answer::ofCore(desktop_request_bytes(request.data(), request.size()));
}

namespace {

// 64 KiB hold the answer of a key with a few hundred candidates; a larger one adds blocks for its own life.
constexpr std::size_t kReplyBlockBytes = 64 * 1024;

// The arena works inside `block` before it asks for more memory, so the block has to outlive it.
google::protobuf::ArenaOptions arena_options(char* block) {
  google::protobuf::ArenaOptions options;
  options.initial_block = block;
  options.initial_block_size = kReplyBlockBytes;
  return options;
}

// Encodes `request` with `settings` as its snapshot and hands it to the core: the answer's bytes.
std::expected<DesktopCoreBridge::Answer, DesktopCoreBridge::SeamFailure> exchange_bytes(
    desktop_shell::DesktopRequest& request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, const DesktopCoreBridge::Transport& transport) {
  if (settings) {
    *request.mutable_settings() = *settings;
  } else {
    // Drops a snapshot the request may already carry, so that what is sent depends on `settings`
    // alone.
    request.clear_settings();
  }
  auto bytes = codec::encode(request);
  if (!bytes) {
    DebugLogger().log(std::string(op) + ": encode failed: " + bytes.error());
    // The transport has not been called at this point, so the core has seen nothing of this
    // request.
    return std::unexpected(DesktopCoreBridge::SeamFailure::notSent);
  }
  return transport(*bytes);
}

// The same, the answer decoded into `into`.
std::optional<DesktopCoreBridge::SeamFailure> exchange(desktop_shell::DesktopRequest& request,
                                                       const std::optional<desktop_shell::SettingsSnapshot>& settings,
                                                       std::string_view op,
                                                       const DesktopCoreBridge::Transport& transport,
                                                       desktop_shell::DesktopResponse& into) {
  const auto answer = exchange_bytes(request, settings, op, transport);
  if (!answer) return answer.error();
  // Unlike `notSent`, this comes after the transport has run, so the request may already have had
  // its effect.
  if (!codec::decode(answer->bytes(), into)) return DesktopCoreBridge::SeamFailure::undecodable;
  return std::nullopt;
}

// The reading of a session answer's bytes. Every read answers false where protobuf has to decide instead; nothing
// is read past the end.
class Reader {
 public:
  Reader(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}

  bool done() const { return at_ == end_; }

  // A field's number and wire type.
  bool key(std::uint32_t& number, std::uint32_t& wireType) {
    std::uint64_t key = 0;
    if (!varint(key) || key > 0xFFFFFFFFu) return false;
    // The low three bits are the wire type and the rest is the field number: 0x1A (26) is field 3
    // with wire type 2.
    number = static_cast<std::uint32_t>(key >> 3);
    wireType = static_cast<std::uint32_t>(key & 7);
    return true;
  }

  // Seven bits per byte, lowest group first, with the top bit set while more bytes follow: 0xAC
  // 0x02 is 44 + 2 * 128 = 300.
  bool varint(std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 10; ++i) {
      if (at_ == end_) return false;
      const std::uint8_t byte = *at_++;
      // Nine bytes have filled 63 bits, so the tenth can add only the last one; anything above 1
      // would not fit 64 bits.
      if (i == 9 && byte > 1) return false;
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80) return true;
    }
    return false;
  }

  // A 32-bit number; a longer value is left to protobuf.
  bool number(std::uint32_t& out) {
    std::uint64_t value = 0;
    if (!varint(value) || value > 0xFFFFFFFFu) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
  }

  bool flag(bool& out) {
    std::uint64_t value = 0;
    // Protobuf takes any non-zero value as true; here anything but 0 and 1 is left to it.
    if (!varint(value) || value > 1) return false;
    out = value == 1;
    return true;
  }

  bool delimited(Reader& inner) {
    std::uint64_t length = 0;
    // The length is compared with what remains before any pointer is moved, so neither reader can
    // reach past `end_`.
    if (!varint(length) || length > static_cast<std::uint64_t>(end_ - at_)) return false;
    inner = Reader(at_, at_ + length);
    at_ += length;
    return true;
  }

  // The view points into the answer's bytes and lives no longer than they do. Text that is not
  // UTF-8 also answers false, which leaves the verdict to protobuf.
  bool text(std::string_view& out) {
    Reader inner(nullptr, nullptr);
    if (!delimited(inner)) return false;
    out = std::string_view(reinterpret_cast<const char*>(inner.at_), static_cast<std::size_t>(inner.end_ - inner.at_));
    return platform::is_valid_utf8(out);
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// The two wire types read here: variable-length numbers, and values preceded by their length
// (texts and nested messages). The callbacks refuse a field of another type.
constexpr std::uint32_t kVarint = 0;
constexpr std::uint32_t kDelimited = 2;

// Reads the fields of one message: `field(number, wireType, reader)` reads one or answers false. A field seen
// before is left to protobuf (it merges repeats of a singular field), so `once` keeps the numbers seen.
template <class Field>
bool each_field(Reader reader, Field&& field) {
  std::uint32_t seen = 0;  // the singular fields read, by number (every number read here is below 32)
  while (!reader.done()) {
    std::uint32_t number = 0;
    std::uint32_t wireType = 0;
    // Zero is not a valid field number, and 32 or more would shift past the end of the mask.
    if (!reader.key(number, wireType) || number == 0 || number >= 32) return false;
    const std::uint32_t bit = 1u << number;
    // The callback must consume the whole value through `reader`; otherwise the next key would be
    // read from the middle of it.
    const int read = field(number, wireType, reader);
    if (read <= 0) return false;
    if (read == 1) {  // a singular field
      // In a session reply, two effects (field 3) are fine, but a second `handled` (field 2) ends
      // the read.
      if (seen & bit) return false;
      seen |= bit;
    }
  }
  return true;
}

// What a field callback answers: `kRefused` ends the whole read, `kSingular` is accepted once per
// message, and `kRepeated` any number of times.
constexpr int kRefused = 0;
constexpr int kSingular = 1;
constexpr int kRepeated = 2;

int singular(bool read) { return read ? kSingular : kRefused; }

bool empty_message(Reader& reader) {
  Reader inner(nullptr, nullptr);
  // Even one field inside is refused, since there is no place to keep it.
  return reader.delimited(inner) && inner.done();
}

using SessionAnswer = DesktopCoreBridge::SessionAnswer;

bool cell(Reader reader, SessionAnswer::Cell& out) {
  return each_field(reader, [&](std::uint32_t number, std::uint32_t wireType, Reader& at) {
    if (wireType != kDelimited) return kRefused;
    if (number == 1) return singular(at.text(out.text));
    // `emplace` makes the annotation present before it is read, so an empty annotation stays
    // distinct from a missing one.
    if (number == 2) return singular(at.text(out.annotation.emplace()));
    return kRefused;
  });
}

bool candidates_changed(Reader reader, SessionAnswer::Effect& out, std::vector<SessionAnswer::Cell>& cells) {
  // The cells of all effects share one vector, and each effect keeps a start and a count. If three
  // cells are already there and this list brings two, `firstCell` is 3 and `cellCount` is 2.
  // Positions stay right when the vector grows, where pointers would not.
  out.firstCell = cells.size();
  const bool read = each_field(reader, [&](std::uint32_t number, std::uint32_t wireType, Reader& at) {
    switch (number) {
      case 1: {
        Reader inner(nullptr, nullptr);
        if (wireType != kDelimited || !at.delimited(inner) || !cell(inner, cells.emplace_back())) return kRefused;
        return kRepeated;
      }
      case 2: return singular(wireType == kVarint && at.flag(out.leadsWithLiteralRoman));
      case 3: return singular(wireType == kVarint && at.number(out.anchorEndUtf16));
      default: return kRefused;
    }
  });
  out.cellCount = cells.size() - out.firstCell;
  return read;
}

// One effect with exactly one member.
bool effect(Reader reader, SessionAnswer::Effect& out, std::vector<SessionAnswer::Cell>& cells) {
  using Wire = desktop_shell::Effect;
  return each_field(reader, [&](std::uint32_t number, std::uint32_t wireType, Reader& at) {
    // `kind` doubles as the mark that a member was read. A second member in the same effect is
    // refused, because choosing between them is protobuf's task.
    if (wireType != kDelimited || out.kind != Wire::EFFECT_NOT_SET) return kRefused;
    // Set before the number is known to be one of the cases below; an unknown number is refused
    // there, and the caller then discards the answer.
    out.kind = static_cast<Wire::EffectCase>(number);
    Reader inner(nullptr, nullptr);
    switch (number) {
      case Wire::kSetMarkedText:
        return singular(at.delimited(inner) && each_field(inner, [&](std::uint32_t n, std::uint32_t w, Reader& in) {
          if (n == 1 && w == kDelimited) return singular(in.text(out.text));
          if (n == 2 && w == kVarint) return singular(in.number(out.caretUtf16));
          return kRefused;
        }));
      // Both carry one text as field 1, so one reading serves them, although the message classes
      // call it `text` in one and `replacement` in the other.
      case Wire::kInsertText:
      case Wire::kSwapPrecedingSpace:
        return singular(at.delimited(inner) && each_field(inner, [&](std::uint32_t n, std::uint32_t w, Reader& in) {
          return singular(n == 1 && w == kDelimited && in.text(out.text));
        }));
      case Wire::kCandidatesChanged:
        return singular(at.delimited(inner) && candidates_changed(inner, out, cells));
      case Wire::kNavigate:
        return singular(at.delimited(inner) && each_field(inner, [&](std::uint32_t n, std::uint32_t w, Reader& in) {
          std::uint32_t direction = 0;
          // The direction is kept as an int, so values above 0x7FFFFFFF are refused before the
          // cast.
          if (n != 1 || w != kVarint || !in.number(direction) || direction > 0x7FFFFFFF) return kRefused;
          out.direction = static_cast<int>(direction);
          return kSingular;
        }));
      case Wire::kTpsKeyboardKeyTyped:
        return singular(at.delimited(inner) && each_field(inner, [&](std::uint32_t n, std::uint32_t w, Reader& in) {
          if (n == 1 && w == kVarint) return singular(in.number(out.row));
          if (n == 2 && w == kVarint) return singular(in.number(out.cap));
          return kRefused;
        }));
      case Wire::kClearMarkedText:
      case Wire::kArmSwap:
      case Wire::kCandidatesClosed:
        return singular(empty_message(at));
      default:
        return kRefused;
    }
  });
}

bool session_reply(Reader reader, SessionAnswer& out) {
  return each_field(reader, [&](std::uint32_t number, std::uint32_t wireType, Reader& at) {
    switch (number) {
      case 1: return singular(wireType == kVarint && at.flag(out.ignored));
      case 2: return singular(wireType == kVarint && at.flag(out.handled));
      case 3: {
        Reader inner(nullptr, nullptr);
        if (wireType != kDelimited || !at.delimited(inner)) return kRefused;
        // The reference stays valid while the effect is read, because only `cells` grows in the
        // meantime.
        SessionAnswer::Effect& read = out.effects.emplace_back();
        // An effect of zero length reads without complaint and leaves `kind` unset, so that case
        // needs its own test.
        if (!effect(inner, read, out.cells) || read.kind == desktop_shell::Effect::EFFECT_NOT_SET) return kRefused;
        return kRepeated;
      }
      case 4: return singular(wireType == kVarint && at.flag(out.isComposing));
      default: return kRefused;
    }
  });
}

}  // namespace

// The arena is built on the block, so `block_` has to be initialised first and destroyed last.
// Members follow their order of declaration in the class, so that order matters.
DesktopCoreBridge::ReplyArena::ReplyArena()
    : block_(std::make_unique<char[]>(kReplyBlockBytes)), arena_(arena_options(block_.get())) {}

desktop_shell::DesktopResponse& DesktopCoreBridge::ReplyArena::fresh() {
  // Destroys whatever the arena made before, so references from an earlier call end here. The new
  // message belongs to the arena and must not be deleted.
  arena_.Reset();
  return *google::protobuf::Arena::CreateMessage<desktop_shell::DesktopResponse>(&arena_);
}

std::expected<desktop_shell::DesktopResponse, DesktopCoreBridge::SeamFailure> DesktopCoreBridge::response(
    desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, const Transport& transport) {
  desktop_shell::DesktopResponse decoded;
  if (auto failed = exchange(request, settings, op, transport, decoded)) return std::unexpected(*failed);
  return decoded;
}

std::expected<const desktop_shell::DesktopResponse*, DesktopCoreBridge::SeamFailure> DesktopCoreBridge::response(
    desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, ReplyArena& into, const Transport& transport) {
  desktop_shell::DesktopResponse& decoded = into.fresh();
  if (auto failed = exchange(request, settings, op, transport, decoded)) return std::unexpected(*failed);
  // Points into the arena and is valid until `into` is made fresh again or destroyed.
  return &decoded;
}

void DesktopCoreBridge::SessionAnswer::clear() {
  error = 0;
  reply = desktop_shell::DesktopResponse::REPLY_NOT_SET;
  ignored = handled = isComposing = false;
  // Clearing a vector keeps its capacity, so an answer object used again for the next key seldom
  // has to allocate.
  effects.clear();
  cells.clear();
}

// Reads an answer made up of an error code and a session reply, without building a message. False
// does not mean that the bytes are broken, only that protobuf has to read them.
bool DesktopCoreBridge::readSessionAnswer(std::span<const std::uint8_t> bytes, SessionAnswer& into) {
  into.clear();
  const bool read = each_field(Reader(bytes.data(), bytes.data() + bytes.size()),
                               [&](std::uint32_t number, std::uint32_t wireType, Reader& at) {
    if (number == 1) {  // error: an open enumeration, whose negative values are left to protobuf
      std::uint32_t error = 0;
      if (wireType != kVarint || !at.number(error) || error > 0x7FFFFFFF) return kRefused;
      into.error = static_cast<int>(error);
      return kSingular;
    }
    // A reply of another kind is refused too; the protobuf path then reports which one it was.
    if (number != static_cast<std::uint32_t>(desktop_shell::DesktopResponse::kSession) || wireType != kDelimited)
      return kRefused;
    Reader inner(nullptr, nullptr);
    into.reply = desktop_shell::DesktopResponse::kSession;
    return singular(at.delimited(inner) && session_reply(inner, into));
  });
  // The fields are filled as they are read, so a refusal halfway would leave part of an answer
  // behind.
  if (!read) into.clear();
  return read;
}

// Fills the same structure from a decoded message. The texts are views into `response`, which
// therefore has to outlive `into`.
void DesktopCoreBridge::sessionAnswerOf(const desktop_shell::DesktopResponse& response, SessionAnswer& into) {
  into.clear();
  into.error = response.error();
  into.reply = response.reply_case();
  // For another kind of reply, `error` and `reply` are already set, so the caller can still see
  // what came instead.
  if (!response.has_session()) return;
  const auto& reply = response.session();
  into.ignored = reply.ignored();
  into.handled = reply.handled();
  into.isComposing = reply.is_composing();
  for (const auto& wire : reply.effects()) {
    SessionAnswer::Effect& effect = into.effects.emplace_back();
    effect.kind = wire.effect_case();
    switch (wire.effect_case()) {
      case desktop_shell::Effect::kSetMarkedText:
        effect.text = wire.set_marked_text().text();
        effect.caretUtf16 = wire.set_marked_text().caret_utf16();
        break;
      case desktop_shell::Effect::kInsertText: effect.text = wire.insert_text().text(); break;
      case desktop_shell::Effect::kSwapPrecedingSpace: effect.text = wire.swap_preceding_space().replacement(); break;
      case desktop_shell::Effect::kCandidatesChanged: {
        const auto& changed = wire.candidates_changed();
        effect.leadsWithLiteralRoman = changed.leads_with_literal_roman();
        effect.anchorEndUtf16 = changed.anchor_end_utf16();
        effect.firstCell = into.cells.size();
        effect.cellCount = static_cast<std::size_t>(changed.cells_size());
        for (const auto& cell : changed.cells()) {
          into.cells.push_back({cell.text(), cell.has_annotation() ? std::optional<std::string_view>(cell.annotation())
                                                                   : std::nullopt});
        }
        break;
      }
      case desktop_shell::Effect::kNavigate: effect.direction = wire.navigate().direction(); break;
      case desktop_shell::Effect::kTpsKeyboardKeyTyped:
        effect.row = wire.tps_keyboard_key_typed().row();
        effect.cap = wire.tps_keyboard_key_typed().cap();
        break;
      // An effect without a member, or of a kind not listed above, stays in the list with only its
      // `kind`, where the quick reader would have refused the answer.
      default: break;
    }
  }
}

std::expected<const DesktopCoreBridge::SessionAnswer*, DesktopCoreBridge::SeamFailure> DesktopCoreBridge::sessionAnswer(
    desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, ReplyArena& into, const Transport& transport) {
  auto answer = exchange_bytes(request, settings, op, transport);
  if (!answer) return std::unexpected(answer.error());
  // The bytes move into the arena before they are read, because the texts of the answer will point
  // into them and the local `answer` ends with this call. The previous answer's bytes are released
  // here, and its texts with them.
  into.bytes_ = std::move(*answer);
  if (readSessionAnswer(into.bytes_.bytes(), into.session_)) return &into.session_;
  // The quick reader declined, so protobuf decodes the same bytes. The message is made in the
  // arena because the texts taken from it have to outlast this call.
  desktop_shell::DesktopResponse& decoded = into.fresh();
  if (!codec::decode(into.bytes_.bytes(), decoded)) return std::unexpected(SeamFailure::undecodable);
  sessionAnswerOf(decoded, into.session_);
  return &into.session_;
}

std::optional<desktop_shell::DesktopResponse> DesktopCoreBridge::roundtrip(
    desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, desktop_shell::DesktopResponse::ReplyCase expected, const Transport& transport) {
  auto answer = response(std::move(request), settings, op, transport);
  if (!answer) return std::nullopt;
  // The error is tested before the kind of reply, so that the log names the core's error code and
  // not merely a missing reply.
  if (answer->error() != engine::OK) {
    DebugLogger().log(std::string(op) + ": core returned " + codec::error_code_name(answer->error()));
    return std::nullopt;
  }
  if (answer->reply_case() != expected) {
    DebugLogger().log(std::string(op) + ": expected reply missing, got " + codec::oneof_case_name(*answer, "reply"));
    return std::nullopt;
  }
  return std::move(*answer);
}

// An absent optional is not written at all, rather than sent as zero or an empty text; the
// modifiers are set every time. The texts are not checked here: `codec::encode` refuses the
// request later if one is not UTF-8.
desktop_shell::KeyEvent DesktopCoreBridge::keyEvent(const KeyEventSnapshot& snapshot) {
  desktop_shell::KeyEvent event;
  if (snapshot.keyCode) event.set_key_code(*snapshot.keyCode);
  if (snapshot.characters) event.set_characters(*snapshot.characters);
  if (snapshot.charactersIgnoringModifiers) event.set_characters_ignoring_modifiers(*snapshot.charactersIgnoringModifiers);
  event.set_modifier_flags(snapshot.modifiers);
  if (snapshot.specialKeyRawValue) event.set_special_key(*snapshot.specialKeyRawValue);
  return event;
}

}  // namespace palvo::shell
