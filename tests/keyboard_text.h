// Typing any text into a widget as a keyboard with an input method would:
// characters QTest has a key for as key clicks, the others as key events
// that carry their text.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace zel::testing {

inline void typeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClicks(widget, QString(c));
    } else {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

}  // namespace zel::testing
