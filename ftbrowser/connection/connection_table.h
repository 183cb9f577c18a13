// The process's table of listed connections and its monitor thread.
//
// The table holds one reference of each listed connection. Connections are
// dropped (unlisted, closed and released) by the monitor thread when asked
// (requestDrop: the receive thread on a lost link, the engine's close
// notice, repeated failures) or directly by the exports that end their own
// connection. Drop requests name the connection by its id, so a request
// that arrives late can never hit a newer connection at the same address.
//
// The monitor thread also listens to the transport's machine-wide connect
// and disconnect events: after a disconnect it drops the connections that
// joined a session of another tool once only their own channel is left.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "ftbrowser/connection/connection.h"
#include "platform/kernel/handle.h"

namespace zel::ftbrowser {

class ConnectionTable {
 public:
  static ConnectionTable& instance();

  // Lists the connection with one more reference, unless a connection with
  // its address and channel type is listed already; false then.
  bool add(CConnection* connection);
  // A listed, open connection to `address` (the text a caller gave or the
  // formatted address, compared without regard to case) on `channelType`,
  // with one more reference; null when there is none.
  CConnection* findOpen(std::string_view address, int32_t channelType);
  bool listed(uint64_t id);

  // Asks the monitor thread (started when needed) to drop a connection.
  void requestDrop(uint64_t id);
  // Drops a connection now, on the caller's thread; nothing when unlisted.
  void drop(uint64_t id);
  // Starts the monitor thread if it is not running.
  void startMonitor();

  ~ConnectionTable();

 private:
  ConnectionTable();
  void monitorLoop();
  void dropRequested();
  void reconcile();
  std::vector<CConnection*> unlinkAll();

  std::mutex lock_;  // the list
  std::vector<CConnection*> list_;

  std::mutex requestLock_;  // the pending drops and the monitor's start
  std::deque<uint64_t> drops_;
  kernel::Handle stopEvent_ = kernel::kNullHandle;
  kernel::Handle dropEvent_ = kernel::kNullHandle;
  bool stopping_ = false;  // the process is ending: no monitor starts again
  std::thread monitor_;
};

}  // namespace zel::ftbrowser
