// Runs the window's remote operations (rename, delete, new folder,
// properties, ...) one after another on a worker thread, so that the GUI
// thread never waits on the network; each result is handed back on the GUI
// thread. The destructor drops what has not started and joins the worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QObject>

namespace zel::ftbrowser::window {

class RemoteRunner : public QObject {
 public:
  explicit RemoteRunner(QObject* parent = nullptr);
  ~RemoteRunner() override;
  RemoteRunner(const RemoteRunner&) = delete;
  RemoteRunner& operator=(const RemoteRunner&) = delete;

  // `work` runs on the worker; `done` then on the GUI thread with its result.
  void run(std::function<int32_t()> work, std::function<void(int32_t)> done);
  // Whether nothing is queued or running.
  bool idle() const;

 private:
  void loop();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::pair<std::function<int32_t()>, std::function<void(int32_t)>>> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace zel::ftbrowser::window
