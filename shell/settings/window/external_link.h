// Which outside links the settings window hands to the desktop: secure web pages everywhere, and the mail
// client only where a page allows it (the about page's contact address). Anything else is refused, so that a
// link from a feed or a dictionary can never start a program or open a local file.
#pragma once

#include <string_view>

namespace palvo::shell::settings {

enum class LinkSchemes { httpsOnly, httpsOrMailto };

// An absolute https address with a host, or (when allowed) a mailto address; no spaces or control characters.
bool isOpenableLink(std::string_view url, LinkSchemes schemes);

}  // namespace palvo::shell::settings
