// palvo-type: types Taiwanese through the core from a terminal, or from a pipe (one phrase per line).
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "tools/palvo-type/type_session.h"

namespace {

using palvo::type::InputMode;
using palvo::type::Key;
using palvo::type::KeyKind;
using palvo::type::TypeSession;

constexpr std::string_view kUsage =
    "usage: palvo-type [--mode tl|poj|tps] [--dictionary DIR] [--user-data DIR | --no-user-data]\n"
    "  Keys: letters and digits compose; Space picks the highlighted candidate; Return commits the phrase;\n"
    "  Tab/Down/Up move in the list (then q w d f z x v y ; or, in tps, 1-9 pick); Left/Right/Home/End move\n"
    "  the caret; Backspace deletes; Escape cancels; Ctrl-T commits as typed; Ctrl-C or Ctrl-D quits.\n"
    "  When standard input is not a terminal, each line is typed and committed, and each commit is printed\n"
    "  on its own line.\n";

struct Arguments {
  palvo::type::SessionOptions options;
  bool user_data = true;
};

std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments args;
  if (const char* dir = std::getenv("PALVO_DICTIONARY_DIR"); dir != nullptr && dir[0] != '\0') {
    args.options.dictionary_dir = dir;
  } else {
    args.options.dictionary_dir = PALVO_TYPE_DICTIONARY_DIR;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--mode" && has_value) {
      const auto mode = palvo::type::parse_input_mode(argv[++i]);
      if (!mode) return std::nullopt;
      args.options.mode = *mode;
    } else if (arg == "--dictionary" && has_value) {
      args.options.dictionary_dir = argv[++i];
    } else if (arg == "--user-data" && has_value) {
      args.options.user_data_dir = std::filesystem::path(argv[++i]);
    } else if (arg == "--no-user-data") {
      args.user_data = false;
    } else {
      return std::nullopt;
    }
  }
  return args;
}

// Reads every line of a pipe as keys; a last line without its newline is committed as if Return followed.
int run_piped(TypeSession& session) {
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  std::vector<Key> keys = palvo::type::decode_keys(input);
  keys.push_back({KeyKind::Return, {}});
  for (const Key& key : keys) {
    if (key.kind == KeyKind::Quit) break;
    auto committed = session.press(key);
    if (!committed) {
      std::cerr << "palvo-type: " << committed.error() << "\n";
      return 1;
    }
    for (const std::string& text : *committed) std::cout << text << "\n";
  }
  std::cout.flush();
  return 0;
}

// Puts the terminal into raw mode for the session's lifetime.
class RawTerminal {
 public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;  // keys typed ahead are kept
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

// Bytes of one key press: an escape sequence arrives in one burst, so a short wait tells it from a lone Escape.
std::optional<std::string> read_burst() {
  std::string bytes;
  char buffer[64];
  const ssize_t first = read(STDIN_FILENO, buffer, sizeof buffer);
  if (first <= 0) return std::nullopt;
  bytes.append(buffer, static_cast<std::size_t>(first));
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  while (poll(&fd, 1, 15) > 0) {
    const ssize_t more = read(STDIN_FILENO, buffer, sizeof buffer);
    if (more <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(more));
  }
  return bytes;
}

// The preedit with a bar at the caret (the caret counts UTF-16 units).
std::string with_caret(const std::string& text, std::uint32_t caret_utf16) {
  std::size_t byte = 0;
  std::uint32_t units = 0;
  while (byte < text.size() && units < caret_utf16) {
    const auto lead = static_cast<unsigned char>(text[byte]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    byte += length;
  }
  byte = std::min(byte, text.size());
  return text.substr(0, byte) + "\u258F" + text.substr(byte);
}

void render(const TypeSession& session, const std::string& document, const std::string& status) {
  std::string candidates;
  const auto& list = session.candidates();
  const std::size_t start = session.highlighted() / TypeSession::kPageSize * TypeSession::kPageSize;
  const std::string_view labels = palvo::type::slot_labels(session.mode() == InputMode::Tps);
  for (std::size_t i = start; i < list.size() && i < start + TypeSession::kPageSize; ++i) {
    const bool lit = i == session.highlighted();
    const char label = session.list_open() ? labels[i - start] : static_cast<char>('1' + (i - start));
    candidates += fmt::format("{}{}.{}{} ", lit ? "\x1b[7m" : "", label, TypeSession::cell_text(list[i]),
                              lit ? "\x1b[0m" : "");
  }
  if (!list.empty()) candidates += fmt::format("({}/{})", session.highlighted() + 1, list.size());
  const std::string preedit = session.composing() ? with_caret(session.preedit(), session.caret_utf16()) : "";
  std::cout << "\r\x1b[K" << "text:    " << document << "\r\n\x1b[K" << "preedit: " << preedit << "\r\n\x1b[K"
            << candidates << "\r\n\x1b[K" << status << "\x1b[3A\r" << std::flush;
}

int run_terminal(TypeSession& session) {
  RawTerminal terminal;
  if (!terminal.active()) {
    std::cerr << "palvo-type: cannot switch the terminal to raw mode\n";
    return 1;
  }
  std::cout << kUsage << "\n\n\n\n\x1b[3A" << std::flush;
  std::string document;
  std::string status;
  render(session, document, status);
  while (auto bytes = read_burst()) {
    for (const Key& key : palvo::type::decode_keys(*bytes)) {
      if (key.kind == KeyKind::Quit) {
        std::cout << "\x1b[4B\r\n" << std::flush;
        return 0;
      }
      if (key.kind == KeyKind::Backspace && !session.composing()) {
        // Outside a composition Backspace edits the document, as it would in the client application.
        while (!document.empty() && (static_cast<unsigned char>(document.back()) & 0xC0) == 0x80) document.pop_back();
        if (!document.empty()) document.pop_back();
        continue;
      }
      if (key.kind == KeyKind::Return && !session.composing()) {
        std::cout << "\r\x1b[K" << "text:    " << document << "\r\n" << std::flush;
        document.clear();
        continue;
      }
      auto committed = session.press(key);
      status = committed ? "" : "error: " + committed.error();
      if (committed) {
        for (const std::string& text : *committed) document += text;
      }
    }
    render(session, document, status);
  }
  std::cout << "\x1b[4B\r\n" << std::flush;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse_arguments(argc, argv);
  if (!args) {
    std::cerr << kUsage;
    return 2;
  }
  if (args->user_data && !args->options.user_data_dir) {
    auto dir = palvo::type::default_user_data_dir();
    if (!dir) {
      std::cerr << "palvo-type: " << dir.error() << "\n";
      return 1;
    }
    args->options.user_data_dir = *dir;
  }
  if (!args->user_data) args->options.user_data_dir.reset();

  auto session = TypeSession::open(args->options);
  if (!session) {
    std::cerr << "palvo-type: " << session.error() << "\n";
    return 1;
  }
  return isatty(STDIN_FILENO) ? run_terminal(**session) : run_piped(**session);
}
