// The address box as an operator uses it: keys go to the focused box (or to
// its open list) as the keyboard delivers them, and the open list is shown
// as the platform shows a combo box's list.
#include "viewer/address_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

namespace zel::viewer {
namespace {

// The widget the keyboard types into now: the open list while it is shown.
QWidget* focused() {
  if (QWidget* popup = QApplication::activePopupWidget())
    return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
  return QApplication::focusWidget();
}

// A window with the box, active, the box focused as a click gives it.
template <typename Box = AddressBox>
struct BoxWindow {
  explicit BoxWindow(const std::vector<std::string>& entries) {
    auto* layout = new QVBoxLayout(&window);
    box = new Box(&window);
    layout->addWidget(box);
    box->setEntries(entries);
    box->setCurrentIndex(0);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), box) << "the box itself has the focus";
  }
  ~BoxWindow() { box->hidePopup(); }

  bool listOpen() const { return box->view()->isVisible(); }
  // Down opens the list, Down moves to the next entry, `last` ends the list.
  void openListMoveAndEndWith(Qt::Key last) const {
    QTest::keyClick(focused(), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listOpen(); }, 5000));
    QTest::keyClick(focused(), Qt::Key_Down);
    QTest::keyClick(focused(), last);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listOpen(); }, 5000));
    QApplication::processEvents();
  }

  QWidget window;
  Box* box = nullptr;
};

TEST(AddressBoxRules, ClosedSelectionTakesAnEntryAndACancelledListPutsBackTheFirst) {
  const std::vector<std::string> entries = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
  struct Case {
    const char* name;
    std::vector<Qt::Key> keys;  // pressed on the closed box
    bool cancelList;            // then the list is opened, moved in and cancelled with Esc
    std::string text;           // the box's text afterwards
    int taken;                  // how often the address was taken
  };
  const Case cases[] = {
      {"page down with the list closed", {Qt::Key_PageDown}, false, "10.0.0.2", 1},
      {"page down twice, page up",
       {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp},
       false,
       "10.0.0.2",
       3},
      {"typed text, list cancelled", {Qt::Key_X, Qt::Key_Y}, true, "10.0.0.1", 0},
      {"second entry, list cancelled", {Qt::Key_PageDown}, true, "10.0.0.1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxWindow w(entries);
    QSignalSpy taken(w.box, &AddressBox::addressEntered);
    for (Qt::Key key : c.keys)
      QTest::keyClick(focused(), key);
    if (c.cancelList) w.openListMoveAndEndWith(Qt::Key_Escape);
    EXPECT_EQ(w.box->text(), c.text);
    EXPECT_EQ(taken.count(), c.taken);
    EXPECT_EQ(w.box->entries(), entries) << "the list itself is unchanged";
  }
}

TEST(AddressBoxRules, APickedEntryIsTakenAndNotPutBack) {
  BoxWindow w({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
  QSignalSpy taken(w.box, &AddressBox::addressEntered);
  w.openListMoveAndEndWith(Qt::Key_Return);
  EXPECT_EQ(w.box->text(), "10.0.0.2");
  EXPECT_EQ(taken.count(), 1);
}

TEST(AddressBoxRules, TheOpenListIsAtMost200PixelsHigh) {
  // A stored list longer than the box keeps is loaded whole.
  std::vector<std::string> entries;
  for (int i = 1; i <= 30; ++i)
    entries.push_back("10.0.1." + std::to_string(i));
  BoxWindow w(entries);
  QTest::keyClick(focused(), Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.listOpen(); }, 5000));
  QWidget* list = w.box->view()->window();
  EXPECT_LE(list->height(), 200);
  EXPECT_GT(list->height(), 0);
  QTest::keyClick(focused(), Qt::Key_Escape);
}

}  // namespace
}  // namespace zel::viewer
