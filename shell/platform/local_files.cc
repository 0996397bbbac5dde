/*
 * Implements the file operations on POSIX calls and std::filesystem, returning failed calls as
 * text. A read checks and reads one open descriptor, so the path is not looked up twice; a write
 * fills a temporary file that then replaces the target by rename.
 */
#include "shell/platform/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace palvo::shell::platform {
namespace {

std::string describe(int error) { return std::strerror(error); }

// Owns a file descriptor and closes it on every return path; a copy would close the same number
// twice, so copying is off. The negative result of a failed open is held but not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> LocalFiles::read_regular(const std::filesystem::path& path,
                                                                               std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait; it is refused below anyway.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(describe(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(describe(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  std::vector<std::uint8_t> bytes;
  // The reported size only sizes the first allocation; the loop reads to the end or to the limit, whichever
  // comes first, so a file that grows meanwhile cannot exceed the limit.
  const std::uint64_t reported = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reported, max_bytes)));
  std::uint8_t chunk[65536];
  while (bytes.size() < max_bytes) {
    // Asks only for the room left: with max_bytes 100000, a full first read of 65536 is followed
    // by a request for 34464. A longer file comes back as its first max_bytes bytes, without an
    // error.
    const std::uint64_t want = std::min<std::uint64_t>(sizeof chunk, max_bytes - bytes.size());
    const ssize_t got = ::read(fd.get(), chunk, static_cast<std::size_t>(want));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(describe(errno));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

std::expected<void, std::string> LocalFiles::create_directories(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return {};
  std::filesystem::path built;
  for (const auto& part : path) {
    built /= part;
    if (std::filesystem::is_directory(built, error)) continue;
    // EEXIST passes because the folder may have been made since the check; if a file stands there
    // instead, a later step or the final check fails.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(describe(errno));
  }
  if (!std::filesystem::is_directory(path, error)) return std::unexpected(std::string("not a folder"));
  return {};
}

std::expected<void, std::string> LocalFiles::write_atomically(const std::filesystem::path& path,
                                                              std::span<const std::uint8_t> bytes) {
  // In the target's own folder, so that the rename stays on one file system; mkostemp replaces the
  // X's in place with the name it chose.
  std::string temporary_name = path.string() + ".XXXXXX";
  Descriptor fd(::mkostemp(temporary_name.data(), O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(describe(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since unlink may change errno.
      const int error = errno;
      ::unlink(temporary_name.c_str());
      return std::unexpected(describe(error));
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that the target name does not come to stand for data still
  // unwritten; a failed fsync skips the rename and leaves the old target.
  if (::fsync(fd.get()) != 0 || ::rename(temporary_name.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary_name.c_str());
    return std::unexpected(describe(error));
  }
  return {};
}

std::expected<void, std::string> LocalFiles::remove_all(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  // A path that does not exist is no error here, so removing twice succeeds.
  if (error) return std::unexpected(error.message());
  return {};
}

bool LocalFiles::is_directory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace palvo::shell::platform
