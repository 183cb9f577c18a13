// The screen window: shows the part of the remote screen that fits at the
// view origin inside a 4-pixel frame band (patterns that say on which sides
// more of the screen lies), centres a small remote screen, fills the rest
// with a background tile, scrolls when the pointer rests in an edge zone or
// while the operator drags the picture, shows the agent's pointer shapes as
// real cursors and a notice over the picture. Where the remote screen is
// larger than the window, scroll bars along the right and bottom edges show
// and move the view origin as well.
//
// The picture is shown at 1:1, fitted into the window keeping its aspect
// ratio, or at a fixed step (setScaleMode); a scaled picture is a filtered
// scale of the offscreen bitmap, and positions in the window (scroll bars,
// drag, autoscroll, the view origin) are then window pixels of the scaled
// picture. On a high-DPI screen 1:1 means one remote pixel per device pixel.
//
// Painting copies from the offscreen bitmap under the drawing mutex (waiting
// at most 50 ms, else it paints again shortly); without an offscreen bitmap
// it asks the agent to redraw (and shows the picture at 1:1). The session thread talks to the
// window only through host(), whose calls are queued to the window's thread.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "remoteview/session/view_host.h"
#include "remoteview/surface/view_geometry.h"

class QLabel;
class QScrollBar;

namespace zel::remoteview {

class ViewSession;

class ScreenWindow : public QWidget {
 public:
  explicit ScreenWindow(QWidget* parent = nullptr);
  ~ScreenWindow() override;

  // The host the session is made with.
  ViewHost& host();
  // Shows `session` (null: none). The session must have been made with
  // host(); its thread must be stopped and the session detached before the
  // window goes, since the session calls host() until then.
  void attachSession(ViewSession* session);
  ViewSession* session() const { return session_; }

  // Events for the control: the super-maximize state, and the messages of
  // the session meant for the control window (1224, 1227, 1228, 1229).
  std::function<void(bool on)> onSuperMaximize;
  std::function<void(WindowMessage message, intptr_t wParam)> onControlMessage;

  void setStatus(const QString& text, bool visible);
  void setAutoscrollEnabled(bool enabled) { autoscrollEnabled_ = enabled; }
  // kScaleFit, or a scale in eighths (view_scale.h); unknown modes are 1:1.
  void setScaleMode(int32_t mode);
  int32_t scaleMode() const { return scaleMode_; }
  // Drag mode (`DragScreen`) and its end (message 1226).
  void startDrag();
  void endDrag();
  // The notice over the picture (nothing while its display time is 0).
  void showNotice(const QString& text);
  void closeNotice();
  // "Refreshing Screen...": the notice and a refresh of the whole screen.
  void refreshScreen();
  // Message 1025: wParam -1 turns super-maximize off, anything else toggles.
  void toggleSuperMaximize(intptr_t wParam);
  bool superMaximized() const;
  // Message 2002 and its sub-commands.
  intptr_t hostCommand(intptr_t sub, intptr_t lParam);

  // Where the picture is, in widget coordinates.
  QRect clientArea() const { return client_; }
  // The scroll bars (hidden where the remote screen fits).
  QScrollBar* horizontalBar() const { return horizontal_; }
  QScrollBar* verticalBar() const { return vertical_; }
  int frameCounter() const { return frameCounter_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  class Host;
  friend class Host;

  void handleMessage(WindowMessage message, intptr_t wParam, intptr_t lParam);
  // Client area, window pixels and origin for the current sizes (WM_SIZE).
  void updateClientArea();
  void paintFrame(class QPainter& painter);
  void paintPicture(class QPainter& painter, const QRegion& region);
  // The scaled picture straight from the offscreen bitmap; the caller holds
  // the drawing mutex.
  void paintScaled(class QPainter& painter, const QRegion& region);
  void autoscrollCheck(QPoint widgetPos);
  void autoscrollStep();
  void applyCursor();
  // Shows the scroll bars the remote screen needs in a window of this size;
  // the size left for the frame and the picture.
  QSize placeScrollBars(Size remote, bool fitsWhole);
  // Sets the scroll bars' ranges and positions from the view origin.
  void syncScrollBars();
  // A scroll bar moved: the origin follows in that direction.
  void scrollTo(Qt::Orientation orientation, int value);

  std::unique_ptr<Host> host_;
  ViewSession* session_ = nullptr;
  QRect client_;
  QTimer frameTimer_;
  QTimer autoscrollTimer_;
  int frameCounter_ = 0;
  QString status_;
  bool statusVisible_ = false;
  bool autoscrollEnabled_ = true;
  int32_t scaleMode_ = 8;
  bool autoscrolling_ = false;
  bool dragging_ = false;
  bool dragButtonDown_ = false;
  QPoint dragStartPointer_;
  QPoint dragStartOrigin_;
  std::shared_ptr<const CursorShape> remoteCursor_;
  QPointer<QLabel> notice_;
  QScrollBar* horizontal_ = nullptr;
  QScrollBar* vertical_ = nullptr;
  bool syncingBars_ = false;
  QPoint syntheticMove_{-1, -1};
};

}  // namespace zel::remoteview
