#include "viewer/scale_menu.h"

#include <QActionGroup>

#include "remoteview/surface/view_scale.h"

namespace zel::viewer {

ScaleMenu::ScaleMenu(QWidget* parent)
    : QMenu(tr("Sc&ale"), parent), group_(new QActionGroup(this)) {
  setObjectName("scaleMenu");
  group_->setExclusive(true);
  auto add = [this](uint32_t mode, const QString& label) {
    QAction* action = addAction(label);
    action->setCheckable(true);
    action->setData(mode);
    group_->addAction(action);
    items_[mode] = action;
    connect(action, &QAction::triggered, this, [this, mode] {
      mode_ = mode;
      Q_EMIT modeChosen(mode);
    });
  };
  add(uint32_t(remoteview::kScaleOneToOne), tr("&1:1"));
  add(uint32_t(remoteview::kScaleFit), tr("&Fit to Window"));
  addSeparator();
  for (const int32_t step : remoteview::kScaleSteps) {
    if (step == remoteview::kScaleOneToOne) continue;
    add(uint32_t(step), tr("%1 %").arg(step * 100 / 8));
  }
  setMode(uint32_t(remoteview::kScaleOneToOne));
}

QAction* ScaleMenu::item(uint32_t mode) const {
  const auto it = items_.find(mode);
  return it == items_.end() ? nullptr : it->second;
}

void ScaleMenu::setMode(uint32_t mode) {
  QAction* action = item(mode);
  if (action == nullptr) return;
  mode_ = mode;
  action->setChecked(true);
}

}  // namespace zel::viewer
