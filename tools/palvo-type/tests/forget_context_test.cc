// The next-word context of a typing session: a phrase typed after a committed word ranks that word's
// continuations first, and forgetting the context puts the plain ranking back.
#include <string>

#include <gtest/gtest.h>

#include "tools/palvo-type/type_session.h"

namespace palvo::type {
namespace {

std::string type_phrase(TypeSession& session, const std::string& typed) {
  std::string committed;
  for (const char c : typed) {
    auto out = session.press({KeyKind::Text, std::string(1, c)});
    EXPECT_TRUE(out.has_value()) << out.error();
    if (out) for (const auto& text : *out) committed += text;
  }
  auto out = session.press({KeyKind::Return, {}});
  EXPECT_TRUE(out.has_value()) << out.error();
  if (out) for (const auto& text : *out) committed += text;
  return committed;
}

TEST(ForgetContext, TheWordCommittedLastNoLongerRanksTheNextPhrase) {
  auto session = TypeSession::open({InputMode::Tl, PALVO_TYPE_SAMPLE_DICTIONARY, std::nullopt});
  ASSERT_TRUE(session.has_value()) << session.error();
  TypeSession& s = **session;
  // The sample corpus writes 這 个; alone, e5 is 的, the commoner word.
  ASSERT_TRUE(s.forget_context().has_value());
  EXPECT_EQ(type_phrase(s, "e5"), "的");
  EXPECT_EQ(type_phrase(s, "tsit4"), "這");
  EXPECT_EQ(type_phrase(s, "e5"), "个");
  EXPECT_EQ(type_phrase(s, "tsit4"), "這");
  ASSERT_TRUE(s.forget_context().has_value());
  EXPECT_EQ(type_phrase(s, "e5"), "的");
}

}  // namespace
}  // namespace palvo::type
