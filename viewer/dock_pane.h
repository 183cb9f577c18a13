// Docking panes of the frame ("Session Info", and the chat pane to come):
// placed from their saved values when made, saved when destroyed.
#pragma once

#include <string_view>

#include "viewer/pane_placement.h"

class QDockWidget;
class QMainWindow;

namespace zel::viewer {

// The size of the whole desktop (all screens).
Size desktopSize();

// Adds the pane to the frame docked at its saved site with its saved size,
// or floating at its saved place; returns the values it used.
PanePlacement placeDockPane(QMainWindow& frame, QDockWidget& pane, std::string_view name,
                            uint32_t defaultSite);

// Writes where the pane is now; the size of the state it is not in stays as
// `placed` had it.
void saveDockPane(const QMainWindow& frame, const QDockWidget& pane, std::string_view name,
                  PanePlacement placed);

}  // namespace zel::viewer
