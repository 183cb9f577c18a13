// The reference agent's file-transfer server: the agent's side of every
// file-transfer message, serving a real directory tree confined to a root
// (see ft_agent_tree.h). It has no transport of its own: deliver() takes one
// message from the console, and the server answers through the send
// function it was given, from its own threads.
//
// Threads: one takes requests in order and answers them (listings stream
// from it); each upload and each download runs on a thread of its own; one
// watches folders for change notifications. stop() (also run by the
// destructor) ends and joins all of them and ends the programs it started.
//
// Faults can be injected per test (FtFaults): a wrong CRC or sequence
// number in a download's block, a stall in a download (with or without
// keep-alives), a download announced with a size other than the file's, a
// missing file-transfer module, a Win32 code (or silence) as the answer to
// any request, an answer held back until the test releases it, an upload
// that fails at a given block, and names in listings that try to leave their
// folder.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "refagent/ft_agent_queue.h"
#include "refagent/ft_agent_tree.h"
#include "refagent/ft_agent_wire.h"

namespace zel::refagent::ft {

struct FtFaults {
  uint16_t badCrcAtBlock = 0;        // download block (by sequence, from 1) with a wrong CRC
  uint16_t skipSequenceAtBlock = 0;  // download block numbered one too high
  uint16_t stallBeforeBlock = 0;     // download block before which the agent stalls
  std::chrono::milliseconds stall{0};
  bool keepAliveDuringStall = false;
  std::chrono::milliseconds blockDelay{0};  // before every download block
  bool withCrc = true;                      // false: download blocks carry CRC 0
  int64_t announcedSizeDelta = 0;           // added to the size a download announces
  bool noAgentModule = false;               // the open is answered with 7 bytes
  std::map<uint8_t, int32_t> errorFor;      // request opcode -> status answered instead
  std::set<uint8_t> silentFor;              // requests never answered
  std::set<uint8_t> holdAnswerTo;           // requests answered only once released
  uint16_t uploadFailAtBlock = 0;           // after this upload block, fail with:
  int32_t uploadFailStatus = kDiskFull;
  bool hostileNames = false;  // listings and searches also name "..", "../x", "a/b", ...
  size_t listingMessageLimit = 4096;
};

struct FtServerOptions {
  std::string root;
  Personality personality = Personality::Windows;
  std::string computerName = "REFAGENT";
  uint32_t capabilities = 0x3FFF9;  // every operation
  bool allowExecute = false;        // run command lines with /bin/sh in the root
  // An upload that hears nothing for this long is abandoned; a download
  // waits this long for the console's final status.
  std::chrono::milliseconds streamTimeout{15000};
  FtFaults faults;
};

struct FtServerCounters {
  std::array<uint32_t, 256> requests{};  // by opcode
  uint32_t badMessages = 0;
  uint32_t cancelBlocks = 0;
  uint32_t streamsCancelled = 0;  // cancel blocks for an upload or download of the agent's
  uint32_t heldAnswers = 0;       // requests whose answer waited for a release
  uint32_t keepAlives = 0;
  uint32_t consoleStatuses = 0;  // status messages from the console
  int32_t lastConsoleStatus = 0;
  uint32_t uploadsDone = 0;
  uint32_t uploadsFailed = 0;
  uint32_t downloadsDone = 0;
  uint32_t blocksSent = 0;
  uint32_t blocksReceived = 0;
  uint32_t lastRequestFlags = 0;  // of the last get or send request
  uint32_t lastBlockFlags = 0;    // of the last upload block
  uint32_t watches = 0;           // live change notifications
  uint32_t changesSent = 0;
};

class FtAgentServer {
 public:
  using Send = std::function<bool(View message)>;

  FtAgentServer(FtServerOptions options, Send send);
  ~FtAgentServer();
  FtAgentServer(const FtAgentServer&) = delete;
  FtAgentServer& operator=(const FtAgentServer&) = delete;

  // False when the root cannot be opened.
  bool valid() const { return tree_.valid(); }
  void stop();

  // One message from the console. Waits while the upload it belongs to has
  // a full queue, which passes the pressure back to the console.
  void deliver(View message);

  void setFaults(const FtFaults& faults);
  // Lets one held answer (FtFaults::holdAnswerTo) go, now or when the next
  // one is held.
  void releaseHeldAnswer();
  FtServerCounters counters() const;
  bool waitFor(const std::function<bool(const FtServerCounters&)>& condition,
               std::chrono::milliseconds timeout) const;

 private:
  // One upload or download: its tag in the console's messages and the
  // queue of the console's messages for it.
  struct Stream {
    uint32_t tag = 0;
    AgentQueue queue{64};
  };
  struct Run;
  struct Watch;

  void requestLoop();
  void handle(const Bytes& request);
  bool sendMessage(View m);
  void update(const std::function<void(FtServerCounters&)>& change);
  FtFaults faults() const;
  std::shared_ptr<Stream> newStream();
  void endStream(uint32_t tag);
  void startThread(std::function<void()> body);

  void answerOpen(const Header& h);
  void answerListing(const Header& h, View m);
  void answerFind(const Header& h, View m);
  void sendListing(uint8_t op, const Header& h, uint32_t tag, int32_t error,
                   const std::vector<Bytes>& entries);
  void answerGet(const Header& h, View m);
  void answerSend(const Header& h, View m);
  void answerExec(const Header& h, View m);
  void answerExecStatus(const Header& h);
  void answerNotify(const Header& h, View m);
  void answerNotifyCancel(const Header& h);
  void answerIcon(const Header& h, View m);
  void answerSimple(const Header& h, View m);

  void runDownload(std::shared_ptr<Stream> stream, Header h, uint32_t consoleTag, uint32_t flags,
                   Fd file, bool withStream);
  void runUpload(std::shared_ptr<Stream> stream, Header h, FileDescription description, Fd folder,
                 std::string leaf, Fd file);
  void watchLoop();

  const FtServerOptions options_;
  const Send send_;
  AgentTree tree_;
  std::unique_ptr<AgentQueue> requests_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  FtFaults faults_;
  FtServerCounters counters_;
  bool stopping_ = false;
  uint32_t releases_ = 0;  // held answers that may go
  uint32_t nextTag_ = 1;
  std::map<uint32_t, std::shared_ptr<Stream>> streams_;
  std::vector<std::thread> threads_;
  uint32_t nextRun_ = 1;
  std::map<uint32_t, std::shared_ptr<Run>> runs_;
  uint32_t nextWatch_ = 1;
  std::map<uint32_t, Watch> watches_;  // by notification identifier

  std::mutex sendLock_;  // one message at a time to the console
  int inotify_ = -1;
  int stopFd_ = -1;
  std::thread requestThread_;
  std::thread watchThread_;
};

}  // namespace zel::refagent::ft
