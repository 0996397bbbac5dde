// Full-width forms of ASCII punctuation, for punctuation typed outside a composition.
#pragma once

#include <optional>
#include <string_view>

namespace palvo_desktop_core::policies::full_width {

// Only a text of exactly one character from the table has a form.
std::optional<std::string_view> full_width_mapped(std::string_view text);

}  // namespace palvo_desktop_core::policies::full_width
