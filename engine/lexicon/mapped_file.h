#pragma once
// A read-only memory mapping of one artefact file. The mapped bytes never change while the handle lives:
// artefacts are only ever replaced by renaming a new file over the old one.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace palvo::lexicon {

enum class MmapErrorKind { Open, Map };

class MmapError {
 public:
  MmapError(MmapErrorKind kind, std::string path, std::string os_error)
      : kind_(kind), path_(std::move(path)), os_error_(std::move(os_error)) {}
  MmapErrorKind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  // "open `{path}`: {os error}" or "mmap `{path}`: {os error}".
  std::string text() const;

 private:
  MmapErrorKind kind_;
  std::string path_;  // already made displayable
  std::string os_error_;
};

// Owns one open file descriptor and closes it when it goes, unless released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A regular file opened read-only (O_CLOEXEC, O_NOCTTY), and its size.
struct RegularFile {
  Descriptor fd;
  std::uint64_t size = 0;
};

// Opens `path` for reading and refuses anything but a regular file: O_NONBLOCK keeps a FIFO from stalling the
// open before the check refuses it. A failed open is an `Open` error, a failed check a `Map` error.
std::expected<RegularFile, MmapError> open_regular_file(std::string_view path);

class MappedFile {
 public:
  // Opens with O_CLOEXEC, refuses anything but a regular file, and maps the whole file read-only. An empty
  // file is not mapped: bytes() is then an empty span.
  static std::expected<MappedFile, MmapError> open_readonly(std::string_view path);

  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void reset();

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace palvo::lexicon
