#include "viewer/performance_dialog.h"

#include <gtest/gtest.h>

namespace zel::viewer {
namespace {

TEST(PerformanceDialog, SliderPositionsAndColourDepthsCorrespond) {
  struct Case {
    uint8_t depth;
    int position;
  };
  const Case cases[] = {{255, 1}, {6, 2}, {5, 3}, {4, 4}, {3, 5}, {2, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(sliderPositionForDepth(c.depth), c.position) << int(c.depth);
    EXPECT_EQ(depthForSliderPosition(c.position), c.depth) << c.position;
  }
  // Values the dialog never writes stay on the slider.
  EXPECT_EQ(sliderPositionForDepth(0), 6);
  EXPECT_EQ(sliderPositionForDepth(7), 1);
  EXPECT_EQ(sliderPositionForDepth(100), 1);
}

}  // namespace
}  // namespace zel::viewer
