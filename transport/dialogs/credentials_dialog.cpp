#include "transport/dialogs/credentials_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstring>
#include <memory>

namespace zel::transport::dialogs {

namespace {

constexpr int kPasswordBytes = 79;

// Copies the text into a fixed field: at most size - 1 bytes, cut at a
// character boundary, terminated.
template <size_t N>
void putField(char (&field)[N], const QString& text) {
  QByteArray bytes = text.toUtf8();
  qsizetype length = std::min<qsizetype>(bytes.size(), N - 1);
  while (length > 0 && length < bytes.size() &&
         (static_cast<uint8_t>(bytes[length]) & 0xC0) == 0x80) {
    --length;
  }
  std::memset(field, 0, N);
  std::memcpy(field, bytes.constData(), static_cast<size_t>(length));
}

QLineEdit* field(QWidget* parent, const char* name, int maxLength) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(maxLength);
  return edit;
}

}  // namespace

int32_t askCredentials(QWidget* owner, ZelUiCredentials& form) {
  // On the heap: the owner may be deleted while the dialog runs, and takes
  // its child dialog with it; exec() then returns and the guard is null.
  QPointer<QDialog> guard = new QDialog(owner);
  QDialog& dialog = *guard;
  dialog.setObjectName(QStringLiteral("credentialsDialog"));
  dialog.setWindowTitle(QString::fromUtf8(form.title));
  auto* layout = new QVBoxLayout(&dialog);
  if (form.explanation != nullptr) {
    auto* explanation = new QLabel(QString::fromUtf8(form.explanation), &dialog);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
  }
  auto* fields = new QFormLayout;
  QLineEdit* user = field(&dialog, "userName", ZEL_UI_USER_NAME_CHARACTERS);
  QLineEdit* domain = field(&dialog, "domain", ZEL_UI_DOMAIN_CHARACTERS);
  QLineEdit* password = field(&dialog, "password", kPasswordBytes);
  password->setEchoMode(QLineEdit::Password);
  fields->addRow(QString::fromUtf8(form.userLabel), user);
  fields->addRow(QString::fromUtf8(form.domainLabel), domain);
  fields->addRow(QString::fromUtf8(form.passwordLabel), password);
  layout->addLayout(fields);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(form.okText));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(form.cancelText));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  dialog.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  }
  // Fields given in the form (the user and domain of a refused attempt)
  // come back filled; the password is always typed anew.
  user->setText(QString::fromUtf8(form.userName, qstrnlen(form.userName, sizeof form.userName)));
  domain->setText(QString::fromUtf8(form.domain, qstrnlen(form.domain, sizeof form.domain)));
  if (user->text().isEmpty()) {
    user->setFocus();
  } else {
    password->setFocus();
  }
  const int outcome = dialog.exec();
  if (guard.isNull()) return 0;
  const std::unique_ptr<QDialog> owned(guard.data());
  if (outcome != QDialog::Accepted) return 0;
  putField(form.userName, user->text());
  putField(form.domain, domain->text());
  putField(form.password, password->text());
  return 1;
}

}  // namespace zel::transport::dialogs
