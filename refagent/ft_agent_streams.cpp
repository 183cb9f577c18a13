// The agent's side of uploads and downloads: the data streams of the
// file-transfer server.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "refagent/ft_agent_packer.h"
#include "refagent/ft_agent_server.h"

namespace zel::refagent::ft {

namespace {

constexpr size_t kBlockSize = 32685;
constexpr size_t kPayloadRoom = kBlockSize - 24;
constexpr int32_t kStreamCrc = -27;
constexpr int32_t kStreamSequence = -28;
constexpr int32_t kStreamUnexpected = -24;

using Clock = std::chrono::steady_clock;

}  // namespace

void FtAgentServer::answerGet(const Header& h, View m) {
  uint32_t consoleTag = 0;
  const std::optional<std::string> path = pathAt21(m, consoleTag);
  update([&](FtServerCounters& c) { c.lastRequestFlags = static_cast<uint32_t>(h.status); });
  Bytes r = message(kGet | kReply, 51, 0, 0, consoleTag);
  auto fail = [&](int32_t error) {
    store32(r, 7, static_cast<uint32_t>(error));
    sendMessage(r);
  };
  if (!path) return fail(kInvalidParameter);
  const AgentTree::Place place = tree_.locate(*path);
  if (place.error != 0) return fail(place.error);
  if (place.drives) return fail(kAccessDenied);
  int32_t error = 0;
  Fd file = tree_.open(place.relative, O_RDONLY, error);
  if (!file) return fail(error);
  struct stat st {};
  if (fstat(file.get(), &st) != 0) return fail(win32Of(errno));
  if (!S_ISREG(st.st_mode)) return fail(kAccessDenied);
  std::shared_ptr<Stream> stream = newStream();
  const std::string leaf = place.relative.substr(place.relative.rfind('/') + 1);
  store32(r, 3, stream->tag);
  store32(r, 15, tree_.attributesOf(leaf, st));
  store64(r, 19, static_cast<uint64_t>(st.st_size + faults().announcedSizeDelta));
  store64(r, 27, tree_.wireTime(st.st_ctim));
  store64(r, 35, tree_.wireTime(st.st_atim));
  store64(r, 43, tree_.wireTime(st.st_mtim));
  sendMessage(r);
  // A Windows or Mac machine sends no data phase for an empty file.
  const bool withStream = options_.personality == Personality::UnixTime || st.st_size != 0;
  auto held = std::make_shared<Fd>(std::move(file));
  startThread(
      [this, stream, h, consoleTag, flags = static_cast<uint32_t>(h.status), held, withStream] {
        runDownload(stream, h, consoleTag, flags, std::move(*held), withStream);
      });
}

void FtAgentServer::runDownload(std::shared_ptr<Stream> stream, Header h, uint32_t consoleTag,
                                uint32_t flags, Fd file, bool withStream) {
  const FtFaults f = faults();
  uint16_t sequence = 1;
  bool lastWasMore = false;
  bool stopped = false;
  Clock::time_point lastSent = Clock::now();

  // The console's messages between blocks: a cancel or a failure ends the
  // stream.
  auto consoleStopped = [&] {
    Bytes m;
    while (stream->queue.tryPop(m)) {
      const auto mh = readHeader(m);
      if (!mh) continue;
      if ((mh->op == kData && mh->status == kCancelled) || (mh->op == kStatus && mh->status != 0)) {
        return true;
      }
    }
    return false;
  };
  auto pause = [&](std::chrono::milliseconds length, bool keepAlive) {
    const Clock::time_point until = Clock::now() + length;
    while (Clock::now() < until) {
      {
        std::unique_lock<std::mutex> hold(mutex_);
        if (changed_.wait_for(hold, std::chrono::milliseconds(50), [this] { return stopping_; })) {
          return false;
        }
      }
      if (keepAlive && Clock::now() - lastSent > std::chrono::milliseconds(200)) {
        sendMessage(message(kKeepAlive, 15, 0, 0, consoleTag));
        lastSent = Clock::now();
      }
    }
    return true;
  };
  // The block is built in place: a plain payload is read straight into it.
  Bytes block(kBlockSize);
  auto sendBlock = [&](size_t payloadSize) {
    if (stopped) return false;
    if (consoleStopped()) {
      stopped = true;
      return false;
    }
    if (f.blockDelay.count() > 0 && !pause(f.blockDelay, false)) return stopped = true, false;
    if (f.stallBeforeBlock == sequence && !pause(f.stall, f.keepAliveDuringStall)) {
      return stopped = true, false;
    }
    const size_t length = payloadSize + 24;
    const int32_t status = payloadSize < kBlockSize - 26 ? kLast : kMore;
    uint16_t number = sequence++;
    if (f.skipSequenceAtBlock == number) ++number;
    uint16_t crc = f.withCrc ? crc16(View(block.data() + kDataHeader, payloadSize)) : 0;
    if (f.badCrcAtBlock == number) crc = static_cast<uint16_t>(crc ^ 0x5A5A);
    block[0] = kData;
    store16(block, 1, static_cast<uint16_t>(length));
    store32(block, 3, 0);
    store32(block, 7, static_cast<uint32_t>(status));
    store32(block, 11, consoleTag);
    store32(block, 15, flags);
    store16(block, 19, number);
    store16(block, 21, crc);
    block[length - 1] = 0;
    lastWasMore = status == kMore;
    lastSent = Clock::now();
    update([](FtServerCounters& c) { ++c.blocksSent; });
    if (!sendMessage(View(block.data(), length))) stopped = true;
    return !stopped;
  };
  auto sendPayload = [&](View payload) {
    std::copy(payload.begin(), payload.end(), block.begin() + kDataHeader);
    return sendBlock(payload.size());
  };

  if (withStream) {
    std::unique_ptr<AgentPacker> packer;
    if (flags & kCompress) {
      packer = std::make_unique<AgentPacker>((flags & kText) != 0, kPayloadRoom, sendPayload);
    }
    std::vector<uint8_t> piece(packer ? kPayloadRoom : 0);
    size_t sentAny = 0;
    while (!stopped) {
      // A whole payload, unless the file ends first.
      uint8_t* into = packer ? piece.data() : block.data() + kDataHeader;
      size_t got = 0;
      int error = 0;
      while (got < kPayloadRoom) {
        const ssize_t n = ::read(file.get(), into + got, kPayloadRoom - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (error != 0) {
        sendMessage(message(kStatus, 15, h.session, win32Of(error), consoleTag));
        stopped = true;
        break;
      }
      if (got == 0) break;
      if (packer ? !packer->write(View(into, got)) : !sendBlock(got)) break;
      ++sentAny;
      if (got < kPayloadRoom) break;
    }
    if (!stopped) {
      if (packer) {
        packer->finish();
      } else if (sentAny == 0 || lastWasMore) {
        sendBlock(0);
      }
      if (!stopped && lastWasMore) sendBlock(0);
    }
  }
  if (!stopped) {
    // The console confirms a complete download with a status message.
    Bytes m;
    const Clock::time_point until = Clock::now() + options_.streamTimeout;
    while (Clock::now() < until) {
      if (stream->queue.pop(m, options_.streamTimeout) != AgentQueue::Pop::Item) break;
      const auto mh = readHeader(m);
      if (mh && mh->op == kData && mh->status == kCancelled) break;
      if (mh && mh->op == kStatus) {
        if (mh->status == 0) update([](FtServerCounters& c) { ++c.downloadsDone; });
        break;
      }
    }
  }
  endStream(stream->tag);
}

void FtAgentServer::answerSend(const Header& h, View m) {
  const std::optional<FileDescription> d = readFileDescription(m);
  const uint32_t consoleTag = d ? d->consoleTag : 0;
  update([&](FtServerCounters& c) { c.lastRequestFlags = static_cast<uint32_t>(h.status); });
  auto fail = [&](int32_t error) {
    sendMessage(message(kSend | kReply, 15, 0, error, consoleTag));
  };
  if (!d) return fail(kInvalidParameter);
  const AgentTree::Place place = tree_.locate(d->path);
  if (place.error != 0) return fail(place.error);
  if (place.drives || place.relative.empty()) return fail(kAccessDenied);
  AgentTree::Parent parent = tree_.parentOf(place.relative);
  if (!parent.fd) return fail(parent.error);
  struct stat st {};
  if (fstatat(parent.fd.get(), parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(st.st_mode)) {
    return fail(kAccessDenied);  // a folder or a link is never replaced by an upload
  }
  Fd file(::openat(parent.fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!file) return fail(win32Of(errno));
  std::shared_ptr<Stream> stream = newStream();
  sendMessage(message(kSend | kReply, 15, stream->tag, 0, consoleTag));
  auto folder = std::make_shared<Fd>(std::move(parent.fd));
  auto target = std::make_shared<Fd>(std::move(file));
  startThread([this, stream, h, description = *d, folder, leaf = parent.leaf, target] {
    runUpload(stream, h, description, std::move(*folder), leaf, std::move(*target));
  });
}

void FtAgentServer::runUpload(std::shared_ptr<Stream> stream, Header h, FileDescription description,
                              Fd folder, std::string leaf, Fd file) {
  const FtFaults f = faults();
  auto finalStatus = [&](int32_t status) {
    sendMessage(message(kStatus, 15, h.session, status, description.consoleTag));
    update([status](FtServerCounters& c) {
      if (status == 0) {
        ++c.uploadsDone;
      } else {
        ++c.uploadsFailed;
      }
    });
  };
  int32_t writeError = 0;
  auto write = [&](View bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeError = win32Of(n < 0 ? errno : ENOSPC);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  };
  std::unique_ptr<AgentUnpacker> unpacker;
  uint16_t expected = 1;
  bool complete = description.size == 0;
  while (!complete) {
    Bytes m;
    if (stream->queue.pop(m, options_.streamTimeout) != AgentQueue::Pop::Item) {
      update([](FtServerCounters& c) { ++c.uploadsFailed; });
      endStream(stream->tag);
      return;  // abandoned: the console went quiet, or the server stops
    }
    const auto mh = readHeader(m);
    if (!mh || mh->op == kKeepAlive) continue;
    if (mh->op != kData || (mh->status != kLast && mh->status != kMore)) {
      if (mh->op == kData && mh->status == kCancelled) {
        update([](FtServerCounters& c) { ++c.uploadsFailed; });
      } else {
        finalStatus(kStreamUnexpected);
      }
      endStream(stream->tag);
      return;
    }
    if (m.size() < 24) {
      finalStatus(kStreamUnexpected);
      endStream(stream->tag);
      return;
    }
    const uint32_t flags = load32(m, 15);
    const uint16_t sequence = load16(m, 19);
    const uint16_t crc = load16(m, 21);
    const View payload(m.data() + kDataHeader, m.size() - 24);
    update([flags](FtServerCounters& c) {
      ++c.blocksReceived;
      c.lastBlockFlags = flags;
    });
    int32_t failure = 0;
    if (crc != 0 && crc != crc16(payload)) failure = kStreamCrc;
    if (failure == 0 && sequence != expected) failure = kStreamSequence;
    ++expected;
    if (failure == 0 && sequence == 1 && (flags & kCompress)) {
      unpacker = std::make_unique<AgentUnpacker>((flags & kText) != 0, write);
    }
    if (failure == 0 && !(unpacker ? unpacker->write(payload) : write(payload))) {
      failure = writeError != 0 ? writeError : kStreamUnexpected;
    }
    if (failure == 0 && f.uploadFailAtBlock == sequence) failure = f.uploadFailStatus;
    complete = mh->status == kLast;
    if (failure == 0 && complete && unpacker && !unpacker->finish()) {
      failure = writeError != 0 ? writeError : kStreamUnexpected;
    }
    if (failure != 0) {
      finalStatus(failure);
      endStream(stream->tag);
      return;
    }
  }
  // Whole: the file takes its times and attributes and its place.
  const struct timespec times[2] = {tree_.timeOfWire(description.lastAccessTime),
                                    tree_.timeOfWire(description.lastWriteTime)};
  futimens(file.get(), times);
  if (description.attributes & 0x1) {
    struct stat st {};
    if (fstat(file.get(), &st) == 0) fchmod(file.get(), st.st_mode & 07555);
  }
  fdatasync(file.get());  // durable before the console hears it arrived
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  static thread_local std::mt19937 random{std::random_device{}()};
  int32_t placed = kAccessDenied;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temporary = ".zelagent-" + std::to_string(random()) + ".part";
    if (linkat(AT_FDCWD, self.c_str(), folder.get(), temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      placed = win32Of(errno);
      break;
    }
    placed = renameat(folder.get(), temporary.c_str(), folder.get(), leaf.c_str()) == 0
                 ? 0
                 : win32Of(errno);
    if (placed != 0) unlinkat(folder.get(), temporary.c_str(), 0);
    break;
  }
  finalStatus(placed);
  endStream(stream->tag);
}

}  // namespace zel::refagent::ft
