#include "form/design_scale.h"

#include "form/form_layout.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The list's drawn bounds (8, 208, 145 x 20, rows of 12) on each common screen.
TEST(DesignScaleTest, BoundsGrowWithTheText) {
  const struct {
    int ppi, text;
    FormRect list;
    int row;
  } cases[] = {
      {96, 12, {8, 208, 145, 20}, 12},
      {120, 15, {10, 260, 181, 25}, 15},
      {144, 18, {12, 312, 218, 30}, 18},
      {192, 24, {16, 416, 290, 40}, 24},
      // 99 pixels per inch still rounds to 12-pixel text, so nothing else moves; 100 does not.
      {99, 12, {8, 208, 145, 20}, 12},
      {100, 13, {9, 225, 157, 22}, 13},
      {0, 12, {8, 208, 145, 20}, 12},
      {-5, 12, {8, 208, 145, 20}, 12},
  };
  for (const auto& c : cases) {
    const DesignScale scale(c.ppi);
    EXPECT_EQ(scale.text_height(), c.text) << c.ppi;
    EXPECT_EQ(scale.Bounds(FormDesign::kList), c.list) << c.ppi;
    EXPECT_EQ(scale.Bound(FormDesign::kItemHeight), c.row) << c.ppi;
  }
}

// A platform's own lengths (a system font's 9 points, 12 pixels at 96) grow
// with the screen, not with the text's rounding.
TEST(DesignScaleTest, PlatformLengthsGrowByTheScreen) {
  EXPECT_EQ(DesignScale(96).ByScreen(12), 12);
  EXPECT_EQ(DesignScale(144).ByScreen(12), 18);
  EXPECT_EQ(DesignScale(192).ByScreen(11), 22);
  EXPECT_EQ(DesignScale(120).ByScreen(11), 14);  // 13.75
}

// Rounding as the platform's MulDiv: to the nearest, halves away from zero.
TEST(DesignScaleTest, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(5, 15, 12), 6);     // 6.25
  EXPECT_EQ(MulDiv(10, 15, 12), 13);   // 12.5
  EXPECT_EQ(MulDiv(-10, 15, 12), -13);
  EXPECT_EQ(MulDiv(10, -15, 12), -13);
  EXPECT_EQ(MulDiv(7, 1, 2), 4);
  EXPECT_EQ(MulDiv(2'000'000'000, 3, 4), 1'500'000'000);  // no overflow on the way
}

}  // namespace
}  // namespace velmora
