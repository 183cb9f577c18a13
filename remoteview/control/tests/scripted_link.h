// Stand-ins for the transport calls of the control: handles are made and
// closed in memory, the connect answers as the test says (or waits until it
// is cancelled), the session's transport is a FeedTransport the test feeds
// (whose receives the test can hold), the session's set-up can be held, the
// session thread can be refused, and
// every call is counted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "remoteview/control/link_calls.h"
#include "remoteview/session/feed_transport.h"

namespace zel::remoteview::testing {

struct ScriptedLink {
  // What the calls answer.
  bool makeHandle = true;
  int32_t connectResult = 0;
  bool connectWaitsForCancel = false;
  int32_t osType = 2;
  int32_t version = 2100;
  std::string agentName = "DEMO-DESKTOP";
  // No session thread can be made.
  bool threadFails = false;

  // What happened.
  std::atomic<int> handlesMade{0};
  std::atomic<int> handlesClosed{0};
  std::atomic<int> connects{0};
  std::atomic<int> cancels{0};
  std::atomic<int> terminates{0};
  std::vector<std::string> logged;
  std::vector<uint32_t> loggedFlags;
  // The transport of the latest session.
  std::shared_ptr<FeedTransport> transport;

  std::mutex lock;
  std::condition_variable changed;
  bool cancelled = false;
  // While set, the session's receives wait (receivesHeld counts those
  // waiting).
  bool holdReceives = false;
  int receivesHeld = 0;
  void setHoldReceives(bool hold);
  // While set, the session thread's set-up waits in its name request
  // (setUpsHeld counts those waiting): the view is still starting.
  bool holdSetUp = false;
  int setUpsHeld = 0;
  void setHoldSetUp(bool hold);

  // The table of calls that reach this script; one script at a time.
  LinkCalls calls();
  static ScriptedLink* current;
};

// Sets up ScriptedLink::current for a test and clears it afterwards.
struct ScriptedLinkScope {
  ScriptedLinkScope() { ScriptedLink::current = &link; }
  ~ScriptedLinkScope() { ScriptedLink::current = nullptr; }
  ScriptedLink link;
};

}  // namespace zel::remoteview::testing
