#include "form/form_layout.h"

#include "support/form_layout_cases.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(FormLayoutTest, EveryCaseOfTheTable) {
  for (const testing::FormLayoutCase& c : testing::kFormLayoutCases) {
    const DesignScale scale(c.pixels_per_inch);
    const FormLayout layout = LayOutForm(c.client_width, c.client_height, scale);
    EXPECT_EQ(layout.memo, c.memo) << c.name;
    EXPECT_EQ(layout.list, c.list) << c.name;
    EXPECT_EQ(scale.Bounds(FormDesign::kList).width, c.list_width) << c.name;
  }
}

// Wherever the text area has room, the list lies below it and inside the
// client area, on every screen the table does not list too.
TEST(FormLayoutTest, TheListEndsInsideBelowTheText) {
  for (const int ppi : {96, 100, 120, 144, 168, 192, 240, 288}) {
    const DesignScale scale(ppi);
    const FormRect list = scale.Bounds(FormDesign::kList);
    const int width = scale.Bound(FormDesign::kWindow.width), height = scale.Bound(FormDesign::kWindow.height);
    const FormLayout layout = LayOutForm(width, height, scale);
    EXPECT_LT(layout.memo.left + layout.memo.width, width) << ppi;
    EXPECT_GT(layout.list.top, layout.memo.top + layout.memo.height) << ppi;
    EXPECT_LE(layout.list.top + list.height, height) << ppi;
  }
}

}  // namespace
}  // namespace velmora
