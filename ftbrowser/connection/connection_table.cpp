/*
 * Keeps the list of shared connections, each holding one reference for the table, and a monitor
 * thread that drops them. requestDrop queues an id and signals the drop event, starting the
 * monitor on first use. The monitor drains that queue, and on the transport's disconnect event it
 * checks the list against the transport's sessions. A drop unlists the connection under lock_,
 * then closes and releases it outside the lock. Destruction stops the monitor first, then closes
 * and releases whatever is still listed.
 */
#include "ftbrowser/connection/connection_table.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "shared/object_names.h"
#include "transport/zellink.h"

namespace zel::ftbrowser {

namespace {

constexpr uint32_t kFileTransferBit = 1u << ZEL_CHANNEL_FILE_TRANSFER;

bool sameAddress(std::string_view a, std::string_view b) {
  // Sizes are compared first, so one address that is a prefix of the other does not match. The
  // comparison ignores case.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

ConnectionTable& ConnectionTable::instance() {
  static ConnectionTable table;
  return table;
}

ConnectionTable::ConnectionTable() {
  // The stop event is manual-reset, so it stays set once stopping begins. The drop event resets
  // itself after each wake.
  stopEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  dropEvent_ = kernel::create_event(kernel::EventReset::kAuto, false);
}

ConnectionTable::~ConnectionTable() {
  {
    std::lock_guard<std::mutex> hold(requestLock_);
    // stopping_ is set under requestLock_, so startMonitor cannot start a thread after this point.
    stopping_ = true;
    if (stopEvent_ != kernel::kNullHandle) kernel::set_event(stopEvent_);
  }
  if (monitor_.joinable()) monitor_.join();
  // Each connection taken out gets closed, and the table's reference is released.
  for (CConnection* connection : unlinkAll()) {
    connection->close();
    connection->release();
  }
  if (dropEvent_ != kernel::kNullHandle) kernel::close_handle(dropEvent_);
  if (stopEvent_ != kernel::kNullHandle) kernel::close_handle(stopEvent_);
}

bool ConnectionTable::add(CConnection* connection) {
  std::lock_guard<std::mutex> hold(lock_);
  for (CConnection* listed : list_) {
    if (listed->channelType() == connection->channelType() &&
        sameAddress(listed->address(), connection->address())) {
      // A second entry of the same channel type and address is refused without taking a reference.
      return false;
    }
  }
  connection->addReference();
  list_.push_back(connection);
  return true;
}

CConnection* ConnectionTable::findOpen(std::string_view address, int32_t channelType) {
  std::lock_guard<std::mutex> hold(lock_);
  for (CConnection* listed : list_) {
    // Skips connections whose receive thread has ended or that are closed.
    if (listed->channelType() != channelType || !listed->alive() || listed->closed()) continue;
    if (sameAddress(listed->address(), address) ||
        sameAddress(listed->requestedAddress(), address)) {
      listed->addReference();
      return listed;
    }
  }
  return nullptr;
}

bool ConnectionTable::listed(uint64_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  return std::any_of(list_.begin(), list_.end(), [id](CConnection* c) { return c->id() == id; });
}

void ConnectionTable::requestDrop(uint64_t id) {
  // Called before taking requestLock_, because startMonitor takes the same non-recursive mutex.
  startMonitor();
  std::lock_guard<std::mutex> hold(requestLock_);
  // Duplicate requests collapse into one queued id. A later drop of an id no longer listed does
  // nothing.
  if (std::find(drops_.begin(), drops_.end(), id) == drops_.end()) drops_.push_back(id);
  kernel::set_event(dropEvent_);
}

void ConnectionTable::drop(uint64_t id) {
  CConnection* dropped = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it =
        std::find_if(list_.begin(), list_.end(), [id](CConnection* c) { return c->id() == id; });
    if (it == list_.end()) return;
    dropped = *it;
    list_.erase(it);
  }
  // Closing happens outside lock_, so the table stays usable while close() waits for the receive
  // thread.
  dropped->close();
  dropped->release();
}

std::vector<CConnection*> ConnectionTable::unlinkAll() {
  std::lock_guard<std::mutex> hold(lock_);
  // Leaves the list empty. The caller now owns the table's references.
  return std::exchange(list_, {});
}

void ConnectionTable::startMonitor() {
  std::lock_guard<std::mutex> hold(requestLock_);
  // The thread starts at most once, and never while stopping or when either event is missing.
  if (stopping_ || monitor_.joinable() || stopEvent_ == kernel::kNullHandle ||
      dropEvent_ == kernel::kNullHandle)
    return;
  monitor_ = std::thread([this] { monitorLoop(); });
}

void ConnectionTable::dropRequested() {
  // Ids are popped one at a time under requestLock_ and dropped outside it. Requests queued
  // meanwhile are served in the same pass.
  for (;;) {
    uint64_t id = 0;
    {
      std::lock_guard<std::mutex> hold(requestLock_);
      if (drops_.empty()) return;
      id = drops_.front();
      drops_.pop_front();
    }
    drop(id);
  }
}

void ConnectionTable::reconcile() {
  const int32_t count = EnumConnectedClients(nullptr, 0);
  // A negative count gives an empty vector, and `read` is false.
  std::vector<ZelClientListRecord> sessions(static_cast<size_t>(std::max(count, 0)));
  const bool read = count >= 0 && EnumConnectedClients(sessions.data(),
                                                       static_cast<int32_t>(sessions.size())) == 0;
  std::vector<uint64_t> gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (CConnection* connection : list_) {
      // A connection made on its own (batch, remote execute) is its
      // session's reason to exist: only one that joined a session of
      // another tool goes when that tool has gone.
      if (connection->standalone()) continue;
      // When the list cannot be read, every joining connection is dropped. Otherwise only one
      // whose session has file transfer as its sole open channel is dropped.
      bool drop = !read;
      for (const ZelClientListRecord& session : sessions) {
        const std::string_view address(session.address,
                                       strnlen(session.address, sizeof session.address));
        if (sameAddress(address, connection->address()) && session.openChannels == kFileTransferBit)
          drop = true;
      }
      if (drop) gone.push_back(connection->id());
    }
  }
  for (uint64_t id : gone)
    drop(id);
}

void ConnectionTable::monitorLoop() {
  // The transport's events; without them the thread still serves drops.
  const kernel::Handle connected = kernel::open_event(shared::kConnectedEventName);
  const kernel::Handle disconnected = kernel::open_event(shared::kDisconnectedEventName);
  std::vector<kernel::Handle> handles{stopEvent_, dropEvent_};
  // Indexes are taken before each optional push. With no connected event, both indexes are 2, so
  // each branch also checks that its event exists.
  const size_t connectedIndex = handles.size();
  if (connected != kernel::kNullHandle) handles.push_back(connected);
  const size_t disconnectedIndex = handles.size();
  if (disconnected != kernel::kNullHandle) handles.push_back(disconnected);
  for (;;) {
    const kernel::WaitResult woke = kernel::wait_any(handles, kernel::kInfinite);
    // Index 0 is the stop event. It, a failed wait or a timeout ends the loop.
    if (woke.status != kernel::WaitStatus::kSignalled || woke.index == 0) break;
    if (woke.index == 1) {
      dropRequested();
    } else if (disconnected != kernel::kNullHandle && woke.index == disconnectedIndex) {
      reconcile();
    } else if (connected != kernel::kNullHandle && woke.index == connectedIndex) {
      // A new session: the folder views would refresh their root here.
    }
  }
  // Only the events that were opened are closed. The table's own two events are closed by the
  // destructor.
  if (disconnected != kernel::kNullHandle) kernel::close_handle(disconnected);
  if (connected != kernel::kNullHandle) kernel::close_handle(connected);
}

}  // namespace zel::ftbrowser
