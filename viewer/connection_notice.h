// The notice in the view area: what the connection is doing or why it
// failed, in plain words, with a Retry button after a failure. The remote
// view host shows it over the view's place whenever no remote screen is
// shown.
#pragma once

#include <QFrame>

#include "viewer/connection_state.h"

class QLabel;
class QPushButton;

namespace zel::viewer {

class ConnectionNotice final : public QFrame {
  Q_OBJECT

 public:
  explicit ConnectionNotice(QWidget* parent = nullptr);

  // Shows the view's headline, detail and Retry button; hides itself when
  // the view has no headline.
  void present(const ConnectionView& view);

  QString headline() const;
  QString detail() const;
  QPushButton* retryButton() const { return retry_; }
  QPushButton* reconnectButton() const { return reconnect_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void retryClicked();
  void reconnectClicked();
  void cancelClicked();

 private:
  QLabel* headline_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* retry_ = nullptr;
  QPushButton* reconnect_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace zel::viewer
