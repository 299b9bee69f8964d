/*
 * Scales design measurements two ways: bounds by the ratio of rounded text heights, other sizes by
 * pixels per inch, so results can differ slightly.
 */
#include "form/design_scale.h"

#include <cstdint>
#include <cstdlib>

namespace velmora {

// Halves round away from zero: 5 * 3 / 2 gives (15 + 1) / 2 = 8, and -5 gives -8. The denominator
// must not be 0.
int MulDiv(int n, int numerator, int denominator) {
  const std::int64_t product = std::int64_t{n} * numerator;
  const std::int64_t half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

// text_height_ is computed from pixels_per_inch_, so that member must be declared first.
DesignScale::DesignScale(int pixels_per_inch)
    : pixels_per_inch_(pixels_per_inch > 0 ? pixels_per_inch : kDesignPixelsPerInch),
      text_height_(MulDiv(kDesignTextHeight, pixels_per_inch_, kDesignPixelsPerInch)) {}

int DesignScale::Bound(int design) const {
  if (text_height_ == kDesignTextHeight) return design;
  return MulDiv(design, text_height_, kDesignTextHeight);
}

FormRect DesignScale::Bounds(const FormRect& design) const {
  return {Bound(design.left), Bound(design.top), Bound(design.width), Bound(design.height)};
}

int DesignScale::ByScreen(int at_design) const {
  if (pixels_per_inch_ == kDesignPixelsPerInch) return at_design;
  return MulDiv(at_design, pixels_per_inch_, kDesignPixelsPerInch);
}

}  // namespace velmora
