// The Performance Settings dialog: the colour-depth reduction slider and the
// client wallpaper switch. OK stores what changed in the viewer settings;
// the frame then sends each changed setting to the remote view.
#pragma once

#include <QDialog>
#include <cstdint>

#include "viewer/container_settings.h"

class QCheckBox;
class QSlider;

namespace zel::viewer {

// The slider (1..6) for a "Color Depth" value: 1 for 255 (no reduction),
// else 8 - depth, kept within the slider.
int sliderPositionForDepth(uint8_t colorDepth);
// The "Color Depth" value for a slider position: 255 at 1, else 8 - position.
uint8_t depthForSliderPosition(int position);

class PerformanceDialog final : public QDialog {
  Q_OBJECT

 public:
  PerformanceDialog(const ViewerSettings& settings, QWidget* owner);

  // The settings that OK gives (changed or not).
  uint8_t colorDepth() const;
  uint32_t suppressWallpaper() const;

  QSlider* depthSlider() const { return slider_; }
  QCheckBox* wallpaperBox() const { return wallpaper_; }

 private:
  QSlider* slider_ = nullptr;
  QCheckBox* wallpaper_ = nullptr;
};

}  // namespace zel::viewer
