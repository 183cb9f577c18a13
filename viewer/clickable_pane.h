// A status bar pane that reports a click of the left mouse button on it.
#pragma once

#include <QLabel>

class QMouseEvent;

namespace zel::viewer {

class ClickablePane final : public QLabel {
  Q_OBJECT

 public:
  explicit ClickablePane(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace zel::viewer
