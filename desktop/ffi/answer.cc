#include "desktop/ffi/answer.h"

#include "desktop/ffi/runtime.h"
#include "engine/common/log.h"
#include "engine/common/strict_decode.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <optional>

namespace palvo_macos_ffi {
namespace {

constexpr std::string_view kCategory = "palvo_macos_ffi";

using palvo::desktop_shell::Effect;
using palvo::desktop_shell::SessionReply;

// Tags of the fields written here by hand: (number << 3) | wire type.
constexpr std::uint8_t kErrorTag = 0x08;              // DesktopResponse.error, varint
constexpr std::uint8_t kSessionTag = 0x32;            // DesktopResponse.session, length-delimited
constexpr std::uint8_t kIgnoredTag = 0x08;            // SessionReply.ignored, varint
constexpr std::uint8_t kHandledTag = 0x10;            // SessionReply.handled, varint
constexpr std::uint8_t kEffectTag = 0x1A;             // SessionReply.effects, length-delimited
constexpr std::uint8_t kIsComposingTag = 0x20;        // SessionReply.is_composing, varint
constexpr std::uint8_t kCandidatesChangedTag = 0x32;  // Effect.candidates_changed, length-delimited

std::size_t varint_size(std::uint64_t value) { return google::protobuf::io::CodedOutputStream::VarintSize64(value); }

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void byte(std::uint8_t value) { out_.push_back(value); }
  void varint(std::uint64_t value) {
    std::uint8_t encoded[10];  // the longest varint
    std::uint8_t* const end = google::protobuf::io::CodedOutputStream::WriteVarint64ToArray(value, encoded);
    out_.insert(out_.end(), encoded, end);
  }
  void bytes(std::string_view data) { out_.insert(out_.end(), data.begin(), data.end()); }
  // A message whose size was just worked out (its cached sizes are current).
  void message(const google::protobuf::MessageLite& message, std::size_t size) {
    const std::size_t at = out_.size();
    out_.resize(at + size);
    message.SerializeWithCachedSizesToArray(out_.data() + at);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// The sizes of an effect, worked out before anything is written (every length comes first).
struct EffectSizes {
  std::size_t changed_tail = 0;  // a candidates_changed's own fields, after its cells
  std::size_t body = 0;          // the effect message
};

// A session reply with the cells of `cell_lists` in its candidates_changed effects, byte for byte as protobuf
// writes the whole message: fields in number order, unset scalars and empty texts left out.
std::vector<std::uint8_t> encode_session(const palvo::desktop_shell::DesktopResponse& response,
                                         const std::vector<std::string>& cell_lists) {
  const SessionReply& reply = response.session();
  std::vector<EffectSizes> sizes(static_cast<std::size_t>(reply.effects_size()));
  std::size_t reply_size = (reply.ignored() ? 2 : 0) + (reply.handled() ? 2 : 0) + (reply.is_composing() ? 2 : 0);
  std::size_t next = 0;
  for (int i = 0; i < reply.effects_size(); ++i) {
    const Effect& effect = reply.effects(i);
    EffectSizes& size = sizes[static_cast<std::size_t>(i)];
    if (effect.has_candidates_changed() && next < cell_lists.size()) {
      size.changed_tail = effect.candidates_changed().ByteSizeLong();
      const std::size_t changed = cell_lists[next++].size() + size.changed_tail;
      size.body = 1 + varint_size(changed) + changed;
    } else {
      size.body = effect.ByteSizeLong();
    }
    reply_size += 1 + varint_size(size.body) + size.body;
  }
  const auto error = static_cast<std::uint64_t>(static_cast<std::int64_t>(response.error()));
  std::vector<std::uint8_t> out;
  out.reserve((error != 0 ? 1 + varint_size(error) : 0) + 1 + varint_size(reply_size) + reply_size);
  Writer write(out);
  if (error != 0) {
    write.byte(kErrorTag);
    write.varint(error);
  }
  write.byte(kSessionTag);
  write.varint(reply_size);
  if (reply.ignored()) {
    write.byte(kIgnoredTag);
    write.byte(1);
  }
  if (reply.handled()) {
    write.byte(kHandledTag);
    write.byte(1);
  }
  next = 0;
  for (int i = 0; i < reply.effects_size(); ++i) {
    const Effect& effect = reply.effects(i);
    const EffectSizes& size = sizes[static_cast<std::size_t>(i)];
    write.byte(kEffectTag);
    write.varint(size.body);
    if (effect.has_candidates_changed() && next < cell_lists.size()) {
      const std::string& cells = cell_lists[next++];
      write.byte(kCandidatesChangedTag);
      write.varint(cells.size() + size.changed_tail);
      write.bytes(cells);  // field 1 comes before the message's own fields 2 and 3
      write.message(effect.candidates_changed(), size.changed_tail);
    } else {
      write.message(effect, size.body);
    }
  }
  if (reply.is_composing()) {
    write.byte(kIsComposingTag);
    write.byte(1);
  }
  return out;
}

constexpr std::uint32_t kSettingsField = 10;  // DesktopRequest.settings

// Where the one settings field of a request lies: its payload, and the whole field with its key and length.
struct SettingsField {
  std::span<const std::uint8_t> payload;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The request's settings field when the top level holds exactly one, length-delimited; nothing for none, for
// several (protobuf merges them) and for a top level this walk does not follow (groups, damage), which the
// strict decoder judges.
std::optional<SettingsField> lone_settings_field(std::span<const std::uint8_t> bytes) {
  namespace io = google::protobuf::io;
  io::CodedInputStream input(bytes.data(), static_cast<int>(bytes.size()));
  std::optional<SettingsField> found;
  while (true) {
    const auto begin = static_cast<std::size_t>(input.CurrentPosition());
    const std::uint32_t tag = input.ReadTag();
    if (tag == 0) return input.ConsumedEntireMessage() && begin == bytes.size() ? found : std::nullopt;
    const std::uint32_t number = tag >> 3;
    switch (tag & 7) {
      case 0: {
        std::uint64_t ignored = 0;
        if (number == kSettingsField || !input.ReadVarint64(&ignored)) return std::nullopt;
        break;
      }
      case 1:
      case 5:
        if (number == kSettingsField || !input.Skip((tag & 7) == 1 ? 8 : 4)) return std::nullopt;
        break;
      case 2: {
        std::uint32_t length = 0;
        if (!input.ReadVarint32(&length) || length > bytes.size() - static_cast<std::size_t>(input.CurrentPosition()))
          return std::nullopt;
        const auto at = static_cast<std::size_t>(input.CurrentPosition());
        if (number == kSettingsField) {
          if (found) return std::nullopt;
          found = SettingsField{bytes.subspan(at, length), begin, at + length};
        }
        if (!input.Skip(static_cast<int>(length))) return std::nullopt;
        break;
      }
      default: return std::nullopt;
    }
  }
}

// The shell sends its settings snapshot with every key, the same bytes until the user changes a setting. The
// snapshot of the last request decoded with one is kept with its bytes (one per thread); a request carrying the
// same bytes once is decoded without them and served with the kept snapshot, which is what decoding them again
// would give: the top-level fields of a request are decoded each on its own, and the one settings field is not
// merged with another. Anything unusual takes the whole decoding.
struct KeptSnapshot {
  std::vector<std::uint8_t> bytes;
  palvo::desktop_shell::SettingsSnapshot snapshot;
  bool kept = false;
};

thread_local KeptSnapshot kept_snapshot;

// Decodes `bytes` into `request`; answers the snapshot to serve it with (null when it carries none).
std::expected<const palvo::desktop_shell::SettingsSnapshot*, palvo::common::DecodeError> decode_request(
    std::span<const std::uint8_t> bytes, palvo::desktop_shell::DesktopRequest& request) {
  const auto field = lone_settings_field(bytes);
  KeptSnapshot& kept = kept_snapshot;
  if (field && kept.kept && std::ranges::equal(field->payload, kept.bytes)) {
    thread_local std::vector<std::uint8_t> rest;
    rest.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(field->begin));
    rest.insert(rest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(field->end), bytes.end());
    if (palvo::common::strict_decode(rest, request)) return &kept.snapshot;
    // A fault elsewhere: the whole decoding reports it.
  }
  if (auto decoded = palvo::common::strict_decode(bytes, request); !decoded) return std::unexpected(decoded.error());
  if (!request.has_settings()) return nullptr;
  if (field) {
    kept.kept = false;
    kept.bytes.assign(field->payload.begin(), field->payload.end());
    kept.snapshot = request.settings();
    kept.kept = true;
  }
  return &request.settings();
}

std::vector<std::uint8_t> serve(std::span<const std::uint8_t> bytes, runtime::Shell& shell) {
  if (bytes.size() > kMaxRequestBytes) return encode_error(palvo::engine::FAIL_INVARIANT);

  palvo::desktop_shell::DesktopRequest request;
  const auto decoded = decode_request(bytes, request);
  if (!decoded) {
    palvo::log::warn(kCategory, "desktop request decode failed: {}", decoded.error().description());
    return encode_error(palvo::engine::FAIL_PARSE);
  }
  if (request.request_case() == palvo::desktop_shell::DesktopRequest::REQUEST_NOT_SET) {
    palvo::log::warn(kCategory, "desktop request has no variant");
    return encode_error(palvo::engine::FAIL_INVARIANT);
  }
  auto served = shell.serve(request, *decoded);
  if (!served) {
    palvo::log::warn(kCategory, "desktop request refused: {}", served.error().debug_form());
    return encode_error(palvo::engine::FAIL_INVARIANT);
  }
  return encode(*served);
}

}  // namespace

std::vector<std::uint8_t> encode(const palvo::desktop_shell::DesktopResponse& response) {
  std::vector<std::uint8_t> bytes(response.ByteSizeLong());
  response.SerializeWithCachedSizesToArray(bytes.data());
  return bytes;
}

std::vector<std::uint8_t> encode(const runtime::Answer& answer) {
  if (answer.cell_lists.empty() || !answer.response.has_session()) return encode(answer.response);
  return encode_session(answer.response, answer.cell_lists);
}

std::vector<std::uint8_t> encode_error(palvo::engine::ErrorCode code) {
  palvo::desktop_shell::DesktopResponse response;
  response.set_error(code);
  return encode(response);
}

std::vector<std::uint8_t> answer(std::span<const std::uint8_t> bytes) {
  try {
    return answer(bytes, runtime::Shell::instance());  // the server exists before anything is refused
  } catch (...) {
    palvo::log::error(kCategory, "desktop request panicked");
    return encode_error(palvo::engine::FAIL_INTERNAL);
  }
}

std::vector<std::uint8_t> answer(std::span<const std::uint8_t> bytes, runtime::Shell& shell) {
  try {
    return serve(bytes, shell);
  } catch (...) {
    palvo::log::error(kCategory, "desktop request panicked");
    return encode_error(palvo::engine::FAIL_INTERNAL);
  }
}

}  // namespace palvo_macos_ffi
