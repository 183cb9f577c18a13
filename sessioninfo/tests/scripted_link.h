// A transport that answers as the test scripts it, for the control's states
// that the real transport cannot reach on demand (a connect that only ends
// when cancelled, an exact count of counter reads). It keeps to the contract
// of the real functions: a handle per open, a log per handle drained oldest
// first, -1 from a receive once the connection is lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sessioninfo/link_calls.h"
#include "sessioninfo/message_entry.h"

namespace zel::sessinfo::testing {

struct ScriptedAgent {
  int32_t openCode = 0;  // non-zero: GetClientHandleEx fails with it
  int32_t connectResult = 0;
  bool connectWaitsForCancel = false;    // ConnectToClient returns -1 once cancelled
  bool connectIgnoresCancel = false;     // ... only once releaseConnects() is called
  std::vector<MessageEntry> connectLog;  // logged while connecting
  std::string machineName = "SCRIPTED";
  int32_t version = 0x0800;
  int32_t osType = 2;
  int32_t rights = 0xF1;
};

class ScriptedLink {
 public:
  static ScriptedLink& instance();
  // The transport table that reaches this link.
  static LinkCalls calls();

  void reset();
  void addAgent(const std::string& address, ScriptedAgent agent);
  // The open handle of the address, when there is one: its receive returns
  // -1 from now on.
  void loseConnection(const std::string& address);
  // Waits until a connect to the address is in progress.
  bool waitForConnecting(const std::string& address);
  // Whether a connect to the address is in progress now.
  bool connecting(const std::string& address) const;
  // Lets every held connect return -1, now and from now on.
  void releaseConnects();
  // Waits until every handle opened so far is closed.
  bool waitForAllClosed();

  int sessionInfoCalls() const;
  // The owner window the last connect was given.
  void* lastConnectOwner() const;
  std::vector<std::pair<uint8_t, uint8_t>> diagnostics() const;
  int openHandles() const;

  struct Handle {
    std::string address;
    std::deque<MessageEntry> log;
    bool cancelled = false;
    bool connecting = false;
    bool lost = false;
    bool closed = false;
  };

  // The table's functions.
  ClientHandle open(const char* address, int32_t* code);
  int32_t connect(ClientHandle handle, void* owner);
  void close(ClientHandle handle);
  void cancel(ClientHandle handle);
  int32_t receive(ClientHandle handle, int32_t timeoutMs);
  int32_t readLog(ClientHandle handle, uint32_t* tick, uint32_t* flags, char* text, int32_t size);
  int32_t sessionInfo(ClientHandle handle, ZelSessionInfoRecord* record);
  int32_t agentValue(ClientHandle handle, int32_t ScriptedAgent::*field);
  int32_t addressOf(ClientHandle handle, char* buffer, int32_t size);
  int32_t nameOf(ClientHandle handle, char* buffer, int32_t size);
  int32_t diagnostic(ClientHandle handle, uint8_t code, uint8_t value);

 private:
  Handle* find(ClientHandle handle);  // with mutex_ held

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, ScriptedAgent> agents_;
  std::vector<std::unique_ptr<Handle>> handles_;
  bool connectsReleased_ = false;
  int sessionInfoCalls_ = 0;
  void* lastConnectOwner_ = nullptr;
  std::vector<std::pair<uint8_t, uint8_t>> diagnostics_;
};

}  // namespace zel::sessinfo::testing
