/*
 * Parses and orders version texts, checks links, and turns the bytes of the feed into a manifest.
 * A fetched answer goes through isAcceptable and a size check before decode, which relies on
 * DottedVersion::parse and isHttpsUrl. A manifest that leaves decode therefore has a version that
 * can be ordered and an https download page. Bad input comes back as an empty optional, false or
 * an error value, and no state is kept between calls.
 */
#include "shell/updates/update_manifest.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "build_settings.h"

namespace palvo::shell::updates {
namespace {

// The limit is inclusive: 1000000000 passes and 1000000001 makes the whole text unreadable.
constexpr std::int64_t kMaxPart = 1'000'000'000;
constexpr std::size_t kMaxParts = 8;

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

// Each turn takes the piece up to the next dot, and only a piece with no dot after it ends the
// loop. "1.2." thus yields 1, 2 and then an empty piece, which fails; an empty text fails the same
// way on the first turn.
std::optional<DottedVersion> DottedVersion::parse(std::string_view text) {
  DottedVersion version;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // The digit test has to come before from_chars, which would accept a leading minus sign for a
    // signed type.
    if (piece.empty() || !std::ranges::all_of(piece, isAsciiDigit)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A run of digits too long for 64 bits is reported by from_chars as out of range, so it is
    // refused here instead of wrapping.
    if (error != std::errc{} || end != piece.data() + piece.size() || value > kMaxPart) return std::nullopt;
    version.parts_.push_back(value);
    // Tested after the push, so an eighth part is still accepted and a ninth is refused.
    if (version.parts_.size() > kMaxParts) return std::nullopt;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return version;
}

bool operator<(const DottedVersion& a, const DottedVersion& b) {
  const std::size_t n = std::max(a.parts_.size(), b.parts_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t x = i < a.parts_.size() ? a.parts_[i] : 0;
    const std::int64_t y = i < b.parts_.size() ? b.parts_[i] : 0;
    if (x != y) return x < y;
  }
  return false;
}

// An unreadable text matches nothing, not even itself: "beta" against "beta" is false.
bool sameVersion(std::string_view a, std::string_view b) {
  const auto x = DottedVersion::parse(a);
  const auto y = DottedVersion::parse(b);
  return x && y && !(*x < *y) && !(*y < *x);
}

// Also false when the installed version cannot be parsed, whatever is offered.
bool isNewer(std::string_view offered, std::string_view installed) {
  const auto x = DottedVersion::parse(offered);
  const auto y = DottedVersion::parse(installed);
  return x && y && *y < *x;
}

bool isHttpsUrl(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAsciiAlpha(url[0])) return false;
  if (lowered(url.substr(0, colon)) != "https") return false;
  const std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  // With "//host/x" the search from position 2 finds the slash at 6, so 4 characters, "host", are
  // taken. Without any delimiter the count stays huge and substr cuts it at the end of the text.
  const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  // Only what follows the last '@' is the host, so in "user@host" the user part cannot stand in
  // for it, and "user@" leaves an empty host.
  const std::string_view host =
      authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
  // A leading colon means a port without a host, as in ":443".
  if (host.empty() || host.front() == ':') return false;
  // Spaces and control characters make no valid URL.
  return std::ranges::none_of(url, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

std::string UpdateManifest::publishedURL() {
  return std::string("https://") + build::kFeedHost + std::string(kFeedPath);
}

std::expected<UpdateManifest, ManifestError> UpdateManifest::decode(std::span<const std::uint8_t> bytes) {
  return decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<UpdateManifest, ManifestError> UpdateManifest::decode(std::string_view text) {
  // With exceptions off, a syntax error gives a discarded value. That is not an object, so broken
  // JSON and a top-level array are both refused by the next test.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::unexpected(ManifestError::malformed);
  const auto version = document.find("version");
  const auto page = document.find("downloadPageURL");
  if (version == document.end() || !version->is_string() || page == document.end() || !page->is_string())
    return std::unexpected(ManifestError::malformed);
  UpdateManifest manifest{version->get<std::string>(), page->get<std::string>(), std::nullopt};
  // Both required fields must hold up, otherwise the whole manifest is refused; the optional
  // package link below is merely left out.
  if (!DottedVersion::parse(manifest.version) || !isHttpsUrl(manifest.downloadPageURL))
    return std::unexpected(ManifestError::malformed);
  // A package link that is not https only takes away in-app installation.
  if (const auto package = document.find("packageURL");
      package != document.end() && package->is_string() && isHttpsUrl(package->get<std::string>()))
    manifest.packageURL = package->get<std::string>();
  return manifest;
}

std::string UpdateManifest::encode() const {
  nlohmann::json document{{"version", version}, {"downloadPageURL", downloadPageURL}};
  if (packageURL) document["packageURL"] = *packageURL;
  // The replace handler substitutes invalid UTF-8 in a field, where the default handler would
  // throw.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Other success codes such as 204 are refused too, and a 200 does not help when the final URL is
// plain http.
bool isAcceptable(const platform::HttpResponse& response) {
  return response.status == 200 && isHttpsUrl(response.finalUrl);
}

void fetchPublished(platform::Http& http, std::function<void(FetchResult)> done, std::string url) {
  using std::chrono::seconds;
  http.get(platform::HttpRequest{std::move(url), UpdateManifest::kMaxFeedBytes, std::nullopt, seconds(5), seconds(15)},
           [done = std::move(done)](std::variant<platform::HttpResponse, platform::HttpFailure> answer) {
             // A status failure is mapped to malformed as well, matching what isAcceptable leads
             // to below for an answer whose status is not 200.
             if (auto* failure = std::get_if<platform::HttpFailure>(&answer)) {
               // A refused scheme or an oversized body is a refused feed; the rest are transport errors.
               if (failure->kind == platform::HttpFailure::Kind::notHttps ||
                   failure->kind == platform::HttpFailure::Kind::tooLarge ||
                   failure->kind == platform::HttpFailure::Kind::status)
                 return done(std::unexpected(FetchFailure{ManifestError::malformed}));
               return done(std::unexpected(FetchFailure{*failure}));
             }
             const auto& response = std::get<platform::HttpResponse>(answer);
             // Applies the same limit that was passed with the request; a body of exactly 65,536
             // bytes is still accepted.
             if (!isAcceptable(response) || response.body.size() > UpdateManifest::kMaxFeedBytes)
               return done(std::unexpected(FetchFailure{ManifestError::malformed}));
             auto manifest = UpdateManifest::decode(response.body);
             if (!manifest) return done(std::unexpected(FetchFailure{manifest.error()}));
             done(std::move(*manifest));
           });
}

}  // namespace palvo::shell::updates
