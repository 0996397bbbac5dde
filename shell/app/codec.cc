#include "shell/app/codec.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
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

// The fields worth a look in a message of one type: its text fields and the message fields under which a text
// field can be found, in number order. Worked out once per type and thread: listing every set field through
// reflection walked the whole request oneof of each request a key sends.
struct TextPlan {
  std::vector<const FieldDescriptor*> fields;
};

bool holds_text(const google::protobuf::Descriptor* type, std::vector<const google::protobuf::Descriptor*>& seen);

const TextPlan& text_plan(const google::protobuf::Descriptor* type) {
  thread_local std::unordered_map<const google::protobuf::Descriptor*, TextPlan> plans;
  if (auto found = plans.find(type); found != plans.end()) return found->second;
  TextPlan plan;
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    std::vector<const google::protobuf::Descriptor*> seen;
    if (field->type() == FieldDescriptor::TYPE_STRING ||
        (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && holds_text(field->message_type(), seen)))
      plan.fields.push_back(field);
  }
  std::sort(plan.fields.begin(), plan.fields.end(),
            [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->number() < b->number(); });
  return plans.emplace(type, std::move(plan)).first->second;
}

// Whether a message of `type` can hold a text field, at any depth (`seen` stops a recursive type).
bool holds_text(const google::protobuf::Descriptor* type, std::vector<const google::protobuf::Descriptor*>& seen) {
  if (std::find(seen.begin(), seen.end(), type) != seen.end()) return false;
  seen.push_back(type);
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (field->type() == FieldDescriptor::TYPE_STRING) return true;
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && holds_text(field->message_type(), seen)) return true;
  }
  return false;
}

// The path of the first text field that is not UTF-8, fields in number order as protobuf writes them. The path
// is put together only for a field found: this runs on every request a key sends.
std::optional<std::string> first_invalid_text(const Message& message) {
  const Reflection* reflection = message.GetReflection();
  std::string scratch;
  for (const FieldDescriptor* field : text_plan(message.GetDescriptor()).fields) {
    if (field->is_repeated()) {
      const int size = reflection->FieldSize(message, field);
      for (int i = 0; i < size; ++i) {
        if (field->type() == FieldDescriptor::TYPE_STRING) {
          if (!platform::is_valid_utf8(reflection->GetRepeatedStringReference(message, field, i, &scratch)))
            return field->name();
        } else if (auto found = first_invalid_text(reflection->GetRepeatedMessage(message, field, i))) {
          return field->name() + "." + *found;
        }
      }
    } else if (reflection->HasField(message, field)) {
      if (field->type() == FieldDescriptor::TYPE_STRING) {
        if (!platform::is_valid_utf8(reflection->GetStringReference(message, field, &scratch))) return field->name();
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
