/*
 * Checks how the update feed is read: version parsing and ordering, the manifest's JSON form, the
 * rule for a usable HTTP answer, and the fetch that joins them. A fetch sends a request with fixed
 * limits, judges status and final address, and decodes the body; its callback gets a manifest or
 * an error. The error's type separates an unusable answer from a request that got none. Most tests
 * are tables whose rows sit on either side of a limit.
 */
#include "shell/updates/update_manifest.h"

#include <gtest/gtest.h>

#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::updates {
namespace {

TEST(DottedVersion, ParsesOnlyDigitRuns) {
  struct Case {
    std::string_view text;
    std::optional<std::vector<std::int64_t>> parts;
  };
  // At most eight parts, each from 0 to 1,000,000,000 inclusive, so a ninth part and 1000000001
  // both fail. The 20-digit number does not fit in 64 bits and must be refused rather than wrap
  // round. A leading zero is accepted and lost in the value: 01 gives 1.
  const Case cases[] = {
      {"1.2", std::vector<std::int64_t>{1, 2}},
      {"01.2", std::vector<std::int64_t>{1, 2}},
      {"1.2.3.4.5.6.7.8", std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}},
      {"1000000000", std::vector<std::int64_t>{1'000'000'000}},
      {"1.2.3.4.5.6.7.8.9", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {".1.2", std::nullopt},
      {"", std::nullopt},
      {"1000000001", std::nullopt},
      {"12345678901234567890", std::nullopt},
      {"v1.2", std::nullopt},
      {"1.2-beta", std::nullopt},
      {" 1.2", std::nullopt},
      {"+1.2", std::nullopt},
      {"\xef\xbc\x91.2", std::nullopt},  // full-width one
      {"\xd9\xa1.2", std::nullopt},      // Arabic-Indic one
  };
  for (const auto& c : cases) {
    const auto version = DottedVersion::parse(c.text);
    // Stops the test on a mismatch, so `c.parts` is known to hold a value when it is read below.
    ASSERT_EQ(version.has_value(), c.parts.has_value()) << c.text;
    if (version) {
      EXPECT_EQ(version->parts(), *c.parts) << c.text;
    }
  }
}

TEST(DottedVersion, OrdersWithMissingPartsAsZero) {
  struct Case {
    std::string_view a, b;
    bool less;
  };
  // Parts compare as numbers from the left: 1.9 is below 1.10 because 9 < 10, where text order
  // would say the opposite, and 2 beats 1.99.99 on the first part alone.
  const Case cases[] = {
      {"1.2", "1.2.1", true}, {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false},
      {"1.9", "1.10", true},  {"1.10", "1.9", false},  {"2", "1.99.99", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(*DottedVersion::parse(c.a) < *DottedVersion::parse(c.b), c.less) << c.a << " < " << c.b;
  EXPECT_TRUE(sameVersion("2.1", "2.1.0"));
  // Text that does not parse is neither the same as nor older than anything, so both helpers
  // answer false. This is why an unknown installed version gets no update.
  EXPECT_FALSE(sameVersion("2.1", "x"));
  EXPECT_TRUE(isNewer("1.2.1", "1.2"));
  EXPECT_FALSE(isNewer("1.2.1", ""));
}

TEST(UpdateManifest, DecodesTheWireForm) {
  struct Case {
    std::string_view json;
    std::optional<UpdateManifest> manifest;
  };
  const Case cases[] = {
      {R"({"version":"01.2","downloadPageURL":"https://h/d","packageURL":"https://h/p.deb","x":1})",
       UpdateManifest{"01.2", "https://h/d", "https://h/p.deb"}},
      {R"({"downloadPageURL":"HTTPS://h/d","version":"2"})", UpdateManifest{"2", "HTTPS://h/d", std::nullopt}},
      {R"({"version":"2","downloadPageURL":"https://h/d","packageURL":"http://h/p.deb"})",
       UpdateManifest{"2", "https://h/d", std::nullopt}},
      {R"({"version":"2","downloadPageURL":"https://h/d","packageURL":"HtTpS://h/p.deb"})",
       UpdateManifest{"2", "https://h/d", "HtTpS://h/p.deb"}},
      {R"({"version":"2","downloadPageURL":"https://h/d","packageURL":null})",
       UpdateManifest{"2", "https://h/d", std::nullopt}},
      {R"({"version":"2","downloadPageURL":"https://h/d","packageURL":7})",
       UpdateManifest{"2", "https://h/d", std::nullopt}},
      {R"({"version":"2","downloadPageURL":"https://h/d","packageURL":"no url"})",
       UpdateManifest{"2", "https://h/d", std::nullopt}},
      {R"({"version":"2","downloadPageURL":"http://h/d"})", std::nullopt},
      {R"({"version":"2","downloadPageURL":"https://"})", std::nullopt},
      {R"({"version":"2.x","downloadPageURL":"https://h/d"})", std::nullopt},
      {R"({"version":2,"downloadPageURL":"https://h/d"})", std::nullopt},
      {R"({"version":"2"})", std::nullopt},
      {R"([{"version":"2","downloadPageURL":"https://h/d"}])", std::nullopt},
      {R"({"version":"2","downloadPageURL":"https://h/d")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto decoded = UpdateManifest::decode(c.json);
    ASSERT_EQ(decoded.has_value(), c.manifest.has_value()) << c.json;
    if (decoded) {
      EXPECT_EQ(*decoded, *c.manifest) << c.json;
    } else {
      EXPECT_EQ(decoded.error(), ManifestError::malformed);
    }
  }
}

TEST(UpdateManifest, EncodesWhatItDecodes) {
  // The quotes in the second address check that encoding escapes text; unescaped they would end
  // the JSON string early.
  for (const UpdateManifest& m : {UpdateManifest{"01.2", "https://h/d", "https://h/p.deb"},
                                  UpdateManifest{"3", "https://h/d?q=\"1\"", std::nullopt}}) {
    const std::string wire = m.encode();
    EXPECT_EQ(UpdateManifest::decode(wire), m) << wire;
    // A missing package is left out of the text altogether, not written as null.
    EXPECT_EQ(wire.find("packageURL") != std::string::npos, m.packageURL.has_value());
  }
  EXPECT_TRUE(UpdateManifest::publishedURL().starts_with("https://"));
  EXPECT_TRUE(UpdateManifest::publishedURL().ends_with("/appcast/linux.json"));
}

TEST(UpdateHttp, AcceptsOnlyOkOverHttps) {
  struct Case {
    int status;
    std::string_view finalUrl;
    bool accepted;
  };
  // Only status 200 counts; 204, 206 and 304 are refused although they are not errors, since none
  // of them carries the complete file. The final address is judged as well, and an empty one
  // fails.
  const Case cases[] = {{200, "https://h/f", true},  {200, "http://h/f", false},  {200, "", false},
                        {204, "https://h/f", false}, {206, "https://h/f", false}, {304, "https://h/f", false},
                        {404, "https://h/f", false}};
  for (const auto& c : cases)
    EXPECT_EQ(isAcceptable(platform::HttpResponse{c.status, std::string(c.finalUrl), {}}), c.accepted)
        << c.status << " " << c.finalUrl;
}

TEST(FetchPublished, TurnsAnswersIntoManifestsOrFailures) {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop(clock);
  platform::testing::ScriptedHttp http(loop);
  const std::string good = R"({"version":"2","downloadPageURL":"https://h/d"})";
  auto ok = [&](int status, std::string finalUrl, std::string body) {
    return platform::HttpResponse{status, std::move(finalUrl), std::vector<std::uint8_t>(body.begin(), body.end())};
  };
  http.answers["https://h/ok"] = ok(200, "https://h/ok", good);
  // Asked for over https but answered from an http address, as after a redirect, so the good body
  // must not be used.
  http.answers["https://h/moved"] = ok(200, "http://h/ok", good);
  http.answers["https://h/gone"] = ok(404, "https://h/gone", good);
  // One byte above the 65,536 limit that each request carries.
  http.answers["https://h/big"] = ok(200, "https://h/big", std::string(65'537, ' '));
  http.answers["https://h/bad"] = ok(200, "https://h/bad", "[]");

  struct Case {
    std::string url;
    bool ok;
    bool malformed;
  };
  const Case cases[] = {{"https://h/ok", true, false},   {"https://h/moved", false, true},
                        {"https://h/gone", false, true}, {"https://h/big", false, true},
                        {"https://h/bad", false, true},  {"http://h/ok", false, true},
                        {"https://h/none", false, false}};
  for (const auto& c : cases) {
    // Empty until the callback runs, which tells a callback that never came from one that brought
    // an error.
    std::optional<FetchResult> result;
    fetchPublished(
        http, [&](FetchResult r) { result = std::move(r); }, c.url);
    // The scripted answer is delivered through the loop, so it has to run before the result is
    // read.
    loop.run_until_idle();
    ASSERT_TRUE(result) << c.url;
    EXPECT_EQ(result->has_value(), c.ok) << c.url;
    // The star opens the optional; the negation then asks whether the fetch result inside holds an
    // error.
    if (!*result) {
      EXPECT_EQ(std::holds_alternative<ManifestError>(result->error()), c.malformed) << c.url;
    }
    EXPECT_EQ(http.requests.back().maxBytes, 65'536u);
    EXPECT_EQ(http.requests.back().idleTimeout, std::chrono::seconds(5));
    EXPECT_EQ(http.requests.back().totalTimeout, std::chrono::seconds(15));
  }
}

}  // namespace
}  // namespace palvo::shell::updates
