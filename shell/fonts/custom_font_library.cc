/*
 * Imports font files into a private folder, registers them with the font system and removes them
 * again. An import is checked, copied under a free name, registered and then tested to see that
 * its PostScript name really draws from the copy; a failure after the copy was created deletes it.
 * `activate` does the same registration for a file already in the folder, but leaves the file
 * there when it does not draw. `registrations_` is keyed by file name and holds the id needed to
 * unregister, while `cachedFonts_` holds the listing and is dropped when an import or removal
 * succeeds.
 */
#include "shell/fonts/custom_font_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "shell/fonts/registered_face.h"

namespace palvo::shell::fonts {

namespace {

namespace fs = std::filesystem;

// Past this many taken names the folder is not searched further: the import fails instead of spinning.
constexpr int kNameAttempts = 1000;

std::string errnoText(int error) { return std::strerror(error); }

// Gives the extension without its dot, so "Font.TTF" yields "ttf". A name such as ".ttf" has no
// extension for `std::filesystem` and yields an empty string. Only ASCII letters are lowered;
// bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole.
std::string lowerExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  });
  return extension;
}

bool allowedExtension(const std::string& extension) {
  return std::ranges::find(CustomFontLibrary::allowedFileExtensions, extension) !=
         CustomFontLibrary::allowedFileExtensions.end();
}

// Owns one descriptor and closes it on every return path. Copying is disabled because two owners
// would close the same number twice. A negative value is accepted and not closed, so the result of
// a failed open can be wrapped first and tested afterwards.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A regular file of the folder by its own name, links not followed.
bool isRegularFileAt(const fs::path& file) {
  struct stat info{};
  return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Copies at most `limit` bytes; a source that grew past it since it was measured fails the copy.
std::expected<void, AddFailure> copyCapped(int from, int to, std::uint64_t limit) {
  std::array<char, 64 * 1024> buffer;
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      // A signal arrived before any data was read, so the same read is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(FileFailure{errnoText(errno)});
    }
    if (got == 0) return {};
    total += static_cast<std::uint64_t>(got);
    // Counted before the chunk is written, so the copy never holds more than `limit` bytes. A file
    // of exactly `limit` bytes passes.
    if (total > limit) return std::unexpected(ImportFailure{ImportFailure::Kind::tooLarge, {}, total});
    // `write` may take fewer bytes than offered, so the loop goes on from where it stopped until
    // the whole chunk is out.
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(to, buffer.data() + written, static_cast<std::size_t>(got - written));
      if (put < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(FileFailure{errnoText(errno)});
      }
      written += put;
    }
  }
}

// Controls, line and paragraph separators, direction marks, the zero width space and the byte
// order mark: characters that are invisible or reorder the text around them. U+200C and U+200D are
// not among them, so joined emoji and scripts that depend on joiners keep their form.
bool isDroppedScalar(UChar32 c) {
  return (c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isTrimmed(UChar32 c) { return c == '-' || c == '.' || c == ' '; }

// Strips dashes, dots and spaces from both ends, so "..My Font. " becomes "My Font". A leading dot
// would make the copy a hidden file. Text made of nothing else comes back empty, which `sanitized`
// handles at its end.
icu::UnicodeString trimEnds(const icu::UnicodeString& text) {
  int32_t start = 0, end = text.length();
  while (start < end && isTrimmed(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start && isTrimmed(text.char32At(text.moveIndex32(end, -1)))) end = text.moveIndex32(end, -1);
  return icu::UnicodeString(text, start, end - start);
}

}  // namespace

std::string ImportFailure::description() const {
  switch (kind) {
    case Kind::unsupportedFileType:
      return (text.empty() ? std::string("a file with no extension") : "." + text) + " is not a font file";
    case Kind::tooLarge:
      // Whole mebibytes, rounded down: 70000000 bytes reads as 66 MB.
      return "the file is " + std::to_string(bytes / 1048576) + " MB, over the 64 MB limit";
    case Kind::nameAlreadyResolves: return "another typeface is already called " + text;
    case Kind::registrationFailed: return "the typeface did not activate: " + text;
    case Kind::didNotResolve: return "the typeface activated but " + text + " still draws in another face";
    case Kind::notARegularFile: return "not a regular file";
    case Kind::noFace: return "the file carries no typeface this computer can read";
  }
  return {};
}

std::string describe(const AddFailure& failure) {
  if (auto* refusal = std::get_if<ImportFailure>(&failure)) return refusal->description();
  return std::get<FileFailure>(failure).text;
}

std::string describe(const RemoveFailure& failure) {
  if (auto* refusal = std::get_if<RemovalFailure>(&failure)) return refusal->description();
  return std::get<FileFailure>(failure).text;
}

// Holds references to `fonts` and `faces`, so both must outlive the library. The folder is not
// looked up or created until a method first needs it.
CustomFontLibrary::CustomFontLibrary(platform::Fonts& fonts, RegisteredFace& faces, DataDirectory dataDirectory,
                                     std::optional<fs::path> directoryOverride)
    : fonts_(fonts), faces_(faces), dataDirectory_(std::move(dataDirectory)),
      directoryOverride_(std::move(directoryOverride)) {}

// Only a folder that was found or created is remembered. After a failure the next call goes
// through the whole search again, so a data directory that turns up later is picked up.
std::expected<fs::path, std::string> CustomFontLibrary::directory() {
  if (cachedDirectory_) return *cachedDirectory_;
  fs::path folder;
  if (directoryOverride_) {
    folder = *directoryOverride_;
  } else {
    if (!dataDirectory_) return std::unexpected("no user-data directory");
    auto data = dataDirectory_();
    if (!data) return std::unexpected(data.error());
    folder = *data / "Fonts";
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  // The path can exist as something other than a folder, which is reported with the system's own
  // text for that case.
  if (!fs::is_directory(folder, error)) return std::unexpected(errnoText(ENOTDIR));
  cachedDirectory_ = folder;
  return folder;
}

std::expected<CustomFont, AddFailure> CustomFontLibrary::addFont(const fs::path& source) {
  const std::string extension = lowerExtension(source);
  // The name is checked before anything is opened, so a wrong extension is refused without
  // touching the file.
  if (!allowedExtension(extension))
    return std::unexpected(ImportFailure{ImportFailure::Kind::unsupportedFileType, extension});

  // Opened without following a link and without waiting on a FIFO; what is checked is what gets copied.
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) {
    // With `O_NOFOLLOW`, `ELOOP` is what `open` gives for a link as the last component, so a link
    // is reported as not being a regular file.
    if (errno == ELOOP) return std::unexpected(ImportFailure{ImportFailure::Kind::notARegularFile, {}, 0});
    return std::unexpected(FileFailure{errnoText(errno)});
  }
  struct stat info{};
  // Asks the open descriptor and not the path, so type and size belong to the very file that is
  // read below, even if the name is given to another file meanwhile.
  if (::fstat(in.get(), &info) != 0) return std::unexpected(FileFailure{errnoText(errno)});
  if (!S_ISREG(info.st_mode)) return std::unexpected(ImportFailure{ImportFailure::Kind::notARegularFile, {}, 0});
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > kSizeLimit) return std::unexpected(ImportFailure{ImportFailure::Kind::tooLarge, {}, size});

  auto folder = directory();
  if (!folder) return std::unexpected(FileFailure{folder.error()});
  std::string stem = sanitized(source.stem().string());
  // The destination is made here, exclusively: a name taken meanwhile is skipped, never overwritten.
  fs::path destination;
  int out = -1;
  for (int n = 1; n <= kNameAttempts; ++n) {
    // The first try is the plain name, later ones carry a number from 2 on: "Kai.ttf",
    // "Kai-2.ttf", "Kai-3.ttf", up to "Kai-1000.ttf".
    const std::string name = n == 1 ? stem + "." + extension : stem + "-" + std::to_string(n) + "." + extension;
    destination = *folder / name;
    out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a taken name is worth another try; any other error would come back for the next name
    // too. `errno` is still that of the last `open` when the message below is chosen.
    if (out >= 0 || errno != EEXIST) break;
  }
  if (out < 0) return std::unexpected(FileFailure{errno == EEXIST ? "no free file name in the font folder"
                                                                   : errnoText(errno)});
  FileDescriptor copy(out);
  // The size was checked before, but the file may have grown since, so the limit is applied again
  // to the bytes read. Nothing is registered yet, so deleting the partial copy is enough.
  if (auto copied = copyCapped(in.get(), copy.get(), kSizeLimit); !copied) {
    ::unlink(destination.c_str());
    return std::unexpected(copied.error());
  }
  if (::fsync(copy.get()) != 0) {
    // Saved first, because `unlink` may overwrite `errno`.
    const int error = errno;
    ::unlink(destination.c_str());
    return std::unexpected(FileFailure{errnoText(error)});
  }

  auto font = take(destination);
  if (!font) {
    // `take` may have registered the file before it failed, so the copy is unregistered as well as
    // deleted.
    discard(destination);
    return std::unexpected(font.error());
  }
  cachedFonts_.reset();
  return *font;
}

// Registers a file that has just been copied into the folder. On failure it leaves the file, and
// possibly a registration that does not draw, for the caller to `discard`.
std::expected<CustomFont, ImportFailure> CustomFontLibrary::take(const fs::path& file) {
  const auto faceNames = readFaces(file);
  if (faceNames.empty()) return std::unexpected(ImportFailure{ImportFailure::Kind::noFace, {}, 0});
  for (const auto& face : faceNames) {
    // This has to come before registering, since afterwards the file's own names would be expected
    // to resolve. One taken name in a collection refuses the whole file, because the file is
    // registered as a unit.
    if (faces_.descriptor(RegisteredFace::Query::postScript(face.postScriptName)))
      return std::unexpected(ImportFailure{ImportFailure::Kind::nameAlreadyResolves, face.postScriptName});
  }
  auto registered = fonts_.registerFile(file);
  if (!registered)
    return std::unexpected(
        ImportFailure{ImportFailure::Kind::registrationFailed, "the font system could not load the file"});
  Registration registration{{file.filename().string(), faceNames.front().postScriptName}, {}, false, registered->id};
  for (const auto& face : faceNames) registration.families.insert(face.familyName);
  // `std::move` is only a cast here: the key is copied into the map before the assignment empties
  // `registration`. `stored` refers to the entry in the map, so setting `isDrawable` below changes
  // what later calls see. The entry is made before the drawing test so that a failed test can
  // still find the id to unregister.
  auto& stored = registrations_[registration.font.fileName] = std::move(registration);
  if (draws(faceNames.front().postScriptName, file)) {
    stored.isDrawable = true;
    return stored.font;
  }
  return std::unexpected(ImportFailure{ImportFailure::Kind::didNotResolve, faceNames.front().postScriptName});
}

// Registers a file already in the folder, usually one named by the settings. Calling it again for
// a registered file does not register it twice, and an empty name means there is nothing to
// activate.
std::optional<CustomFont> CustomFontLibrary::activate(const std::string& fileName) {
  if (fileName.empty()) return std::nullopt;
  auto file = libraryFile(fileName);
  if (!file) {
    logger_.log("font library: " + fileName + " not activated: " + file.error());
    return std::nullopt;
  }
  if (auto it = registrations_.find(fileName); it != registrations_.end()) {
    if (!it->second.isDrawable) return std::nullopt;
    return activatedFont(fileName);
  }
  // A stored name outlives what it named: the file is checked again as on import.
  struct stat info{};
  // The order matters: `info` is filled by `lstat` and its size is read only when that call
  // succeeded.
  if (!allowedExtension(lowerExtension(*file)) || ::lstat(file->c_str(), &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) > kSizeLimit) {
    logger_.log("font library: " + fileName + " is no usable font file");
    return std::nullopt;
  }
  const auto faceNames = readFaces(*file);
  if (faceNames.empty()) return std::nullopt;
  auto registered = fonts_.registerFile(*file);
  if (!registered) {
    logger_.log("font library: " + fileName + " did not activate");
    return std::nullopt;
  }
  Registration registration{{fileName, faceNames.front().postScriptName}, {}, false, registered->id};
  for (const auto& face : faceNames) registration.families.insert(face.familyName);
  auto& stored = registrations_[fileName] = std::move(registration);
  if (draws(faceNames.front().postScriptName, *file)) {
    stored.isDrawable = true;
    return stored.font;
  }
  // The file stays in the folder, unlike after a failed import; only the registration is taken
  // back, so a later call starts afresh.
  withdraw(*file);
  return std::nullopt;
}

// Never registers anything. The file is looked for again each time, so a copy deleted from the
// folder behind the library's back stops being offered although its registration is still in the
// map.
std::optional<CustomFont> CustomFontLibrary::activatedFont(const std::string& fileName) {
  auto it = registrations_.find(fileName);
  if (it == registrations_.end() || !it->second.isDrawable) return std::nullopt;
  auto file = libraryFile(fileName);
  if (!file) return std::nullopt;
  return it->second.font;
}

// Families of all registered files merged into one set, so a family shared by two files appears
// once.
std::set<std::string> CustomFontLibrary::registeredFamilies() const {
  std::set<std::string> families;
  for (const auto& [name, registration] : registrations_)
    families.insert(registration.families.begin(), registration.families.end());
  return families;
}

// The reference stays valid only until the listing is dropped by `forgetListing`, `addFont` or
// `remove`; callers that go on past one of these need a copy.
const std::vector<CustomFont>& CustomFontLibrary::fonts() {
  if (!cachedFonts_) cachedFonts_ = scan();
  return *cachedFonts_;
}

// Reads the folder without registering anything, so a listed font is not necessarily active. A
// folder that cannot be opened gives an empty list, and files without a usable face are left out.
std::vector<CustomFont> CustomFontLibrary::scan() {
  std::vector<CustomFont> found;
  auto folder = directory();
  if (!folder) return found;
  std::error_code error;
  fs::directory_iterator entries(*folder, error);
  if (error) return found;
  for (const auto& entry : entries) {
    const fs::path& path = entry.path();
    if (!allowedExtension(lowerExtension(path)) || !isRegularFileAt(path)) continue;
    const auto faceNames = readFaces(path);
    if (faceNames.empty()) continue;
    found.push_back({path.filename().string(), faceNames.front().postScriptName});
  }
  std::ranges::sort(found, [](const CustomFont& a, const CustomFont& b) {
    const int byStem = localizedStandardCompare(fs::path(a.fileName).stem().string(),
                                                fs::path(b.fileName).stem().string());
    // Names that compare equal by stem fall back to the full file name, which gives "Kai.otf" and
    // "Kai.ttf" a fixed order.
    if (byStem != 0) return byStem < 0;
    return a.fileName < b.fileName;
  });
  return found;
}

std::expected<void, RemoveFailure> CustomFontLibrary::remove(const CustomFont& font) {
  auto folder = directory();
  if (!folder) return std::unexpected(FileFailure{folder.error()});
  // Checked before the name is joined to the folder, so that something like "../x" cannot lead to
  // a file outside it.
  if (!isPlainFileName(font.fileName)) return std::unexpected(FileFailure{errnoText(EINVAL)});
  const fs::path file = *folder / font.fileName;
  // Runs over a copy of the map, because a handler may end its own observation and erase its
  // entry, which would invalidate the iterator of a loop over `willRemove_` itself. Handlers run
  // while the font is still registered and its file still exists.
  for (auto& [key, handler] : std::map(willRemove_)) handler(font);
  if (auto reason = withdraw(file)) return std::unexpected(RemovalFailure{*reason});
  if (::unlink(file.c_str()) != 0) return std::unexpected(FileFailure{errnoText(errno)});
  cachedFonts_.reset();
  return {};
}

// The key is never reused, so ending an old observation cannot drop a newer handler. The closure
// captures `this` and must not run once the library is gone.
platform::Observation CustomFontLibrary::onWillRemove(std::function<void(const CustomFont&)> handler) {
  const int key = nextWillRemove_++;
  willRemove_.emplace(key, std::move(handler));
  return platform::Observation([this, key] { willRemove_.erase(key); });
}

// An empty result means the file is no longer registered, which includes a file that never was.
// The face caches are emptied after the registration is gone, so that lookups do not go on
// answering from it.
std::optional<std::string> CustomFontLibrary::withdraw(const fs::path& file) {
  auto it = registrations_.find(file.filename().string());
  if (it == registrations_.end()) return std::nullopt;
  fonts_.unregister(it->second.id);
  registrations_.erase(it);
  emptyFaceCaches();
  return std::nullopt;
}

// For a file that was never registered, `withdraw` has nothing to do and only the deletion
// remains.
void CustomFontLibrary::discard(const fs::path& file) {
  if (withdraw(file)) return;
  ::unlink(file.c_str());
}

// Faces without a PostScript name or a family are skipped, as they could not be looked up later.
// The first entry is therefore the first usable face of the file, and that is the one callers draw
// with.
std::vector<CustomFontLibrary::FaceNames> CustomFontLibrary::readFaces(const fs::path& file) const {
  std::vector<FaceNames> names;
  for (const auto& face : fonts_.facesInFile(file))
    if (!face.postScriptName.empty() && !face.family.empty()) names.push_back({face.postScriptName, face.family});
  return names;
}

// Registration alone does not prove that the name leads to this file, as another font may answer
// to the same name. The file the lookup reports is compared with the expected one, and an error on
// either path counts as not drawing.
bool CustomFontLibrary::draws(const std::string& postScriptName, const fs::path& file) {
  auto drawn = faces_.fileURL(postScriptName);
  if (!drawn) return false;
  // Compared with links resolved: the folder may be reached through a link.
  std::error_code error;
  const auto a = fs::weakly_canonical(*drawn, error);
  if (error) return false;
  const auto b = fs::weakly_canonical(file, error);
  return !error && a == b;
}

// Turns a stored name into a path. The name is checked before it is joined to the folder, and a
// link inside the folder is refused because `isRegularFileAt` does not follow it.
std::expected<fs::path, std::string> CustomFontLibrary::libraryFile(const std::string& fileName) {
  if (!isPlainFileName(fileName)) return std::unexpected("not a plain file name");
  auto folder = directory();
  if (!folder) return std::unexpected(folder.error());
  fs::path file = *folder / fileName;
  if (!isRegularFileAt(file)) return std::unexpected("no regular file of that name in the font folder");
  return file;
}

void CustomFontLibrary::emptyFaceCaches() { faces_.emptyCaches(); }

// "." and ".." name folders, a slash would leave the library folder, and a zero byte would cut the
// name short in the system calls.
bool CustomFontLibrary::isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Turns a file's stem into a name for the copy, and the result is never empty. ` My:Font. `
// becomes "My-Font", because the colon is replaced and the ends are trimmed.
std::string CustomFontLibrary::sanitized(const std::string& name) {
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(name);
  icu::UnicodeString kept;
  // Steps by code point, so a surrogate pair is handled as one character and not split.
  for (int32_t i = 0; i < input.length(); i = input.moveIndex32(i, 1)) {
    const UChar32 c = input.char32At(i);
    if (isDroppedScalar(c)) continue;
    static constexpr std::u16string_view kReplaced = u"/\\<>:\"|?*";
    if (c < 0x80 && kReplaced.find(static_cast<char16_t>(c)) != std::u16string_view::npos) {
      kept.append(static_cast<UChar32>('-'));
    } else {
      kept.append(c);
    }
  }
  kept = trimEnds(kept);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_SUCCESS(status)) {
    characters->setText(kept);
    int32_t end = characters->first();
    // Counts 64 characters as a reader sees them, so a letter and its combining marks are not
    // separated. A text with fewer ends in `DONE` and is left alone; one of exactly 64 is cut at
    // its own end, which changes nothing.
    for (int count = 0; count < 64 && end != icu::BreakIterator::DONE; ++count) end = characters->next();
    if (end != icu::BreakIterator::DONE) kept.truncate(end);
  } else if (kept.countChar32() > 64) {
    kept.truncate(kept.moveIndex32(0, 64));
  }
  // Trimmed again because the cut may have left a space, dot or dash at the end.
  kept = trimEnds(kept);

  bool visible = false;
  for (int32_t i = 0; i < kept.length(); i = kept.moveIndex32(i, 1)) {
    const UChar32 c = kept.char32At(i);
    // Characters that are kept can still show nothing, such as a lone joiner, so at least one
    // visible character is required.
    if (!u_isUWhiteSpace(c) && !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) visible = true;
  }
  std::string out;
  kept.toUTF8String(out);
  if (!visible || isWindowsDeviceName(out)) return "typeface";
  return out;
}

bool CustomFontLibrary::isWindowsDeviceName(const std::string& name) {
  // Windows reserves these names whatever follows the first dot, so only the part before it is
  // compared: "con.v2" gives "con", then "CON", and matches. Spaces before the dot are dropped for
  // the same reason.
  std::string head = name.substr(0, name.find('.'));
  while (!head.empty() && head.back() == ' ') head.pop_back();
  icu::UnicodeString upper = icu::UnicodeString::fromUTF8(head);
  // The root locale keeps the result independent of the user's language; under Turkish rules a
  // small "i" would become a dotted capital.
  upper.toUpper(icu::Locale::getRoot());
  std::string key;
  upper.toUTF8String(key);
  static const std::set<std::string> kNames = [] {
    std::set<std::string> names{"CON", "PRN", "AUX", "NUL"};
    for (const char* stem : {"COM", "LPT"}) {
      for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "¹", "²", "³"})
        names.insert(std::string(stem) + digit);
    }
    return names;
  }();
  return kNames.contains(key);
}

}  // namespace palvo::shell::fonts
