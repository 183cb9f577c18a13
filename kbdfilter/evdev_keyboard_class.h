// The keyboards of this machine through evdev: up to four keyboards of
// /dev/input (and keyboards plugged in later, through an inotify watch on
// the folder) are read; while intercepting they are grabbed exclusively
// (EVIOCGRAB), so that the window system gets nothing from them, and the
// keys the driver lets through reach the console through a uinput keyboard
// of the service's own.
#pragma once

#include <string>
#include <vector>

#include "kbdfilter/keyboard_class.h"

namespace zel::kbd {

class EvdevKeyboardClass final : public KeyboardClass {
 public:
  explicit EvdevKeyboardClass(std::string inputDirectory = "/dev/input",
                              std::string uinputPath = "/dev/uinput");
  ~EvdevKeyboardClass() override;
  EvdevKeyboardClass(const EvdevKeyboardClass&) = delete;
  EvdevKeyboardClass& operator=(const EvdevKeyboardClass&) = delete;

  size_t attach(ReadCompletion completion) override;
  size_t attached() const override { return keyboards_.size(); }
  void intercept(bool on) override;
  std::vector<KeyboardRecord> keysDown() const override;
  std::vector<int> descriptors() const override;
  void descriptorReady(int fd) override;

 private:
  struct Keyboard {
    int fd = -1;
    std::string path;
    uint16_t unit = 0;
  };

  void scan();
  void tryAttach(const std::string& path);
  void readKeyboard(size_t index);
  void detach(size_t index);
  void toConsole(const std::vector<KeyboardRecord>& records);
  void openConsoleDevice();

  const std::string directory_;
  const std::string uinputPath_;
  ReadCompletion completion_;
  std::vector<Keyboard> keyboards_;
  int watch_ = -1;
  int console_ = -1;
  bool intercepting_ = false;
};

}  // namespace zel::kbd
