// The road a key takes in the shell, through the exported C entry and the process's own server: configure,
// prepare, activate, keys, commit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/ffi/tests/desktop_fixture.h"
#include "engine/ffi/palvo_core.h"

namespace palvo_macos_ffi::testing {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;
using ::testing::ElementsAre;

// Sends one request through the C entry and decodes the reply. The returned buffer belongs to the
// caller: parsing copies what it needs, and only then is the buffer freed with free.
DesktopResponse through_entry(const DesktopRequest& request) {
  const std::string bytes = request.SerializeAsString();
  const PalvoByteVector out =
      desktop_request_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  DesktopResponse response;
  EXPECT_TRUE(response.ParseFromArray(out.ptr, static_cast<int>(out.len)));
  std::free(out.ptr);
  return response;
}

// The entry takes no server argument, so what one call sets up has to last in the process until
// the next. That makes the order binding: folder, lexicon, token, then keys.
TEST(DesktopRoad, KeyEventToEffectsThroughTheExportedEntry) {
  TempDir dictionaries;
  write_small_lexicon(dictionaries.path());
  ASSERT_EQ(through_entry(configure(std::nullopt, dictionaries.path())).error(), palvo::engine::OK);
  const DesktopResponse prepared = through_entry(prepare());
  ASSERT_TRUE(prepared.prepare().has_lexicon());
  EXPECT_EQ(prepared.prepare().lexicon().dictionary_record_count(), 3u);

  ASSERT_EQ(through_entry(activate(5)).error(), palvo::engine::OK);
  DesktopResponse last;
  // Sends eight separate key events, one for each character, and keeps just the reply to the final
  // "5".
  for (const char c : std::string("tai5uan5")) last = through_entry(key(5, typed(std::string(1, c))));
  ASSERT_TRUE(last.has_session());
  EXPECT_THAT(describe(last.session()), ElementsAre("marked tâiuân|6", "list 臺灣 臺 anchor=6"));

  // The panel state says the list is on screen with its first cell selected, and that cell is 臺灣,
  // the text Return inserts.
  const DesktopResponse committed = through_entry(key(5, return_key(), panel(0, true)));
  EXPECT_TRUE(committed.session().handled());
  EXPECT_THAT(describe(committed.session()), ElementsAre("insert 臺灣", "closed"));
  EXPECT_FALSE(committed.session().is_composing());
  EXPECT_TRUE(through_entry(key(6, typed("a"))).session().ignored()) << "token 6 never took the context";
}

}  // namespace
}  // namespace palvo_macos_ffi::testing
