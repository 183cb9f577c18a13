// A keyboard class without devices, for tests: keys are typed into it by
// the test, and what reaches the console is kept. It attaches as many
// keyboards as it was given (none: the endpoint has nothing to capture).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "kbdfilter/keyboard_class.h"

namespace zel::kbd {

class SimulatedKeyboardClass final : public KeyboardClass {
 public:
  explicit SimulatedKeyboardClass(size_t keyboards = 1) : keyboards_(keyboards) {}

  size_t attach(ReadCompletion completion) override;
  size_t attached() const override;
  void intercept(bool on) override;
  std::vector<KeyboardRecord> keysDown() const override;

  // One read of keyboard `unit` returning `records`.
  void type(const std::vector<KeyboardRecord>& records);
  // A press or a release of one key (flags as in the record: 1 release, 2 E0).
  void key(uint16_t makeCode, uint16_t flags = 0, uint16_t unit = 0);

  bool intercepting() const;
  // Waits until intercepting() is `on`, at most `timeout`; whether it is.
  bool waitIntercepting(bool on, std::chrono::milliseconds timeout) const;
  // What the console got, in order.
  std::vector<KeyboardRecord> console() const;
  void clearConsole();

 private:
  const size_t keyboards_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  ReadCompletion completion_;
  bool attached_ = false;
  bool intercepting_ = false;
  std::vector<KeyboardRecord> console_;
  std::vector<KeyboardRecord> held_;
};

}  // namespace zel::kbd
