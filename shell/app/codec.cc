#include "shell/app/codec.h"

#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include "envelope.pb.h"
#include "shell/platform/directories.h"

namespace palvo::shell::codec {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The path of the first text field that is not UTF-8. The path is put together only for a field found: this
// runs on every request a key sends.
std::optional<std::string> first_invalid_text(const Message& message) {
  const Reflection* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->type() == FieldDescriptor::TYPE_STRING) {
      if (field->is_repeated()) {
        for (int i = 0; i < reflection->FieldSize(message, field); ++i)
          if (!platform::is_valid_utf8(reflection->GetRepeatedString(message, field, i))) return field->name();
      } else if (!platform::is_valid_utf8(reflection->GetString(message, field))) {
        return field->name();
      }
    } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      if (field->is_repeated()) {
        for (int i = 0; i < reflection->FieldSize(message, field); ++i) {
          if (auto found = first_invalid_text(reflection->GetRepeatedMessage(message, field, i)))
            return field->name() + "." + *found;
        }
      } else if (auto found = first_invalid_text(reflection->GetMessage(message, field))) {
        return field->name() + "." + *found;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<Bytes, std::string> encode(const Message& message) {
  if (auto invalid = first_invalid_text(message)) return std::unexpected("text field " + *invalid + " is not UTF-8");
  Bytes bytes(message.ByteSizeLong());
  if (!message.SerializeToArray(bytes.data(), static_cast<int>(bytes.size())))
    return std::unexpected(std::string("the message could not be serialised"));
  return bytes;
}

bool decode(std::span<const std::uint8_t> bytes, Message& into) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  google::protobuf::io::ArrayInputStream raw(bytes.data(), static_cast<int>(bytes.size()));
  google::protobuf::io::CodedInputStream input(&raw);
  input.SetRecursionLimit(100);
  into.Clear();
  return into.ParseFromCodedStream(&input) && input.ConsumedEntireMessage();
}

std::string oneof_case_name(const Message& message, std::string_view oneof) {
  const auto* descriptor = message.GetDescriptor()->FindOneofByName(std::string(oneof));
  if (!descriptor) return "nothing";
  const FieldDescriptor* set = message.GetReflection()->GetOneofFieldDescriptor(message, descriptor);
  return set ? set->name() : "nothing";
}

std::string error_code_name(int code) {
  if (palvo::engine::ErrorCode_IsValid(code)) return palvo::engine::ErrorCode_Name(static_cast<palvo::engine::ErrorCode>(code));
  return "UNRECOGNIZED(" + std::to_string(code) + ")";
}

}  // namespace palvo::shell::codec
