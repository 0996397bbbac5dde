// Face resolution for the candidate window: a query (a PostScript name, a family, or a family and a style) is
// matched by the font system and accepted only when the matched face reads back as what was asked, so a
// substitute is never taken for the requested face. Both caches sit behind one lock and are emptied whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/platform/fonts.h"

namespace palvo::shell::fonts {

class RegisteredFace {
 public:
  struct Query {
    enum class Kind { postScript, family, face };
    Kind kind = Kind::postScript;
    std::string name;   // the PostScript name or the family
    std::string style;  // for `face`

    static Query postScript(std::string name) { return {Kind::postScript, std::move(name), {}}; }
    static Query family(std::string family) { return {Kind::family, std::move(family), {}}; }
    static Query face(std::string family, std::string style) { return {Kind::face, std::move(family), std::move(style)}; }
    friend bool operator==(const Query&, const Query&) = default;
  };

  // One face of a family as listed for the user.
  struct Face {
    std::string style;
    double weight = 0;
    friend bool operator==(const Face&, const Face&) = default;
  };

  // A face resolved at a point size: what the drawing code turns into a toolkit font.
  struct Font {
    platform::FaceRecord face;
    double size = 0;
    friend bool operator==(const Font&, const Font&) = default;
  };

  explicit RegisteredFace(const platform::Fonts& fonts) : fonts_(fonts) {}

  std::optional<platform::FaceRecord> descriptor(const Query& query);
  std::optional<Font> font(const Query& query, double size);
  // The file behind a PostScript name, when it resolves and the system names one.
  std::optional<std::filesystem::path> fileURL(const std::string& postScriptName);
  // Families without hidden ones (a leading ".") and without `excluded`, in the order a file manager sorts names.
  std::vector<std::string> installedFamilies(const std::set<std::string>& excluded) const;
  // Upright faces of normal width, by weight then style name, each style once.
  std::vector<Face> faces(const std::string& family) const;
  std::optional<std::string> defaultStyle(const std::string& family);

  // Empties both caches. A resolution that was under way while they were emptied is not kept.
  void emptyCaches();
  std::size_t cachedDescriptorCount() const;
  std::size_t cachedFontCount() const;

 private:
  struct QueryHash {
    std::size_t operator()(const Query& query) const;
  };
  struct FontKey {
    Query query;
    double size = 0;
    bool operator==(const FontKey& other) const { return query == other.query && size == other.size; }
  };
  struct FontKeyHash {
    std::size_t operator()(const FontKey& key) const;
  };

  const platform::Fonts& fonts_;
  mutable std::mutex lock_;
  std::uint64_t generation_ = 0;
  std::unordered_map<Query, platform::FaceRecord, QueryHash> resolvedDescriptors_;
  std::unordered_map<FontKey, Font, FontKeyHash> resolvedFonts_;
};

// How a file manager orders names: case-insensitive, runs of digits by their value. Negative, zero or positive.
int localizedStandardCompare(const std::string& a, const std::string& b);

}  // namespace palvo::shell::fonts
