#include "shell/frontend/input_source_menu.h"

#include <gtest/gtest.h>

namespace palvo::shell {
namespace {

std::vector<std::string> labels(const platform::Menu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items) out.push_back(item.kind == platform::MenuItem::Kind::separator ? "-" : item.label);
  return out;
}

TEST(InputSourceMenu, EmptyGroupsGetNoSeparator) {
  int ran = 0;
  const auto menu = renderInputSourceMenu({{{"a", "", 0, {}}, {"b", "c", platform::modifier::control, [&] { ++ran; }}},
                                           {},
                                           {{"c", "", 0, {}}}});
  EXPECT_EQ(labels(menu), (std::vector<std::string>{"a", "b", "-", "c"}));
  EXPECT_EQ(menu.items[1].keyEquivalent, "c");
  EXPECT_EQ(menu.items[1].modifiers, platform::modifier::control);
  menu.items[1].action();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(labels(renderInputSourceMenu({{}, {}})).empty());
}

}  // namespace
}  // namespace palvo::shell
