// Points and rectangles in global screen coordinates, in points (not device pixels); y grows downwards as on
// the Linux desktop.
#pragma once

namespace palvo::shell::platform {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // The left and top edges belong to the rectangle, the right and bottom edges do not.
  bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace palvo::shell::platform
