#include "viewer/dock_pane.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>

namespace zel::viewer {

namespace {

// Docked panes never come back smaller than this.
constexpr int kMinDockedHeight = 120;
constexpr int kMinDockedWidth = 160;

Qt::DockWidgetArea areaOfSite(uint32_t site) {
  switch (site) {
    case dock_site::kTop:
      return Qt::TopDockWidgetArea;
    case dock_site::kLeft:
      return Qt::LeftDockWidgetArea;
    case dock_site::kRight:
      return Qt::RightDockWidgetArea;
    default:
      return Qt::BottomDockWidgetArea;
  }
}

uint32_t siteOfArea(Qt::DockWidgetArea area) {
  switch (area) {
    case Qt::TopDockWidgetArea:
      return dock_site::kTop;
    case Qt::LeftDockWidgetArea:
      return dock_site::kLeft;
    case Qt::RightDockWidgetArea:
      return dock_site::kRight;
    default:
      return dock_site::kBottom;
  }
}

}  // namespace

Size desktopSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
  return Size{area.width(), area.height()};
}

PanePlacement placeDockPane(QMainWindow& frame, QDockWidget& pane, std::string_view name,
                            uint32_t defaultSite) {
  const PanePlacement placement =
      loadPanePlacement(name, defaultSite, desktopSize(), Size{frame.width(), frame.height()});
  const Qt::DockWidgetArea area = areaOfSite(placement.dockSite);
  frame.addDockWidget(area, &pane);
  if (!placement.docked) {
    pane.setFloating(true);
    pane.move(placement.x, placement.y);
    pane.resize(placement.floatingSize.width, placement.floatingSize.height);
  } else if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea) {
    frame.resizeDocks({&pane}, {std::max(placement.dockedSize.height, kMinDockedHeight)},
                      Qt::Vertical);
  } else {
    frame.resizeDocks({&pane}, {std::max(placement.dockedSize.width, kMinDockedWidth)},
                      Qt::Horizontal);
  }
  return placement;
}

void saveDockPane(const QMainWindow& frame, const QDockWidget& pane, std::string_view name,
                  PanePlacement placed) {
  placed.docked = !pane.isFloating();
  const Size size{pane.width(), pane.height()};
  if (placed.docked) {
    placed.dockSite = siteOfArea(frame.dockWidgetArea(const_cast<QDockWidget*>(&pane)));
    placed.dockedSize = size;
  } else {
    placed.x = pane.x();
    placed.y = pane.y();
    placed.floatingSize = size;
  }
  savePanePlacement(name, placed);
}

}  // namespace zel::viewer
