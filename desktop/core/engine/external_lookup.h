// Links that open a dictionary hit's reading in the two outside dictionary web sites. The sites' hosts are
// settings of the build (PALVO_MOE_LOOKUP_HOST, PALVO_CHHOE_LOOKUP_HOST); the scheme is always https.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/core/engine/bridge.h"

namespace palvo_desktop_core::engine::external_lookup {

using QueryPair = std::pair<std::string_view, std::string_view>;

// "https://" + host + path.
struct LinkTemplate {
  std::string base;
  std::span<const QueryPair> fixed_pairs;
  std::string_view reading_key;
};

const LinkTemplate& moe_template();
const LinkTemplate& chhoe_template();

// The link for `reading`: its digit form from the engine's phonetics (the reading itself when the engine gives
// no text); none when the text to look up is empty.
std::optional<std::string> url(const LinkTemplate& link, std::string_view reading, const EngineBridge& bridge);

// Byte by byte: ASCII letters, digits and "-._~" stay, every other byte becomes "%XX" in upper-case hex.
std::string percent_encode(std::string_view text);

}  // namespace palvo_desktop_core::engine::external_lookup
