// How the synchronisers and the clipboard host reach each other on this
// machine: a datagram socket per party in a folder that only the user can
// enter ("${XDG_RUNTIME_DIR:-/tmp}/zel-<uid>-<namespace>.clipboard"), one
// socket "host" and one "sync-<id>" per synchroniser. A message may carry one
// descriptor: the end of a stream socket through which the receiver sends
// the data asked for (the pipe of a transfer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zel::clipboard {

enum class BusKind : uint8_t {
  kChanged = 1,    // host -> synchroniser: the local clipboard offers `formats`
  kRender = 2,     // host -> owner: fetch `format` from the agent into the descriptor
  kFile = 3,       // host -> owner: fetch the agent's file `path` into the descriptor
  kLocalData = 4,  // synchroniser -> host: write local `format` into the descriptor
};

struct BusMessage {
  BusKind kind = BusKind::kChanged;
  uint32_t format = 0;
  std::vector<uint16_t> formats;
  std::string path;
};

// The folder of the sockets, created private to the user when missing;
// empty when it exists but is not the user's own private folder.
std::filesystem::path busDirectory();
std::filesystem::path hostEndpoint();
std::filesystem::path synchroniserEndpoint(uint32_t id);

// A socket bound to its path, owned by this object (the file is removed
// again when it ends).
class BusEndpoint {
 public:
  explicit BusEndpoint(std::filesystem::path path);
  ~BusEndpoint();
  BusEndpoint(const BusEndpoint&) = delete;
  BusEndpoint& operator=(const BusEndpoint&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Takes one waiting message without blocking; `descriptor` receives the
  // descriptor it carried (or -1), which the caller then owns.
  std::optional<BusMessage> receive(int& descriptor);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Sends one message (with `descriptor` when >= 0, which stays the caller's)
// without waiting; false when nobody listens there or its queue is full.
bool sendBus(const std::filesystem::path& to, const BusMessage& message, int descriptor = -1);

// Whether somebody listens at `endpoint` (a process that ended leaves its
// socket file, which then refuses).
bool endpointAlive(const std::filesystem::path& endpoint);

// A connected pair of stream sockets (the transfer's pipe), close-on-exec;
// [0] reads, [1] writes. False when none can be made.
bool makeTransferPipe(int ends[2]);

// Hands `file` (which stays the caller's) to whoever gets the other end of
// the transfer pipe `end`, before that end is sent on: the data of the
// transfer then goes into the file straight away. False when it cannot.
bool handOverFile(int end, int file);
// The file handed over through the transfer pipe `end`, now the caller's:
// a regular file open for writing; -1 when none was handed over.
int takeHandedFile(int end);

// Writes all of `data` to a stream socket, waiting at most `timeoutMs` for
// the reader each time it is full. No SIGPIPE: a closed reader is a failure.
bool writeAll(int fd, const void* data, size_t size, int timeoutMs);
// Reads exactly `size` bytes, waiting at most `timeoutMs` for each piece;
// false at the end of the stream or on a time-out.
bool readExactly(int fd, void* data, size_t size, int timeoutMs);
// Reads what is there, up to `size` bytes, waiting at most `timeoutMs`;
// 0 at the end of the stream, -1 on a time-out or error.
long readSome(int fd, void* data, size_t size, int timeoutMs);

}  // namespace zel::clipboard
