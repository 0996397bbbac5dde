/*
 * Opens a file, checks that it is a regular one and maps it read-only, with each resource owned by
 * a move-only object. open_regular_file yields a descriptor and size, open_readonly turns them
 * into a mapping, and the descriptor closes on return while the mapping lives on in MappedFile.
 */
#include "engine/lexicon/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "engine/lexicon/lexicon_error.h"

namespace palvo::lexicon {
namespace {

// On Linux, ENOENT gives "No such file or directory (os error 2)".
std::string os_error_text(int error) {
  return fmt::format("{} (os error {})", std::strerror(error), error);
}

}  // namespace

Descriptor::~Descriptor() {
  // The descriptor is -1 after a failed open, a move or a release.
  if (fd_ >= 0) ::close(fd_);
}

std::expected<RegularFile, MmapError> open_regular_file(std::string_view path) {
  std::string shown = display_path(path);
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(MmapError(MmapErrorKind::Open, std::move(shown), os_error_text(EINVAL)));
  }
  const std::string c_path(path);
  Descriptor fd(::open(c_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(MmapError(MmapErrorKind::Open, std::move(shown), os_error_text(errno)));
  struct stat info {};
  // Asks about the open descriptor, not the path, so the file checked is the one later mapped even
  // if the name is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(MmapError(MmapErrorKind::Map, std::move(shown), os_error_text(errno)));
  }
  // A directory, pipe or device is no artefact; mapping or reading one could block or read a moving target.
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(MmapError(MmapErrorKind::Map, std::move(shown), "not a regular file"));
  }
  return RegularFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

std::string MmapError::text() const {
  return fmt::format("{} `{}`: {}", kind_ == MmapErrorKind::Open ? "open" : "mmap", path_, os_error_);
}

std::expected<MappedFile, MmapError> MappedFile::open_readonly(std::string_view path) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  const Descriptor& fd = file->fd;
  if (file->size > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    return std::unexpected(MmapError(MmapErrorKind::Map, display_path(path), "memory map length overflows isize"));
  }
  const auto size = static_cast<std::size_t>(file->size);
  // mmap refuses a length of zero, so an empty file succeeds without a mapping.
  if (size == 0) return MappedFile(nullptr, 0);

  void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (address == MAP_FAILED) {
    return std::unexpected(MmapError(MmapErrorKind::Map, display_path(path), os_error_text(errno)));
  }
  return MappedFile(static_cast<const std::uint8_t*>(address), size);
}

// The address does not change, so spans taken earlier stay valid; the source is left empty and
// unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // Releases the mapping held so far, which would otherwise leak; the self-check above keeps a
    // self-move from unmapping its own bytes.
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { reset(); }

void MappedFile::reset() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace palvo::lexicon
