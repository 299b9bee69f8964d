#pragma once

#include "form/form_rect.h"

namespace velmora {

// The form was drawn at 96 pixels per inch with 12-pixel text. On another
// screen the text grows with the screen's pixels per inch and, once its
// height is no longer 12, every drawn bound grows with the text.
class DesignScale {
 public:
  static constexpr int kDesignPixelsPerInch = 96;
  static constexpr int kDesignTextHeight = 12;

  // 0 or less is the design's own.
  explicit DesignScale(int pixels_per_inch = kDesignPixelsPerInch);

  int pixels_per_inch() const { return pixels_per_inch_; }
  // The window's text height in pixels.
  int text_height() const { return text_height_; }
  // A drawn length on this screen.
  int Bound(int design) const;
  FormRect Bounds(const FormRect& design) const;
  // A length the platform gives at 96 pixels per inch (a system font's
  // height), grown by this screen's pixels per inch as the text is.
  int ByScreen(int at_design) const;

 private:
  int pixels_per_inch_;
  int text_height_;
};

// n × numerator / denominator rounded to the nearest, halves away from zero,
// as the platform's MulDiv does.
int MulDiv(int n, int numerator, int denominator);

}  // namespace velmora
