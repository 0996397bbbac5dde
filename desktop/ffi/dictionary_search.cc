// dictionary_search: the settings window's look-up, outside the server lock, under the request's own document.
#include "desktop/core/engine/dictionary_search.h"
#include "desktop/core/engine/first_key_setup.h"
#include "desktop/ffi/routes.h"
#include "engine/common/unicode.h"

namespace palvo_macos_ffi::runtime {
namespace {

// White space (Unicode White_Space, the ideographic space included) cut from both ends.
std::string trimmed(std::string_view query) {
  std::vector<char32_t> chars = palvo::unicode::decode(query);
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && palvo::unicode::is_white_space(chars[begin])) ++begin;
  while (end > begin && palvo::unicode::is_white_space(chars[end - 1])) --end;
  return palvo::unicode::encode(std::vector<char32_t>(chars.begin() + static_cast<std::ptrdiff_t>(begin),
                                                      chars.begin() + static_cast<std::ptrdiff_t>(end)));
}

}  // namespace

Served serve_dictionary_search(const palvo::desktop_shell::DesktopRequest& request, const RequestContext& context) {
  const std::string query = trimmed(request.dictionary_search().query());
  palvo::desktop_shell::DesktopResponse answer;
  auto* reply = answer.mutable_dictionary_search();
  // The engine answers an empty query with no rows; no need to ask it.
  if (query.empty()) return answer;
  for (auto& hit : palvo_desktop_core::engine::dictionary_search::hits(
           query, *context.document, palvo_desktop_core::runtime::engine_bridge_of(*context.runtime))) {
    *reply->add_hits() = std::move(hit);
  }
  return answer;
}

}  // namespace palvo_macos_ffi::runtime
