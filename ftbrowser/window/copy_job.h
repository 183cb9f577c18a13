// A copy job: the items of one paste or drop copied on a worker thread, in
// one of three directions (download, upload, remote copy on the agent),
// folders recursively, with conflict prompts answered through the job's
// prompt function and counters the progress dialog reads.
//
// Cancel works at any moment: the transfer in progress is cancelled (the
// engine removes a partial download and leaves the destination as it was)
// and no further item starts. The first failed file ends the job with its
// error; files copied before it stay.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ftbrowser/connection/connection.h"
#include "ftbrowser/connection/transport_callback.h"
#include "ftbrowser/window/item_id.h"

namespace zel::ftbrowser::window {

enum class CopyDirection : uint8_t { Download = 1, Upload = 2, RemoteCopy = 3 };
enum class Answer : uint8_t { Yes, YesToAll, No, Cancel };

// What a prompt asks about.
struct Conflict {
  bool folder = false;
  bool readOnly = false;  // the existing file is read-only
  bool single = false;    // the job copies one item: Yes and No only
  std::string name;
  std::string existing;  // "%1 (%2)\nmodified on %3" of the existing file
  std::string incoming;  // and of the new one
};

// The text of a copy failure: the folder and same-name texts, disk full,
// the engine's texts, or the system's for other Win32 codes.
std::string copyErrorText(int32_t code, const std::string& fileName, const std::string& machine);

// Whether an agent's name may become a component of a local path: not
// empty, not "." or "..", without '/', '\', NUL or control characters.
bool safeLocalName(const std::string& name);

// The console's computer name (lower-cased).
std::string consoleName();

class CopyJob {
 public:
  using Prompt = std::function<Answer(const Conflict&)>;

  // Remote sources to a local folder.
  static std::unique_ptr<CopyJob> download(ConnectionRef connection,
                                           std::vector<RemoteItem> sources,
                                           std::filesystem::path target);
  // Local files and folders into a remote drive or folder.
  static std::unique_ptr<CopyJob> upload(ConnectionRef connection,
                                         std::vector<std::filesystem::path> sources,
                                         RemoteItem target);
  // Remote items into a folder of the same machine.
  static std::unique_ptr<CopyJob> remoteCopy(ConnectionRef connection,
                                             std::vector<RemoteItem> sources, RemoteItem target);

  ~CopyJob();
  CopyJob(const CopyJob&) = delete;
  CopyJob& operator=(const CopyJob&) = delete;

  CopyDirection direction() const { return direction_; }
  void setPrompt(Prompt prompt) { prompt_ = std::move(prompt); }
  // Called on the worker when it ends.
  void setFinished(std::function<void()> finished) { finished_ = std::move(finished); }
  void start();
  // Cancels the transfer in progress and every later item.
  void cancel();
  bool cancelled() const { return cancel_.load(); }
  bool finished() const { return done_.load(); }
  void join();

  // 0, the first failure's code (with its text), or FTERR_CANCELLED.
  int32_t result() const { return result_.load(); }
  std::string errorText() const;

  uint64_t totalBytes() const { return total_.load(); }
  uint64_t doneBytes() const;
  uint64_t fileSize() const { return fileSize_.load(); }
  uint64_t fileDone() const { return progress_.fileBytes.load(); }
  // The dialog's two lines.
  std::pair<std::string, std::string> lines() const;

 private:
  CopyJob(CopyDirection direction, ConnectionRef connection);
  void run();
  void countTotal();
  bool fail(int32_t code, const std::string& name, const std::string& machine);
  std::optional<Answer> ask(Conflict conflict);
  // What to do with an item whose target exists: asks when it must.
  enum class Go : uint8_t { Copy, Skip, Stop };
  Go settleFile(bool inside, bool readOnly, const std::string& name, std::string existing,
                std::string incoming);
  Go settleFolder(const std::string& name);
  void show(const std::string& sourceName, const std::string& sourceMachine,
            const std::string& targetName, const std::string& targetMachine);
  int32_t transfer(bool toRemote, const std::string& local, const std::string& remote,
                   uint64_t size);
  void logCopy(const std::string& source, const std::string& sourceMachine,
               const std::string& target, const std::string& targetMachine);

  // Downloads.
  bool downloadItem(const RemoteItem& item, const std::filesystem::path& folder, bool inside);
  // Uploads.
  bool uploadItem(const std::filesystem::path& source, const std::string& folder, bool inside);
  // Remote copies.
  bool copyRemoteItem(const RemoteItem& item, const std::string& folder, bool inside);

  const CopyDirection direction_;
  ConnectionRef connection_;
  std::vector<RemoteItem> remoteSources_;
  std::vector<std::filesystem::path> localSources_;
  RemoteItem remoteTarget_;
  std::filesystem::path localTarget_;
  bool single_ = false;
  char separator_ = '\\';
  uint8_t ostype_ = 0;

  Prompt prompt_;
  std::function<void()> finished_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  std::atomic<int32_t> result_{0};

  bool replaceFiles_ = false;  // Yes to All
  bool replaceReadOnly_ = false;
  bool replaceFolders_ = false;

  std::atomic<uint64_t> total_{0};
  std::atomic<uint64_t> counted_{0};  // bytes of remote copies and finished files
  std::atomic<uint64_t> fileSize_{0};
  CopyProgress progress_;

  mutable std::mutex lock_;  // the lines, the error and the transfer in progress
  std::string line1_;
  std::string line2_;
  std::string error_;
  FT_TRANSFER* current_ = nullptr;
};

}  // namespace zel::ftbrowser::window
