// The agent's clipboard, for tests and the demo. It watches the
// remote-control channel: when the console turns clipboard synchronisation
// on (upstream record 12 with 1) it answers that its clipboard is ready
// (order 198); it keeps the formats the console announces, answers the
// console's render and file requests from what was copied on the agent's
// side, and can paste what the console offers (render and file requests of
// its own, with tags of its own choosing).
//
// The agent's files live in one folder, named "C:\Clip\..." on the wire;
// what it pastes from the console lands in the folder "received" below it.
//
// Threads: messages are taken on the view link's thread; one worker thread
// sends the answers; stop() (also run by the destructor) ends it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "refagent/agent_view_link.h"
#include "refagent/clip/clip_agent_wire.h"

namespace zel::refagent::clip {

inline constexpr const char* kAgentClipFolder = "C:\\Clip\\";

struct ClipAgentCounters {
  uint32_t enables = 0;         // record 12 with 1
  uint32_t renderRequests = 0;  // from the console
  uint32_t fileRequests = 0;    // from the console
  uint32_t refusedFiles = 0;    // file requests for files not offered
  uint32_t malformed = 0;
  uint32_t holds = 0;           // transfers held by holdSendingAfter() or holdReceiving()
  uint32_t shortTransfers = 0;  // received transfers ended before their announced size
};

class ClipAgentService {
 public:
  explicit ClipAgentService(std::filesystem::path folder);
  ~ClipAgentService();
  ClipAgentService(const ClipAgentService&) = delete;
  ClipAgentService& operator=(const ClipAgentService&) = delete;

  // Watches channel 0 of `link`, which must outlive stop().
  void attach(AgentViewLink& link);
  void stop();

  // Copying on the agent's machine: the contents replace the clipboard and
  // are announced to the console. Text is in the agent's code page.
  bool copyText(const std::string& codePageText);
  bool copyPicture(Bytes dib);
  // Entries (files or folders) of the agent's folder.
  bool copyFiles(const std::vector<std::string>& names);

  // The format lists the console announced, oldest first.
  std::vector<std::vector<uint16_t>> announcements() const;
  ClipAgentCounters counters() const;
  std::vector<uint32_t> renderedFormats() const;  // formats the console asked for

  // Pasting on the agent's machine what the console announced.
  std::optional<Bytes> paste(uint32_t format, std::chrono::milliseconds timeout);
  // Fetches the console's file list and every file in it into "received";
  // the names written (relative, '/'-separated), or nullopt.
  std::optional<std::vector<std::string>> pasteFiles(std::chrono::milliseconds timeout);
  std::filesystem::path receivedFolder() const { return folder_ / "received"; }

  // Faults: sends `message` (a whole order 199) as given; asks the console
  // for the file `path` and waits for the header of its answer (format, size).
  bool sendRaw(const Bytes& message);
  std::optional<std::pair<uint32_t, uint32_t>> requestFile(const std::string& path,
                                                           std::chrono::milliseconds timeout);

  // Faults: the next answer this agent sends stops after `bytes` data
  // bytes, or the next answer it receives stops being read after its
  // header (the agent then reads nothing from the console), until release()
  // or stop(). counters().holds counts the holds reached.
  void holdSendingAfter(uint64_t bytes);
  // How many data chunks (orders) one view message of an answer carries:
  // kMaxChunksPerMessage (the default) fills the message, 1 sends each
  // chunk alone.
  static constexpr size_t kMaxChunksPerMessage = 2;
  void setChunksPerMessage(size_t chunks);
  void holdReceiving();
  void release();

  bool waitFor(const std::function<bool(const ClipAgentCounters&,
                                        const std::vector<std::vector<uint16_t>>&)>& condition,
               std::chrono::milliseconds timeout) const;

 private:
  struct Incoming {
    bool headerSeen = false;
    uint32_t format = 0;
    uint32_t size = 0;
    Bytes data;
    bool done = false;
  };
  void onMessage(const ViewMessage& message, AgentViewLink& link);
  void onConsoleClip(const ConsoleClip& clip);
  void work();
  void serveRender(uint32_t format, uint64_t tag);
  void serveFile(const std::string& path, uint64_t tag);
  bool send(const Bytes& message);
  bool sendData(uint32_t format, std::span<const uint8_t> data, uint64_t tag);
  // The data header and `size` bytes taken from `next` (asked for at most
  // kAgentChunk at a time; fewer than asked: the source ended, and so does
  // the transfer, short).
  bool sendAnswer(uint32_t format, uint32_t size, uint64_t tag,
                  const std::function<std::span<const uint8_t>(size_t)>& next);
  bool announce();
  // Starts a transfer of our own and waits until it is complete.
  std::optional<Incoming> fetch(const Bytes& request, uint64_t tag,
                                std::chrono::milliseconds timeout, bool headerOnly = false);
  uint64_t newTag();
  // Holds the calling thread (mutex held by `guard`) until release().
  void hold(std::unique_lock<std::mutex>& guard);
  // After `sent` data bytes of an answer: holds when holdSendingAfter() asked.
  void holdSending(uint64_t sent);

  const std::filesystem::path folder_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  AgentViewLink* link_ = nullptr;
  bool stopping_ = false;
  // What was copied on the agent; shared with the answers being sent.
  std::map<uint32_t, std::shared_ptr<const Bytes>> clipboard_;
  std::vector<std::string> offeredPaths_;         // files of its last file list
  std::vector<std::vector<uint16_t>> announced_;  // by the console
  std::vector<uint32_t> rendered_;
  ClipAgentCounters counters_;
  std::map<uint64_t, Incoming> incoming_;
  uint64_t nextTag_ = 0x5EED0000;
  std::optional<uint64_t> holdSendAfter_;
  bool holdReceive_ = false;
  size_t chunksPerMessage_ = kMaxChunksPerMessage;
  bool holding_ = false;
  std::deque<std::function<void()>> jobs_;
  std::thread worker_;
};

}  // namespace zel::refagent::clip
