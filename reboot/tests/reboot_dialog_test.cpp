// The reboot dialog as the operator uses it: keys to the focused widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "reboot/reboot_dialog.h"

namespace zel::reboot {
namespace {

class RebootDialogTest : public ::testing::Test {
 protected:
  // Shows the dialog and runs `operate` inside it, as its loop runs.
  int runDialog(RebootDialog& dialog, const std::function<void()>& operate) {
    QTimer::singleShot(0, [&] {
      [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        operate();
      }();
      // A failed step must not leave the dialog waiting for ever.
      if (::testing::Test::HasFailure() && dialog.isVisible()) dialog.reject();
    });
    return dialog.exec();
  }
  static void typeToFocus(const QString& text) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, text);
  }
  static void keyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
  }
  const TimeLayout layout = timeLayoutOf("H:mm:ss");
};

TEST_F(RebootDialogTest, WithoutSavedValuesItOffersTenSeconds) {
  RebootDialog dialog(layout, RebootSettings{}, nullptr);
  QString shown;
  const int result = runDialog(dialog, [&] {
    shown = dialog.timeoutEdit()->text();
    EXPECT_EQ(QApplication::focusWidget(), dialog.timeoutEdit());
    keyToFocus(Qt::Key_Return);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(shown, "0:00:10");
  EXPECT_EQ(dialog.timeoutSeconds(), 10u);
}

TEST_F(RebootDialogTest, TypedValuesComeBackNormalised) {
  RebootDialog dialog(layout, RebootSettings{"0:00:45", "old prompt", false}, nullptr);
  const int result = runDialog(dialog, [&] {
    typeToFocus("1:30");  // replaces the selected text
    keyToFocus(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.promptEdit());
    dialog.promptEdit()->selectAll();
    typeToFocus("Save your work, please.");
    keyToFocus(Qt::Key_Tab);
    keyToFocus(Qt::Key_Space);  // the check box
    dialog.timeoutEdit()->setFocus();
    keyToFocus(Qt::Key_Return);
  });
  ASSERT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.timeoutSeconds(), 90u);
  const RebootSettings values = dialog.values();
  EXPECT_EQ(values.timeoutText, "0:01:30");
  EXPECT_EQ(values.prompt, "Save your work, please.");
  EXPECT_TRUE(values.save);
}

TEST_F(RebootDialogTest, AnInvalidTimeoutKeepsTheDialogOpenWithTheTextSelected) {
  RebootDialog dialog(layout, RebootSettings{}, nullptr);
  const int result = runDialog(dialog, [&] {
    typeToFocus("0:60");
    keyToFocus(Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "refused";
    EXPECT_EQ(QApplication::focusWidget(), dialog.timeoutEdit());
    EXPECT_EQ(dialog.timeoutEdit()->selectedText(), "0:60");
    // Letters are not taken at all.
    typeToFocus("2x0");
    EXPECT_EQ(dialog.timeoutEdit()->text(), "20");
    keyToFocus(Qt::Key_Return);
  });
  ASSERT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.timeoutSeconds(), 20u);
}

TEST_F(RebootDialogTest, EscapeCancels) {
  RebootDialog dialog(layout, RebootSettings{}, nullptr);
  EXPECT_EQ(runDialog(dialog, [] { keyToFocus(Qt::Key_Escape); }), QDialog::Rejected);
}

TEST_F(RebootDialogTest, ThePromptIsHeldTo255Characters) {
  RebootDialog dialog(layout, RebootSettings{}, nullptr);
  runDialog(dialog, [&] {
    dialog.promptEdit()->insertPlainText(QString(300, 'p'));
    EXPECT_EQ(dialog.promptEdit()->toPlainText().size(), 255);
    dialog.reject();
  });
}

}  // namespace
}  // namespace zel::reboot
