#include "viewer/settings_warning.h"

#include <QMessageBox>
#include <atomic>
#include <cstdio>

#include "platform/registry/registry.h"

namespace zel::viewer {

namespace {

constexpr const char* kWarning =
    "Your settings cannot be saved: neither the machine's settings nor your own settings folder "
    "(~/.config/zel/registry) may be written. Options, hotkeys, recent addresses and the window's "
    "place will be lost when the viewer closes.";

std::atomic<bool> warned{false};

}  // namespace

void warnSettingsNotSaved(QWidget* owner) {
  if (warned.exchange(true)) return;
  if (owner == nullptr) {
    std::fprintf(stderr, "zelconsole: %s\n", kWarning);
    return;
  }
  auto* box =
      new QMessageBox(QMessageBox::Warning, "Remote Control", kWarning, QMessageBox::Ok, owner);
  box->setObjectName("settingsNotSaved");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

bool warnWhenSettingsCannotBeSaved(QWidget* owner) {
  if (registry::canBeWritten(registry::Hive::kLocalMachine) || warned.load()) return false;
  warnSettingsNotSaved(owner);
  return true;
}

}  // namespace zel::viewer
