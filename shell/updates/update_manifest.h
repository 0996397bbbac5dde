// The update feed: one published version, how version texts order, and when an HTTP answer is accepted.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/platform/http.h"

namespace palvo::shell::updates {

// A version text as 1 to 8 runs of ASCII digits, each at most 1,000,000,000; only for ordering, never shown.
class DottedVersion {
 public:
  static std::optional<DottedVersion> parse(std::string_view text);
  const std::vector<std::int64_t>& parts() const { return parts_; }
  // Missing positions count as 0, so 1.2 and 1.2.0 are neither smaller than the other.
  friend bool operator<(const DottedVersion& a, const DottedVersion& b);

 private:
  std::vector<std::int64_t> parts_;
};

// True when both parse and neither is smaller than the other.
bool sameVersion(std::string_view a, std::string_view b);
// True when both parse and `installed` is smaller than `offered`.
bool isNewer(std::string_view offered, std::string_view installed);

// True for an absolute URL whose scheme, in any letter case, is https and which names a host.
bool isHttpsUrl(std::string_view url);

enum class ManifestError { malformed };

struct UpdateManifest {
  std::string version;  // as the feed wrote it: 01.2 stays 01.2
  std::string downloadPageURL;
  std::optional<std::string> packageURL;

  friend bool operator==(const UpdateManifest&, const UpdateManifest&) = default;

  static constexpr std::uint64_t kMaxFeedBytes = 65'536;
  static constexpr std::string_view kFeedPath = "/appcast/linux.json";

  // https://<configured host>/appcast/linux.json
  static std::string publishedURL();
  static std::expected<UpdateManifest, ManifestError> decode(std::span<const std::uint8_t> bytes);
  static std::expected<UpdateManifest, ManifestError> decode(std::string_view text);
  // Compact JSON of the wire form; "packageURL" only when present.
  std::string encode() const;
};

// The acceptance rule of the feed and package answers: status exactly 200 and a final URL on https.
bool isAcceptable(const platform::HttpResponse& response);

// Why a fetch gave no manifest: the feed was refused or malformed, or the transfer failed.
using FetchFailure = std::variant<ManifestError, platform::HttpFailure>;
using FetchResult = std::expected<UpdateManifest, FetchFailure>;

// Fetches `url` (the published feed unless told otherwise) and answers once on the main loop.
void fetchPublished(platform::Http& http, std::function<void(FetchResult)> done,
                    std::string url = UpdateManifest::publishedURL());

}  // namespace palvo::shell::updates
