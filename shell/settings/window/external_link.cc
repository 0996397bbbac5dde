/*
 * Decides from the text of a link alone whether it may be opened. Spaces and control characters
 * are refused first, then the scheme selects the check that applies.
 */
#include "shell/settings/window/external_link.h"

#include <algorithm>
#include <cctype>

namespace palvo::shell::settings {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool hasSpaceOrControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so UTF-8 text outside ASCII is not refused here.
    return byte <= 0x20 || byte == 0x7f;
  });
}

}  // namespace

bool isOpenableLink(std::string_view url, LinkSchemes schemes) {
  if (url.empty() || hasSpaceOrControl(url)) return false;
  if (startsWithNoCase(url, "https://")) {
    const std::string_view rest = url.substr(8);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Cuts the port at the last colon: "a.b:443/x" has the authority "a.b:443" and the host "a.b".
    const std::string_view host = authority.substr(0, authority.rfind(':') == std::string_view::npos
                                                          ? authority.size()
                                                          : authority.rfind(':'));
    return !host.empty() && host != "." && host.front() != '.';
  }
  if (schemes == LinkSchemes::httpsOrMailto && startsWithNoCase(url, "mailto:")) {
    const std::string_view address = url.substr(7);
    const auto at = address.find('@');
    // Requires at least one character on either side of the first at sign.
    return at != std::string_view::npos && at > 0 && at + 1 < address.size();
  }
  return false;
}

}  // namespace palvo::shell::settings
