/*
 * Resolves font queries to faces through the font system and remembers the accepted answers.
 * descriptor does the matching: it takes the system's nearest face and keeps it only if its names
 * read back as asked; font adds a size, and fileURL and defaultStyle pick one field from the
 * result. The two caches share a lock, which is released while the system is asked, and a
 * generation number tells whether they were emptied in the meantime. The family and face listings
 * ask the system afresh and touch no cache.
 */
#include "shell/fonts/registered_face.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace palvo::shell::fonts {

namespace {

platform::FaceMatchRequest requestFor(const RegisteredFace::Query& query) {
  using Kind = RegisteredFace::Query::Kind;
  using RequestKind = platform::FaceMatchRequest::Kind;
  switch (query.kind) {
    case Kind::postScript: return {RequestKind::postScript, query.name, {}};
    case Kind::family: return {RequestKind::family, query.name, {}};
    case Kind::face: return {RequestKind::face, query.name, query.style};
  }
  // Reached only by a kind outside the enumerators; readsBackAs then answers false, so descriptor
  // finds nothing.
  return {};
}

// Canonically equal texts (a precomposed letter and its decomposed form) are one name; case counts.
bool sameName(const std::string& a, const std::string& b) {
  if (a == b) return true;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // Without the normalizer, names that differ in bytes count as different, so a face is refused
  // rather than wrongly accepted.
  if (U_FAILURE(status)) return false;
  const auto left = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
  const auto right = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
  return U_SUCCESS(status) && left == right;
}

// The system offers its nearest face for anything; only the names asked for, read back, tell a real match.
bool readsBackAs(const platform::FaceRecord& match, const RegisteredFace::Query& query) {
  using Kind = RegisteredFace::Query::Kind;
  // Only what was asked is compared. A family query leaves the style open, which lets defaultStyle
  // report the one the system chose.
  switch (query.kind) {
    case Kind::postScript: return sameName(match.postScriptName, query.name);
    case Kind::family: return sameName(match.family, query.name);
    case Kind::face: return sameName(match.family, query.name) && sameName(match.style, query.style);
  }
  return false;
}

}  // namespace

std::size_t RegisteredFace::QueryHash::operator()(const Query& query) const {
  const std::hash<std::string> text;
  std::size_t h = static_cast<std::size_t>(query.kind);
  // Multiplying before each xor makes position count, so swapping name and style normally gives
  // another hash.
  h = h * 1000003u ^ text(query.name);
  return h * 1000003u ^ text(query.style);
}

// FontKey compares sizes with ==, which treats 0 and -0 as equal, and an unordered_map needs equal
// keys to hash alike.
std::size_t RegisteredFace::FontKeyHash::operator()(const FontKey& key) const {
  // 0 and -0 are one key.
  const double size = key.size == 0 ? 0.0 : key.size;
  return QueryHash{}(key.query) * 31u ^ std::hash<double>{}(size);
}

std::optional<platform::FaceRecord> RegisteredFace::descriptor(const Query& query) {
  std::uint64_t generation;
  {
    std::lock_guard guard(lock_);
    if (auto it = resolvedDescriptors_.find(query); it != resolvedDescriptors_.end()) return it->second;
    // Read under the same lock as the cache miss, so an emptying from here on is noticed.
    generation = generation_;
  }
  auto match = fonts_.bestMatch(requestFor(query));
  // Failures are not cached: a missing font costs a system match at each request, but is found as
  // soon as it is installed.
  if (!match || !readsBackAs(*match, query)) return std::nullopt;
  std::lock_guard guard(lock_);
  // If generation was 4 and emptyCaches has since made it 5, the caller still gets the match, but
  // it is not stored, as it may predate the font change.
  if (generation == generation_) resolvedDescriptors_[query] = *match;
  return match;
}

std::optional<RegisteredFace::Font> RegisteredFace::font(const Query& query, double size) {
  const FontKey key{query, size};
  std::uint64_t generation;
  {
    std::lock_guard guard(lock_);
    if (auto it = resolvedFonts_.find(key); it != resolvedFonts_.end()) return it->second;
    generation = generation_;
  }
  // lock_ must be free here, because descriptor takes it and the mutex is not recursive.
  auto face = descriptor(query);
  if (!face) return std::nullopt;
  Font font{std::move(*face), size};
  std::lock_guard guard(lock_);
  if (generation == generation_) resolvedFonts_[key] = font;
  return font;
}

std::optional<std::filesystem::path> RegisteredFace::fileURL(const std::string& postScriptName) {
  auto face = descriptor(Query::postScript(postScriptName));
  if (!face || face->file.empty()) return std::nullopt;
  return face->file;
}

std::vector<std::string> RegisteredFace::installedFamilies(const std::set<std::string>& excluded) const {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (auto& name : fonts_.families()) {
    // insert comes last, so a name enters seen only after passing the other filters.
    if (name.empty() || name.front() == '.' || excluded.contains(name) || !seen.insert(name).second) continue;
    names.push_back(name);
  }
  // Names that compare equal, such as "Arial" and "arial", keep the system's order.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
  return names;
}

std::vector<RegisteredFace::Face> RegisteredFace::faces(const std::string& family) const {
  std::vector<Face> faces;
  for (const auto& record : fonts_.facesOfFamily(family)) {
    if (record.family != family || record.slanted || record.widthChanged) continue;
    faces.push_back({record.style, record.weight});
  }
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    return a.style < b.style;  // UTF-8 byte order is code-point order
  });
  // Duplicates go after sorting, so the lightest face of a style stays: "Book" at 0 wins over
  // "Book" at 0.1.
  std::vector<Face> unique;
  std::set<std::string> styles;
  for (auto& face : faces)
    if (styles.insert(face.style).second) unique.push_back(std::move(face));
  return unique;
}

std::optional<std::string> RegisteredFace::defaultStyle(const std::string& family) {
  auto face = descriptor(Query::family(family));
  if (!face) return std::nullopt;
  return face->style;
}

void RegisteredFace::emptyCaches() {
  std::lock_guard guard(lock_);
  // Raised in the same locked section as the clearing, so no resolution can store an old result in
  // between.
  ++generation_;
  resolvedDescriptors_.clear();
  resolvedFonts_.clear();
}

std::size_t RegisteredFace::cachedDescriptorCount() const {
  std::lock_guard guard(lock_);
  return resolvedDescriptors_.size();
}

std::size_t RegisteredFace::cachedFontCount() const {
  std::lock_guard guard(lock_);
  return resolvedFonts_.size();
}

// Walks both names together, taking a run of digits as one unit: "Font 2" comes before "Font 10"
// because 2 is less than 10.
int localizedStandardCompare(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      // Runs stay text, so long ones cannot overflow. Leading zeros go but one digit stays: "007"
      // equals "7", and "000" becomes "0".
      std::string_view da(a.data() + i, ie - i), db(b.data() + j, je - j);
      while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
      while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
      // With the zeros gone, the longer run is the larger number; equal lengths compare digit by
      // digit.
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      if (int c = da.compare(db); c != 0) return c < 0 ? -1 : 1;
      i = ie;
      j = je;
      continue;
    }
    // Only ASCII letters are folded. Other bytes compare unsigned, which keeps UTF-8 text in
    // code-point order.
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    const int la = ca < 0x80 ? std::tolower(ca) : ca, lb = cb < 0x80 ? std::tolower(cb) : cb;
    if (la != lb) return la < lb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace palvo::shell::fonts
