// Turns the wire KeyEvent, in the platform's key codes and modifier bits, into the core's key snapshot.
// A pure function of the event: no settings, no state, no failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/core/keys/key_event.h"
#include "desktop_shell.pb.h"

namespace palvo_macos_ffi::key_translation {

inline constexpr std::uint64_t kShiftFlag = 0x20000;
inline constexpr std::uint64_t kControlFlag = 0x40000;
inline constexpr std::uint64_t kOptionFlag = 0x80000;
inline constexpr std::uint64_t kCommandFlag = 0x100000;

palvo_desktop_core::KeyEventSnapshot snapshot(const palvo::desktop_shell::KeyEvent& event);

// `text` is the key's text (characters ignoring modifiers, else characters), absent when the event has none.
std::optional<std::uint16_t> core_key_code(std::uint32_t key_code, std::optional<std::string_view> text);

}  // namespace palvo_macos_ffi::key_translation
