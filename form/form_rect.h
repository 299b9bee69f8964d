#pragma once

namespace velmora {

// A rectangle of the form in pixels, as each window's toolkit takes one.
struct FormRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const FormRect&, const FormRect&) = default;
};

struct FormPoint {
  int left = 0;
  int top = 0;

  friend bool operator==(const FormPoint&, const FormPoint&) = default;
};

}  // namespace velmora
