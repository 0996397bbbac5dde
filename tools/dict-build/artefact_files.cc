/*
 * Two small owners, one for the descriptor and one for the temporary path, clean up after a write
 * that stops halfway, so each failure can simply return. The rename comes last because it is the
 * step that makes the new content visible under the target's name. Failures come back as FileError
 * with the system's text for errno.
 */
#include "tools/dict-build/artefact_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace palvo::dict_build {
namespace {

// Sole owner of a descriptor; a negative value means that there is nothing to close.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who must close it; the destructor then does nothing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Removes the temporary file unless the rename took it.
class TempPath {
 public:
  explicit TempPath(std::string path) : path_(std::move(path)) {}
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  ~TempPath() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

// Reads errno, so call it directly after the failing call, before another call can change it.
FileError errno_error(std::string_view what, const std::filesystem::path& path) {
  return FileError{fmt::format("{} {}: {}", what, path.string(), std::strerror(errno))};
}

}  // namespace

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes) {
  // The temporary file shares the target's directory because rename cannot cross file systems.
  // mkstemp replaces the six X in place, so the string must be writable and is copied into
  // TempPath only afterwards.
  std::string pattern = path.string() + ".tmp-XXXXXX";
  const int raw = ::mkstemp(pattern.data());
  if (raw < 0) return std::unexpected(errno_error("cannot create a temporary file for", path));
  Fd fd(raw);
  TempPath temp(pattern);
  ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
  std::size_t done = 0;
  // write may accept less than it was offered: if 4096 of 10000 bytes are taken, the next round
  // offers the remaining 5904. Empty input skips the loop and gives an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error("cannot write", temp.path()));
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable by its owner alone; the mode is widened before the file gets
  // its final name.
  if (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0) {
    return std::unexpected(errno_error("cannot flush", temp.path()));
  }
  // Closed by hand because close can report a late write error, which the destructor would ignore.
  if (::close(fd.release()) != 0) return std::unexpected(errno_error("cannot close", temp.path()));
  if (::rename(temp.path().c_str(), path.c_str()) != 0) return std::unexpected(errno_error("cannot replace", path));
  temp.keep();
  return {};
}

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  return write_file_atomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<std::string, FileError> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return std::unexpected(FileError{fmt::format("not a regular file: {}", path.string())});
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(errno_error("cannot open", path));
  std::ostringstream buffer;
  // An empty file sets the fail bit on the buffer, not on the input, so it is returned as an empty
  // string.
  buffer << in.rdbuf();
  if (in.bad()) return std::unexpected(errno_error("cannot read", path));
  return std::move(buffer).str();
}

}  // namespace palvo::dict_build
