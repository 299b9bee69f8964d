#pragma once

#include "form/form_rect.h"

namespace velmora::testing {

// FormResize in a client area of one size, on one screen: where the text
// area and the list go, and the list's drawn width. One table for the form's
// rule and for each window that lays itself out by it.
struct FormLayoutCase {
  const char* name;
  int pixels_per_inch;
  int client_width;
  int client_height;
  FormRect memo;
  FormPoint list;
  int list_width;
  // Smaller than a window with a title bar can be made on Windows.
  bool below_a_frame;
};

inline constexpr FormLayoutCase kFormLayoutCases[] = {
    {"500 x 300", 96, 500, 300, {5, 5, 490, 265}, {5, 275}, 145, false},
    // The margins (5, 10, 25 and 35 at 96) grow with the drawn bounds, so the list ends inside.
    {"500 x 300 at 120", 120, 500, 300, {6, 6, 487, 256}, {6, 269}, 181, false},
    {"500 x 300 at 144", 144, 500, 300, {8, 8, 485, 247}, {8, 262}, 218, false},
    {"500 x 300 at 192", 192, 500, 300, {10, 10, 480, 230}, {10, 250}, 290, false},
    {"just room for nothing", 96, 10, 35, {5, 5, 0, 0}, {5, 10}, 145, true},
    {"smaller than the margins", 96, 6, 20, {5, 5, 0, 0}, {5, -5}, 145, true},
};

}  // namespace velmora::testing
