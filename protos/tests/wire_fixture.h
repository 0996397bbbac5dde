// Golden-byte helpers shared by the schema tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

namespace palvo::protos::testing {

// "0A 00 52 00" -> the four bytes; blanks are ignored.
std::string FromHex(std::string_view hex);
// The bytes as upper-case pairs joined by blanks, for readable failure messages.
std::string ToHex(std::string_view bytes);

std::string Encode(const google::protobuf::Message& message);

// One wire example: the message as built in C++ and the bytes it must encode to.
struct Golden {
  std::string_view name;
  std::function<std::unique_ptr<google::protobuf::Message>()> build;
  std::string_view hex;
};

// Encodes the built message and compares with the bytes, then decodes the bytes into a fresh
// message of the same type and compares it with the built one field by field (presence included).
void ExpectGolden(const Golden& golden);

// Decodes the bytes into `into`; false when they do not parse.
bool Decode(std::string_view hex, google::protobuf::Message& into);

template <class M, class F>
std::function<std::unique_ptr<google::protobuf::Message>()> Build(F fill) {
  return [fill] {
    auto m = std::make_unique<M>();
    fill(*m);
    return std::unique_ptr<google::protobuf::Message>(std::move(m));
  };
}

}  // namespace palvo::protos::testing
