#include "viewer/connection_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zel::viewer {

ConnectionNotice::ConnectionNotice(QWidget* parent) : QFrame(parent) {
  setObjectName("connectionNotice");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  headline_ = new QLabel(this);
  headline_->setObjectName("noticeHeadline");
  QFont bold = headline_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  headline_->setFont(bold);
  headline_->setWordWrap(true);
  detail_ = new QLabel(this);
  detail_->setObjectName("noticeDetail");
  detail_->setWordWrap(true);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  retry_ = new QPushButton(tr("&Retry"), this);
  retry_->setObjectName("retryButton");
  layout->addWidget(headline_);
  layout->addWidget(detail_);
  layout->addWidget(retry_, 0, Qt::AlignLeft);
  connect(retry_, &QPushButton::clicked, this, &ConnectionNotice::retryClicked);
  auto* buttons = new QHBoxLayout;
  reconnect_ = new QPushButton(tr("Re&connect"), this);
  reconnect_->setObjectName("reconnectButton");
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("cancelReconnectButton");
  buttons->addWidget(reconnect_);
  buttons->addWidget(cancel_);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(reconnect_, &QPushButton::clicked, this, &ConnectionNotice::reconnectClicked);
  connect(cancel_, &QPushButton::clicked, this, &ConnectionNotice::cancelClicked);
  setVisible(false);
}

void ConnectionNotice::present(const ConnectionView& view) {
  headline_->setText(QString::fromStdString(view.headline));
  detail_->setText(QString::fromStdString(view.detail));
  detail_->setVisible(!view.detail.empty());
  retry_->setVisible(view.retry);
  reconnect_->setVisible(view.reconnect);
  cancel_->setVisible(view.reconnect);
  setVisible(!view.headline.empty());
  if (isVisible()) raise();
}

QString ConnectionNotice::headline() const {
  return headline_->text();
}

QString ConnectionNotice::detail() const {
  return detail_->text();
}

}  // namespace zel::viewer
