/*
 * Finds, lists and registers fonts, using Qt's font database for registration and names and
 * fontconfig for matching faces. A registered file is known twice: to Qt under its id, and in
 * registeredSet_, which is rebuilt from registered_ after each change and searched together with
 * the system fonts. lock_ guards that set and the reload of fontconfig's configuration against
 * matches on other threads. Changes reach the observers through announce, called from Qt's signal
 * and from a timer.
 */
#include "shell/platform/qt/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace palvo::shell::platform::qt {

namespace {

// Copies the string, since the pattern keeps ownership of it; a missing value gives an empty text.
std::string text(FcPattern* pattern, const char* object, int index = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

bool hasText(FcPattern* pattern, const char* object, const std::string& expected) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
    if (value && expected == reinterpret_cast<const char*>(value)) return true;
  return false;
}

// A property stored neither as a double nor as an integer gives the fallback, just like an absent
// one.
double number(FcPattern* pattern, const char* object, double fallback) {
  double value = 0;
  if (FcPatternGetDouble(pattern, object, 0, &value) == FcResultMatch) return value;
  int whole = 0;
  if (FcPatternGetInteger(pattern, object, 0, &whole) == FcResultMatch) return whole;
  return fallback;
}

// The family and style that describe the face best: the one in the same position as the English name when
// fontconfig lists several languages, else the first.
std::string named(FcPattern* pattern, const char* object, const char* langObject) {
  FcChar8* lang = nullptr;
  // The language list runs parallel to the names: with "ja", "en" the English name is at index 1.
  for (int i = 0; FcPatternGetString(pattern, langObject, i, &lang) == FcResultMatch; ++i)
    if (lang && std::string(reinterpret_cast<const char*>(lang)) == "en") return text(pattern, object, i);
  return text(pattern, object);
}

FaceRecord record(FcPattern* pattern) {
  FaceRecord face;
  face.postScriptName = text(pattern, FC_POSTSCRIPT_NAME);
  face.family = named(pattern, FC_FAMILY, FC_FAMILYLANG);
  face.style = named(pattern, FC_STYLE, FC_STYLELANG);
  // fontconfig's 80 is regular and 200 bold; the shell's scale has 0 for regular and 0.4 for bold.
  face.weight = (number(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR) / 300.0;
  face.slanted = number(pattern, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
  face.widthChanged = number(pattern, FC_WIDTH, FC_WIDTH_NORMAL) != FC_WIDTH_NORMAL;
  face.file = text(pattern, FC_FILE);
  return face;
}

}  // namespace

QtFonts::QtFonts() : registeredSet_(FcFontSetCreate()) {
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, &context_, [this] { announce(); });
  // Only the interval is set here; observeChanges starts the timer, so nothing polls before the
  // first observer.
  systemCheck_.setInterval(5000);
  QObject::connect(&systemCheck_, &QTimer::timeout, &context_, [this] {
    // A font folder or configuration file changed: reload fontconfig's view, then tell.
    bool reloaded = false;
    {
      // Matches on other threads read the current configuration's font set, which the reload replaces.
      std::lock_guard guard(lock_);
      reloaded = FcConfigUptoDate(nullptr) == FcFalse && FcInitBringUptoDate() == FcTrue;
    }
    if (reloaded) announce();
  });
}

QtFonts::~QtFonts() {
  // Observers and the signal go first: removing the application fonts below can raise
  // fontDatabaseChanged, which would otherwise run announce on an object being destroyed.
  observers_.clear();
  QObject::disconnect(qGuiApp, nullptr, &context_, nullptr);
  for (const auto& [id, file] : registered_) QFontDatabase::removeApplicationFont(id);
  FcFontSetDestroy(registeredSet_);
}

std::optional<RegisteredFont> QtFonts::registerFile(const std::filesystem::path& file) {
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
  if (id < 0) return std::nullopt;
  RegisteredFont font{id, {}};
  for (const auto& family : QFontDatabase::applicationFontFamilies(id)) font.families.push_back(family.toStdString());
  // The path is kept because each rebuild of the set scans the files again.
  registered_[id] = file;
  rebuildRegisteredSet();
  return font;
}

void QtFonts::unregister(int id) {
  // An unknown id, or one already unregistered, changes nothing.
  if (!registered_.erase(id)) return;
  QFontDatabase::removeApplicationFont(id);
  rebuildRegisteredSet();
}

// Scans the registered files into a new set before taking the lock, so matches wait only for the
// swap. The -1 asks for all faces of a file. The old set is destroyed under the lock, when no
// match can be reading it.
void QtFonts::rebuildRegisteredSet() {
  FcFontSet* set = FcFontSetCreate();
  for (const auto& [id, file] : registered_)
    FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(file.c_str()), -1, nullptr, nullptr, set);
  std::lock_guard guard(lock_);
  FcFontSetDestroy(registeredSet_);
  registeredSet_ = set;
}

std::vector<std::string> QtFonts::families() const {
  std::vector<std::string> out;
  for (const auto& family : QFontDatabase::families()) out.push_back(family.toStdString());
  return out;
}

std::vector<std::string> QtFonts::styles(const std::string& family) const {
  std::vector<std::string> out;
  for (const auto& style : QFontDatabase::styles(QString::fromStdString(family))) out.push_back(style.toStdString());
  return out;
}

bool QtFonts::hasFace(const std::string& family, const std::optional<std::string>& face) const {
  // bestMatch offers the nearest face even for an unknown name, so the names are compared again: a
  // missing family yields some other family and so false.
  const auto match = bestMatch(face ? FaceMatchRequest{FaceMatchRequest::Kind::face, family, *face}
                                    : FaceMatchRequest{FaceMatchRequest::Kind::family, family, {}});
  return match && match->family == family && (!face || match->style == *face);
}

std::optional<FaceRecord> QtFonts::bestMatch(const FaceMatchRequest& request) const {
  FcPattern* pattern = FcPatternCreate();
  const auto* name = reinterpret_cast<const FcChar8*>(request.name.c_str());
  switch (request.kind) {
    case FaceMatchRequest::Kind::postScript:
      FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, name);
      break;
    case FaceMatchRequest::Kind::family:
      FcPatternAddString(pattern, FC_FAMILY, name);
      // Steers a plain family request to the regular, upright, normal-width face.
      FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
      FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
      break;
    case FaceMatchRequest::Kind::face:
      FcPatternAddString(pattern, FC_FAMILY, name);
      FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(request.style.c_str()));
      break;
  }
  // Fontconfig needs both substitutions before a match: the first applies the configured rules,
  // such as aliases, the second fills in unset properties.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  std::optional<FaceRecord> found;
  {
    std::lock_guard guard(lock_);
    FcFontSet* sets[2];
    int count = 0;
    // This set belongs to the configuration and is not freed here; it may be null, so count ends
    // as 1 or 2.
    if (FcFontSet* system = FcConfigGetFonts(nullptr, FcSetSystem)) sets[count++] = system;
    sets[count++] = registeredSet_;
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontSetMatch(nullptr, sets, count, pattern, &result)) {
      found = record(match);
      // The face fontconfig offers may list the asked names among others (several languages): read back the one
      // asked for when the face carries it.
      if (request.kind != FaceMatchRequest::Kind::postScript && hasText(match, FC_FAMILY, request.name))
        found->family = request.name;
      if (request.kind == FaceMatchRequest::Kind::face && hasText(match, FC_STYLE, request.style))
        found->style = request.style;
      // The match is a new pattern owned here; record has copied its strings, so found stays
      // valid.
      FcPatternDestroy(match);
    }
  }
  FcPatternDestroy(pattern);
  return found;
}

// Unlike bestMatch it makes no substitutions, so only faces that carry the family are listed and
// an unknown name gives an empty list.
std::vector<FaceRecord> QtFonts::facesOfFamily(const std::string& family) const {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // The listed patterns hold only these properties, so whatever record reads must be named here,
  // or it would come back empty or as the fallback.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_POSTSCRIPT_NAME,
                                          FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FILE, nullptr);
  std::vector<FaceRecord> faces;
  {
    std::lock_guard guard(lock_);
    FcFontSet* sets[2];
    int count = 0;
    if (FcFontSet* system = FcConfigGetFonts(nullptr, FcSetSystem)) sets[count++] = system;
    sets[count++] = registeredSet_;
    if (FcFontSet* listed = FcFontSetList(nullptr, sets, count, pattern, objects)) {
      for (int i = 0; i < listed->nfont; ++i) {
        FaceRecord face = record(listed->fonts[i]);
        if (hasText(listed->fonts[i], FC_FAMILY, family)) face.family = family;
        faces.push_back(std::move(face));
      }
      FcFontSetDestroy(listed);
    }
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return faces;
}

// Reads the file without registering it and needs no lock, as the set is local. A file that yields
// no faces gives an empty list.
std::vector<FaceRecord> QtFonts::facesInFile(const std::filesystem::path& file) const {
  std::vector<FaceRecord> faces;
  FcFontSet* set = FcFontSetCreate();
  FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(file.c_str()), -1, nullptr, nullptr, set);
  for (int i = 0; i < set->nfont; ++i) faces.push_back(record(set->fonts[i]));
  FcFontSetDestroy(set);
  return faces;
}

Observation QtFonts::observeChanges(std::function<void()> handler) {
  const int key = nextObserver_++;
  observers_.emplace(key, std::move(handler));
  if (!systemCheck_.isActive()) systemCheck_.start();
  // Captures this object directly, so the handle must be dropped before the object is destroyed.
  return Observation([this, key] { observers_.erase(key); });
}

void QtFonts::announce() {
  // Works on a copy, so a handler may add or drop observers; one added meanwhile waits for the
  // next round, and one dropped still runs in this one.
  auto copy = observers_;
  for (auto& [key, handler] : copy) handler();
}

QFont qtFont(const FaceRecord& face, double pointSize) {
  QFont font(QString::fromStdString(face.family));
  if (!face.style.empty()) font.setStyleName(QString::fromStdString(face.style));
  // Zero or less keeps Qt's default size, as setPointSizeF needs a positive value.
  if (pointSize > 0) font.setPointSizeF(pointSize);
  return font;
}

}  // namespace palvo::shell::platform::qt
