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

#include <sys/ioctl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <expected>

#include "desktop_shell.pb.h"
#include "engine/ffi/palvo_core.h"
#include "tools/palvo-type/desktop_session.h"
#include "tools/palvo-type/type_session.h"

namespace {

using palvo::type::DesktopSession;
using palvo::type::InputMode;
using palvo::type::Key;
using palvo::type::KeyKind;
using palvo::type::TypeSession;

constexpr std::string_view kUsage =
    "usage: palvo-type [--mode tl|poj|tps] [--dictionary DIR] [--user-data DIR | --no-user-data] [--version]\n";

// The start screen of the terminal mode: a few lines of key help, each within 80 columns.
std::string key_help(InputMode mode) {
  const bool tps = mode == InputMode::Tps;
  std::string help = fmt::format("palvo-type, {} input.\r\n",
                                 tps ? "phonetic-symbol" : mode == InputMode::Poj ? "POJ" : "TL");
  help += tps ? "  Keys type phonetic symbols (the layout is in tools/palvo-type/README.md).\r\n"
                "  Space after a syllable lists candidates; 1-9 pick one; Return commits.\r\n"
              : "  Letters compose, digits are tones. Space or Return commits the highlighted\r\n"
                "  candidate; q w d f z x v y ; pick the candidate shown after them.\r\n";
  help += "  Tab, Down, Up move in the list; Backspace deletes; Escape cancels;\r\n"
          "  Ctrl-C or Ctrl-D quits.\r\n";
  return help;
}

struct Arguments {
  palvo::type::SessionOptions options;
  bool user_data = true;
  bool version = false;
};

// The arguments, or the message that says what is wrong with them.
std::expected<Arguments, std::string> parse_arguments(int argc, char** argv) {
  Arguments args;
  if (const char* dir = std::getenv("PALVO_DICTIONARY_DIR"); dir != nullptr && dir[0] != '\0') {
    args.options.dictionary_dir = dir;
  } else {
    args.options.dictionary_dir = PALVO_TYPE_DICTIONARY_DIR;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--version") {
      args.version = true;
    } else if (arg == "--mode" && has_value) {
      const std::string_view name = argv[++i];
      const auto mode = palvo::type::parse_input_mode(name);
      if (!mode) return std::unexpected(fmt::format("unknown mode '{}' (use tl, poj or tps)", name));
      args.options.mode = *mode;
    } else if (arg == "--dictionary" && has_value) {
      args.options.dictionary_dir = argv[++i];
    } else if (arg == "--user-data" && has_value) {
      args.options.user_data_dir = std::filesystem::path(argv[++i]);
    } else if (arg == "--no-user-data") {
      args.user_data = false;
    } else if (arg == "--mode" || arg == "--dictionary" || arg == "--user-data") {
      return std::unexpected(fmt::format("{} needs a value", arg));
    } else {
      return std::unexpected(fmt::format("unknown argument '{}'", arg));
    }
  }
  return args;
}

// Reads every line of a pipe as keys; a last line without its newline is committed as if Return followed.
int run_piped(TypeSession& session) {
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  std::vector<Key> keys = palvo::type::decode_keys(input);
  keys.push_back({KeyKind::Return, {}});
  bool skipping = false;  // the rest of a line whose composition is full
  for (const Key& key : keys) {
    if (key.kind == KeyKind::Quit) break;
    if (skipping && key.kind != KeyKind::Return) continue;
    skipping = false;
    auto committed = session.press(key);
    if (!committed && key.kind == KeyKind::Text && session.composing() &&
        committed.error().find("FAIL_INVARIANT") != std::string::npos) {
      // The composition holds all it can: commit the line as far as it went and go on with the next one.
      std::cerr << "palvo-type: the composition is full (256 characters); this line is committed as far as it "
                   "went\n";
      committed = session.press({KeyKind::Return, {}});
      skipping = true;
    }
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

// The marked text with a bar at the caret (the caret counts UTF-16 units).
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

// Columns a text takes on the terminal: wide and full-width characters two, combining marks none.
std::size_t columns_of(std::string_view text) {
  std::size_t columns = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  bool escape = false;
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (escape) {  // SGR sequences take no room
      if (c == 'm') escape = false;
      continue;
    }
    if (c == 0x1B) {
      escape = true;
      continue;
    }
    if (c < 0x20) continue;
    const auto category = u_charType(c);
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK) continue;
    const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    columns += (width == U_EA_WIDE || width == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return columns;
}

std::size_t terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Draws the frame (document, marked text, candidates, status) over the previous one. Long lines wrap; the
// frame remembers how many rows it took, so the next one starts where it started and clears everything below.
class Screen {
 public:
  void draw(const DesktopSession& session, const std::string& status) {
    std::vector<std::string> lines;
    lines.push_back("text:    " + session.document());
    lines.push_back("marked:  " + (session.composing() ? with_caret(session.marked(), session.caret_utf16()) : ""));
    std::string list;
    const auto& cells = session.cells();
    if (!cells.empty()) {
      const auto slots = session.slot_cells();
      const std::string_view keys = session.slot_keys();
      const std::size_t start = session.highlighted() / DesktopSession::kPageSize * DesktopSession::kPageSize;
      for (std::size_t i = start; i < cells.size() && i < start + DesktopSession::kPageSize; ++i) {
        const auto slot = std::find(slots.begin(), slots.end(), i);
        const std::string label = slot == slots.end() ? " " : std::string(1, keys[slot - slots.begin()]);
        const bool lit = i == session.highlighted();
        list += fmt::format("{}{}.{}{} ", lit ? "\x1b[7m" : "", label, cells[i], lit ? "\x1b[0m" : "");
      }
      list += fmt::format("({}/{})", session.highlighted() + 1, cells.size());
    }
    lines.push_back(list);
    lines.push_back(status);

    std::string out = rows_ > 1 ? fmt::format("\x1b[{}A", rows_ - 1) : "";
    out += "\r\x1b[J";
    const std::size_t width = terminal_columns();
    rows_ = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += lines[i];
      if (i + 1 < lines.size()) out += "\r\n";
      rows_ += std::max<std::size_t>(1, (columns_of(lines[i]) + width - 1) / width);
    }
    std::cout << out << std::flush;
  }
  // Leaves the frame behind: the next output starts on a fresh line below it.
  void leave() {
    std::cout << "\r\n" << std::flush;
    rows_ = 0;
  }

 private:
  std::size_t rows_ = 0;  // rows the last frame took
};

int run_terminal(DesktopSession& session) {
  RawTerminal terminal;
  if (!terminal.active()) {
    std::cerr << "palvo-type: cannot switch the terminal to raw mode\n";
    return 1;
  }
  std::cout << key_help(session.mode()) << std::flush;
  Screen screen;
  std::string status;
  screen.draw(session, status);
  const auto finish = [&] {
    if (auto done = session.commit(); !done) status = "error: " + done.error();
    screen.draw(session, status);
    screen.leave();
  };
  while (auto bytes = read_burst()) {
    for (const Key& key : palvo::type::decode_keys(*bytes)) {
      if (key.kind == KeyKind::Quit) {
        finish();
        return 0;
      }
      if (key.kind == KeyKind::Return && !session.composing()) {
        // The line is done: it stays on the screen and a new one starts.
        screen.draw(session, "");
        screen.leave();
        session.document().clear();
        status.clear();
        continue;
      }
      auto outcome = session.press(key);
      if (!outcome) {
        status = "error: " + outcome.error();
      } else if (outcome->full) {
        status = "The composition is full: commit it (Return) or delete before typing more. Nothing was lost.";
      } else {
        status.clear();
      }
    }
    screen.draw(session, status);
  }
  finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse_arguments(argc, argv);
  if (!args) {
    std::cerr << "palvo-type: " << args.error() << "\n" << kUsage;
    return 2;
  }
  if (args->version) {
    palvo::desktop_shell::DesktopRequest request;
    request.mutable_version();
    const std::string bytes = request.SerializeAsString();
    const PalvoByteVector out =
        desktop_request_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    palvo::desktop_shell::DesktopResponse response;
    response.ParseFromArray(out.ptr, static_cast<int>(out.len));
    palvo_byte_vector_free(out);
    std::cout << "palvo-type " << response.version().version() << "\n";
    return 0;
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
  if (args->options.user_data_dir) {
    if (auto problem = palvo::type::user_data_problem(*args->options.user_data_dir)) {
      std::cerr << "palvo-type: warning: the user-data store in " << args->options.user_data_dir->string()
                << " cannot be opened (" << *problem << "); typing goes on without learning. To recover, make "
                << "that folder writable, or pass --user-data DIR for another one, or --no-user-data.\n";
      args->options.user_data_dir.reset();
    }
  }

  if (!isatty(STDIN_FILENO)) {
    auto session = TypeSession::open(args->options);
    if (!session) {
      std::cerr << "palvo-type: " << session.error() << "\n";
      return 1;
    }
    return run_piped(**session);
  }
  auto session = DesktopSession::open(args->options);
  if (!session) {
    std::cerr << "palvo-type: " << session.error() << "\n";
    return 1;
  }
  return run_terminal(*session);
}
