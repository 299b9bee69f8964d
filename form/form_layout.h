#pragma once

#include "form/design_scale.h"
#include "form/form_rect.h"

namespace velmora {

// The form as it was drawn, at 96 pixels per inch.
struct FormDesign {
  // The window's design position and outer size, title bar and frame included.
  static constexpr FormRect kWindow{215, 151, 460, 280};
  static constexpr FormRect kMemo{8, 8, 441, 193};
  static constexpr FormRect kList{8, 208, 145, 20};
  // The list's rows, as drawn, and how many the open list shows.
  static constexpr int kItemHeight = 12;
  static constexpr int kVisibleItems = 8;
};

// Where FormResize puts the controls in a client area of that size.
struct FormLayout {
  FormRect memo;
  // The list keeps its drawn size; only its place follows the client area.
  FormPoint list;
};

// The text area fills the client area less a margin on the left, top and
// right and the list's room at the foot; the list stands above the foot. The
// margins grow with the drawn bounds, so that on a larger screen the taller
// list still ends inside the window. A text area smaller than nothing is
// empty.
FormLayout LayOutForm(int client_width, int client_height, const DesignScale& scale);

}  // namespace velmora
