// View > Scale: "1:1", "Fit to Window" and the fixed steps, one of them
// checked. Choosing one tells modeChosen; setMode only shows a mode. Its
// mnemonic is A (S belongs to Session Messages in the same menu).
#pragma once

#include <QMenu>
#include <cstdint>
#include <map>

class QActionGroup;

namespace zel::viewer {

class ScaleMenu final : public QMenu {
  Q_OBJECT

 public:
  explicit ScaleMenu(QWidget* parent = nullptr);

  void setMode(uint32_t mode);
  uint32_t mode() const { return mode_; }
  // The item of a mode (null for one not offered).
  QAction* item(uint32_t mode) const;

 signals:
  void modeChosen(uint32_t mode);

 private:
  QActionGroup* group_;
  std::map<uint32_t, QAction*> items_;
  uint32_t mode_ = 8;
};

}  // namespace zel::viewer
