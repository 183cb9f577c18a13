// Answers the next message box as the operator would: Enter on its focused
// widget, once it is shown; keeps its title and text.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>

namespace zel::launchers::testing {

struct SeenBox {
  QString title;
  QString text;
  bool shown = false;
};

inline void answerNextBox(SeenBox& seen) {
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      answerNextBox(seen);  // not shown yet: look again once it is
      return;
    }
    seen = SeenBox{box->windowTitle(), box->text(), true};
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : box, Qt::Key_Return);
  });
}

// The focused widget of the modal window once it is shown and has the
// keyboard focus; null when none came within the bound.
inline QWidget* focusedInModal() {
  const bool shown = QTest::qWaitFor(
      [] {
        return QApplication::activeModalWidget() != nullptr &&
               QApplication::focusWidget() != nullptr &&
               QApplication::focusWidget()->window() == QApplication::activeModalWidget();
      },
      60000);
  return shown ? QApplication::focusWidget() : nullptr;
}

}  // namespace zel::launchers::testing
