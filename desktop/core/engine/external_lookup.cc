/*
 * Builds the link for a reading by asking the engine for its digit form and appending that to the
 * template's query as the last parameter. The two templates are function-local statics, made at
 * first use and returned by reference; their spans view the constant pair arrays at namespace
 * scope, so they stay valid as long as the templates do.
 */
#include "desktop/core/engine/external_lookup.h"

#include <array>

#include "phonetics.pb.h"

#ifndef PALVO_MOE_LOOKUP_HOST
#define PALVO_MOE_LOOKUP_HOST "moe-dictionary.invalid"
#endif
#ifndef PALVO_CHHOE_LOOKUP_HOST
#define PALVO_CHHOE_LOOKUP_HOST "chhoe-dictionary.invalid"
#endif

namespace palvo_desktop_core::engine::external_lookup {
namespace {

constexpr std::array<QueryPair, 1> kMoePairs{{{"lui", "tai_su"}}};
constexpr std::array<QueryPair, 3> kChhoePairs{{{"s", "su"}, {"f", "e"}, {"lmjf", "ki"}}};

// Explicit ASCII ranges keep the answer independent of the locale, and no byte of a multi-byte
// UTF-8 character matches.
bool stays(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

const LinkTemplate& moe_template() {
  static const LinkTemplate link{std::string("https://") + PALVO_MOE_LOOKUP_HOST + "/zh-hant/tshiau/", kMoePairs,
                                 "tsha"};
  return link;
}

const LinkTemplate& chhoe_template() {
  static const LinkTemplate link{std::string("https://") + PALVO_CHHOE_LOOKUP_HOST + "/s", kChhoePairs, "lmj"};
  return link;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // Without the unsigned cast a byte above 0x7F could shift as a negative number and index
    // outside kHex. "â" is C3 A2 in UTF-8 and becomes "%C3%A2".
    const auto byte = static_cast<unsigned char>(c);
    if (stays(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

std::optional<std::string> url(const LinkTemplate& link, std::string_view reading, const EngineBridge& bridge) {
  constexpr std::string_view kOperation = "externalLookupDigitForm";
  palvo::engine::PhoneticsRequest method;
  method.mutable_external_lookup_digit_form()->set_reading(std::string(reading));
  std::string digit_form;
  auto response = bridge.phonetics_response(std::move(method), kOperation);
  // Only a missing or wrong kind of answer falls back to the reading. An empty string result is
  // taken as it stands and ends in no link below.
  if (response && response->has_string_result()) {
    digit_form = response->string_result().output();
  } else {
    if (response) bridge::log_failure(kOperation, "response carried no string result");
    digit_form = std::string(reading);
  }
  if (digit_form.empty()) return std::nullopt;

  std::string out = link.base;
  // The first parameter follows '?' and later ones '&', so a template without fixed pairs would
  // still be well formed. The second template gives "/s?s=su&f=e&lmjf=ki&lmj=" and then the
  // encoded digit form. Keys are appended unencoded and must already be fit for a URL.
  char separator = '?';
  for (const auto& [key, value] : link.fixed_pairs) {
    out += separator;
    out += key;
    out += '=';
    out += percent_encode(value);
    separator = '&';
  }
  out += separator;
  out += link.reading_key;
  out += '=';
  out += percent_encode(digit_form);
  return out;
}

}  // namespace palvo_desktop_core::engine::external_lookup
