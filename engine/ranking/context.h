#pragma once

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "engine/ranking/score.h"

namespace palvo::ranking::context {

inline constexpr std::uint8_t kNoContextRank = 2;

// How strongly a word is expected after the current context; lower is better.
struct ContextRanks {
  ByDisplay<std::uint8_t> by_display;

  // The reading's own rank, else the rank under the reading "", else 2.
  std::uint8_t rank(std::string_view display_key, std::string_view reading) const;
  // Inserting a pair again keeps the lower rank.
  void insert(std::string_view display_key, std::string_view reading, std::uint8_t rank);

  // The shared table that stands for no context at all.
  static const ContextRanks& empty();
};

}  // namespace palvo::ranking::context

template <>
struct fmt::formatter<palvo::ranking::context::ContextRanks> : fmt::formatter<std::string_view> {
  auto format(const palvo::ranking::context::ContextRanks& ranks, fmt::format_context& ctx) const {
    auto out = fmt::format_to(ctx.out(), "ContextRanks {{ by_display: {{");
    bool first_key = true;
    for (const auto& [key, readings] : ranks.by_display) {
      out = fmt::format_to(out, "{}\"{}\": {{", first_key ? " " : ", ", key);
      bool first = true;
      for (const auto& [reading, rank] : readings) {
        out = fmt::format_to(out, "{}\"{}\": {}", first ? " " : ", ", reading, rank);
        first = false;
      }
      out = fmt::format_to(out, " }}");
      first_key = false;
    }
    return fmt::format_to(out, " }} }}");
  }
};
