// Menus as values: the input-source menu the framework shows under its icon (IBus properties on Linux) and the
// application's own menus. Each item carries the command it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace palvo::shell::platform {

struct MenuItem {
  enum class Kind { command, separator };
  Kind kind = Kind::command;
  std::string label;
  std::string keyEquivalent;  // may be empty
  std::uint64_t modifiers = 0;
  bool checked = false;
  std::function<void()> action;

  static MenuItem separator() { return MenuItem{Kind::separator, {}, {}, 0, false, {}}; }
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

class MenuHost {
 public:
  virtual ~MenuHost() = default;
  // Replaces the menu shown under the input-source indicator.
  virtual void setInputSourceMenu(Menu menu) = 0;
};

}  // namespace palvo::shell::platform
