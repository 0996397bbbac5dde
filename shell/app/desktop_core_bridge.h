// Every shell-protocol exchange: one request member and an optional settings snapshot in, the core's answer out,
// sorted into success or one of two failure kinds. No state of its own (a caller on the key road keeps a
// `ReplyArena` to decode into); diagnostics go to the debug logger only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/arena.h>

#include "desktop_shell.pb.h"
#include "engine/ffi/palvo_core.h"
#include "shell/app/key_event_snapshot.h"

namespace palvo::shell {

class DesktopCoreBridge {
 public:
  enum class SeamFailure {
    notSent,      // the request could not be encoded; the core was not called
    undecodable,  // the core was called, but its answer is not a DesktopResponse
  };

  using Bytes = std::vector<std::uint8_t>;

  // An answer's bytes: the core's own buffer, handed back to the core when dropped, or bytes a transport of a
  // test made.
  class Answer {
   public:
    Answer() = default;
    // Implicit, so that a transport may answer with a vector.
    Answer(Bytes bytes) : made_(std::move(bytes)) {}
    // Takes the core's buffer over.
    static Answer ofCore(PalvoByteVector vector);
    Answer(Answer&& other) noexcept;
    Answer& operator=(Answer&& other) noexcept;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer();

    std::span<const std::uint8_t> bytes() const;

   private:
    Bytes made_;
    PalvoByteVector core_{0, nullptr, 0};
  };

  using Transport = std::function<Answer(std::span<const std::uint8_t>)>;

  // A session request's answer as the shell reads it: the response's error and reply member, and for a session
  // reply its flags and effects, texts viewed where they were read. A candidate list's cells are the run
  // [firstCell, firstCell + cellCount) of `cells`.
  struct SessionAnswer {
    struct Cell {
      std::string_view text;
      std::optional<std::string_view> annotation;
      friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct Effect {
      desktop_shell::Effect::EffectCase kind = desktop_shell::Effect::EFFECT_NOT_SET;
      std::string_view text;  // set_marked_text, insert_text, swap_preceding_space
      std::uint32_t caretUtf16 = 0;
      bool leadsWithLiteralRoman = false;
      std::uint32_t anchorEndUtf16 = 0;
      std::size_t firstCell = 0;
      std::size_t cellCount = 0;
      int direction = 0;  // the wire number of a navigate's move
      std::uint32_t row = 0;
      std::uint32_t cap = 0;
      friend bool operator==(const Effect&, const Effect&) = default;
    };
    int error = 0;
    desktop_shell::DesktopResponse::ReplyCase reply = desktop_shell::DesktopResponse::REPLY_NOT_SET;
    bool ignored = false;
    bool handled = false;
    bool isComposing = false;
    std::vector<Effect> effects;
    std::vector<Cell> cells;

    void clear();
    friend bool operator==(const SessionAnswer&, const SessionAnswer&) = default;
  };

  // A session answer read straight from its bytes into `into`, texts viewed in `bytes`, each checked as protobuf
  // checks it. False for anything else protobuf would have to decide (another reply member, an undeclared field,
  // a field twice, a text that is not UTF-8, damage): such an answer goes protobuf's way.
  static bool readSessionAnswer(std::span<const std::uint8_t> bytes, SessionAnswer& into);
  // The same answer from a decoded response, texts viewed in `response`.
  static void sessionAnswerOf(const desktop_shell::DesktopResponse& response, SessionAnswer& into);

  // Where the answers of one caller are decoded, one at a time: an answer lives until the next one is decoded
  // into the same arena. A key's answer holds a cell and two texts per candidate; here they take no allocation
  // of their own, and dropping the answer frees nothing one by one.
  class ReplyArena {
   public:
    ReplyArena();
    ReplyArena(const ReplyArena&) = delete;
    ReplyArena& operator=(const ReplyArena&) = delete;
    // Drops the previous answer and makes an empty one in the arena.
    desktop_shell::DesktopResponse& fresh();

   private:
    friend class DesktopCoreBridge;
    Answer bytes_;           // the last session answer's bytes, which its texts view
    SessionAnswer session_;  // kept, so its lists grow once
    std::unique_ptr<char[]> block_;  // the arena's first block, kept across answers
    google::protobuf::Arena arena_;
  };

  // desktop_request_bytes: the core's answer, kept in the core's own buffer.
  static Answer send(std::span<const std::uint8_t> request);

  // `request` carries the member only; `settings` becomes the request's snapshot when given. `op` labels the
  // diagnostics and is not sent.
  static std::expected<desktop_shell::DesktopResponse, SeamFailure> response(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, const Transport& transport = send);
  // The same, decoded into `into`: the answer, valid until `into` decodes the next one.
  static std::expected<const desktop_shell::DesktopResponse*, SeamFailure> response(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, ReplyArena& into, const Transport& transport = send);

  // A session request's exchange: the answer read into `into` (valid until `into` reads the next one). A key's
  // answer is read straight from the core's bytes, each cell a view of its texts rather than a message; an answer
  // that is not plain is decoded by protobuf into the arena first, so both refuse alike.
  static std::expected<const SessionAnswer*, SeamFailure> sessionAnswer(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, ReplyArena& into, const Transport& transport = send);

  // The answer when its error is OK and it carries the `expected` reply member; nothing otherwise.
  static std::optional<desktop_shell::DesktopResponse> roundtrip(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, desktop_shell::DesktopResponse::ReplyCase expected, const Transport& transport = send);

  static desktop_shell::KeyEvent keyEvent(const KeyEventSnapshot& snapshot);
};

}  // namespace palvo::shell
