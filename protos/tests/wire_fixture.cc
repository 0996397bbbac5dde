/*
 * Turns hex fixtures into bytes and back and checks messages against them. ExpectGolden builds the
 * message, compares its encoding with the fixture, then parses the fixture into a fresh message
 * and compares the two. Bad fixtures and failed encodings are reported as test failures, while
 * Decode leaves a parse failure to its caller.
 */
#include "wire_fixture.h"

#include <cctype>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

namespace palvo::protos::testing {

std::string FromHex(std::string_view hex) {
  std::string out;
  // Holds the first digit of a pair, or -1 when none is waiting: for 7A it keeps 7, then writes 7
  // * 16 + 10 = 122.
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (v < 0 || v > 15) {
      ADD_FAILURE() << "bad hex digit in fixture: " << hex;
      return {};
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) ADD_FAILURE() << "odd number of hex digits in fixture: " << hex;
  return out;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since a negative char would index before kDigits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string Encode(const google::protobuf::Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializeToString(&out)) << message.GetTypeName();
  return out;
}

bool Decode(std::string_view hex, google::protobuf::Message& into) {
  const std::string bytes = FromHex(hex);
  return into.ParseFromString(bytes);
}

void ExpectGolden(const Golden& golden) {
  SCOPED_TRACE(golden.name);
  const auto built = golden.build();
  const std::string want = FromHex(golden.hex);
  EXPECT_EQ(ToHex(Encode(*built)), ToHex(want)) << "encoding of " << built->GetTypeName();

  // New gives an empty message of the same concrete type, owned by the caller.
  std::unique_ptr<google::protobuf::Message> decoded(built->New());
  ASSERT_TRUE(decoded->ParseFromString(want)) << "decoding " << golden.hex;
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*built, *decoded))
      << "decoded: " << decoded->ShortDebugString() << "\nbuilt:   " << built->ShortDebugString();
}

}  // namespace palvo::protos::testing
