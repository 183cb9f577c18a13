#include "viewer/dialog_help.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>

namespace zel::viewer {

namespace {

// Sees the F1 presses that no widget of the dialog took.
class HelpKey final : public QObject {
 public:
  HelpKey(QDialog& dialog, std::function<void()> openHelp)
      : QObject(&dialog), openHelp_(std::move(openHelp)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
        openHelp_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> openHelp_;
};

}  // namespace

void offerHelp(QDialog& dialog, std::function<void()> openHelp) {
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
    buttons->addButton(QDialogButtonBox::Help);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog, openHelp);
  }
  // Key presses a child leaves alone travel up to the dialog, where this
  // filter sees them.
  dialog.installEventFilter(new HelpKey(dialog, std::move(openHelp)));
}

}  // namespace zel::viewer
