#include "form/form_layout.h"

#include <algorithm>

namespace velmora {
namespace {

// FormResize's margins at the design's scale.
constexpr int kSide = 5;
constexpr int kAcross = 10;      // left and right together
constexpr int kMemoFoot = 35;    // the top margin and the list's room below the text area
constexpr int kListAbove = 25;   // the list's top above the foot

}  // namespace

FormLayout LayOutForm(int client_width, int client_height, const DesignScale& scale) {
  const int side = scale.Bound(kSide);
  return {{side, side, std::max(0, client_width - scale.Bound(kAcross)),
           std::max(0, client_height - scale.Bound(kMemoFoot))},
          {side, client_height - scale.Bound(kListAbove)}};
}

}  // namespace velmora
