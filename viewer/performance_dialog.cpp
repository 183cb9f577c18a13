#include "viewer/performance_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "viewer/viewer_texts.h"

namespace zel::viewer {

namespace {

constexpr int kMinPosition = 1;
constexpr int kMaxPosition = 6;

QString text(uint32_t number) {
  const std::string_view t = viewerText(number);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

}  // namespace

int sliderPositionForDepth(uint8_t colorDepth) {
  if (colorDepth == 255) return kMinPosition;
  return std::clamp(8 - static_cast<int>(colorDepth), kMinPosition, kMaxPosition);
}

uint8_t depthForSliderPosition(int position) {
  position = std::clamp(position, kMinPosition, kMaxPosition);
  return position == kMinPosition ? 255 : static_cast<uint8_t>(8 - position);
}

PerformanceDialog::PerformanceDialog(const ViewerSettings& settings, QWidget* owner)
    : QDialog(owner) {
  setObjectName("performanceSettings");
  setWindowTitle(text(text_number::kPerformanceTitle));
  auto* layout = new QVBoxLayout(this);

  auto* general = new QGroupBox(text(text_number::kPerformanceGeneral), this);
  auto* generalLayout = new QVBoxLayout(general);
  wallpaper_ = new QCheckBox(text(text_number::kSuppressWallpaper), general);
  wallpaper_->setChecked(settings.suppressWallpaper != 0);
  generalLayout->addWidget(wallpaper_);
  layout->addWidget(general);

  auto* depth = new QGroupBox(text(text_number::kColorReduction), this);
  auto* grid = new QGridLayout(depth);
  slider_ = new QSlider(Qt::Horizontal, depth);
  slider_->setRange(kMinPosition, kMaxPosition);
  slider_->setPageStep(1);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setValue(sliderPositionForDepth(settings.colorDepth));
  grid->addWidget(slider_, 0, 0, 1, 2);
  grid->addWidget(new QLabel(text(text_number::kReductionNone), depth), 1, 0, Qt::AlignLeft);
  grid->addWidget(new QLabel(text(text_number::kReductionFull), depth), 1, 1, Qt::AlignRight);
  grid->addWidget(new QLabel(text(text_number::kHigherQuality), depth), 2, 0, Qt::AlignLeft);
  grid->addWidget(new QLabel(text(text_number::kFaster), depth), 2, 1, Qt::AlignRight);
  layout->addWidget(depth);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

uint8_t PerformanceDialog::colorDepth() const {
  return depthForSliderPosition(slider_->value());
}

uint32_t PerformanceDialog::suppressWallpaper() const {
  return wallpaper_->isChecked() ? 1 : 0;
}

}  // namespace zel::viewer
