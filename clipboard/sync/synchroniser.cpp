/*
 * Bridges the agent's clipboard session and the local clipboard host. handle() runs on the session
 * thread: it stores announcements in the shared area, passes data to the transfer table, and
 * queues render and file requests, waking the synchroniser thread through an eventfd. run() owns
 * the bus socket. It turns the host's messages into announcements to the agent or into forwarded
 * requests that carry a transfer pipe. It serves queued requests from the host's local data or
 * from offered files, and ticks to expire transfers and keep a host running. mutex_ guards quit_,
 * the counters and the request queue.
 */
#include "clipboard/sync/synchroniser.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "clipboard/sync/clip_log.h"
#include "clipboard/sync/clip_settings.h"
#include "clipboard/sync/local_bus.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"
#include "platform/process/detached_start.h"
#include "shared/byte_order.h"

namespace zel::clipboard {
namespace {

constexpr const char* kHostProgram = "zelboard-host";
constexpr int kLocalReadTimeoutMs = 10000;

bool offeredFormat(uint32_t format) {
  return format == kFormatText || format == kFormatDib || format == kFormatFileList;
}

// A display the host can watch: the counterpart of the desktop shell running.
bool displayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    if (v != nullptr && v[0] != '\0') return true;
  }
  return false;
}

// Only its address is used, as the first argument of startBeside.
void anchor() {}

}  // namespace

Synchroniser::Synchroniser(ClipboardSendCallback* callback, void* context)
    : callback_(callback), context_(context), sizeLimit_(transferLimit()), transfers_(sizeLimit_) {}

std::unique_ptr<Synchroniser> Synchroniser::start(ClipboardSendCallback* callback, void* context) {
  if (callback == nullptr) return nullptr;
  std::unique_ptr<Synchroniser> s(new Synchroniser(callback, context));
  s->area_ = SharedArea::open();
  s->wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!s->area_ || s->wakeFd_ < 0) return nullptr;
  std::promise<uint32_t> started;
  auto id = started.get_future();
  // start() blocks on the future until the thread has tried to bind its bus endpoint; an id of 0
  // means binding failed and leaves the synchroniser unregistered.
  s->thread_ = std::thread([&s, &started] { s->run(started); });
  s->id_ = id.get();
  bool registered = false;
  if (s->id_ != 0) {
    // A time-out on the area lock also counts as not registered.
    if (auto lock = s->area_->lock()) registered = s->area_->registerSynchroniser(s->id_);
  }
  if (!registered) {
    clipLog("no free slot for another synchroniser; the clipboards are not kept in step");
    return nullptr;  // the destructor ends the thread
  }
  // The first tick at once: start the host, or ask it for the clipboard.
  s->tickDue_ = true;
  s->wake();
  return s;
}

Synchroniser::~Synchroniser() {
  {
    std::lock_guard guard(mutex_);
    // quit_ is set under the mutex and then the thread is woken, so it leaves poll at once and
    // stops draining requests; unregistering follows the join, and the die event is set when no
    // synchroniser is left.
    quit_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  if (area_ && id_ != 0) {
    if (auto lock = area_->lock()) {
      if (area_->unregisterSynchroniser(id_) <= 0) kernel::set_event(area_->dieEvent());
    }
  }
  transfers_.clear();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

SynchroniserCounters Synchroniser::counters() const {
  std::lock_guard guard(mutex_);
  return counters_;
}

void Synchroniser::count(uint32_t SynchroniserCounters::*field) {
  std::lock_guard guard(mutex_);
  ++(counters_.*field);
}

void Synchroniser::wake() {
  const uint64_t one = 1;
  // The eventfd adds each write to its counter; several wakes before one read merge into a single
  // wake-up.
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// ---- the agent's messages (session thread) ----

void Synchroniser::handle(std::span<const uint8_t> message) {
  const auto m = decodeClipMessage(message);
  if (!m) {
    clipLog("dropped a malformed clipboard message of %zu bytes", message.size());
    count(&SynchroniserCounters::malformed);
    return;
  }
  switch (m->subtype) {
    case Subtype::kFormats:
      if (m->formats.size() > kAreaFormats) {
        clipLog("the agent announced %zu formats; the first %zu are kept", m->formats.size(),
                kAreaFormats);
      }
      // If the lock is not had in time, this announcement is dropped; storeAnnouncement keeps only
      // the first kAreaFormats formats.
      if (auto lock = area_->lock()) area_->storeAnnouncement(m->formats, id_);
      break;
    case Subtype::kDataHeader:
    case Subtype::kDataChunk: {
      // A header passes its first kDataHeaderSize bytes to the table; a chunk passes an empty
      // header.
      const auto header = message.first(m->subtype == Subtype::kDataHeader ? kDataHeaderSize : 0);
      if (transfers_.take(*m, header, Clock::now()) == TransferTable::Outcome::kUnknownTag) {
        count(&SynchroniserCounters::droppedData);
      }
      break;
    }
    case Subtype::kRenderRequest:
    case Subtype::kFileRequest: {
      std::lock_guard guard(mutex_);
      // Past kMaxQueuedRequests the request is dropped and the agent gets no answer to it.
      if (requests_.size() >= kMaxQueuedRequests) {
        clipLog("too many requests of the agent wait; one is dropped");
        break;
      }
      // Only the decoded length is kept; it is decoded again on the synchroniser thread.
      requests_.emplace_back(message.begin(), message.begin() + m->length);
      wake();
      break;
    }
  }
}

// ---- the synchroniser thread ----

void Synchroniser::run(std::promise<uint32_t>& started) {
  const uint32_t id = kernel::current_thread_id();
  BusEndpoint bus(synchroniserEndpoint(id));
  started.set_value(bus.valid() ? id : 0);
  if (!bus.valid()) return;
  auto nextTick = Clock::now() + kTick;
  while (true) {
    {
      std::lock_guard guard(mutex_);
      if (quit_) break;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(nextTick - Clock::now(), Clock::duration::zero()));
    pollfd fds[2] = {{bus.fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    ::poll(fds, 2, int(wait.count()));
    if ((fds[1].revents & POLLIN) != 0) {
      uint64_t n = 0;
      // Reading resets the counter, so the next poll does not return at once.
      [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &n, sizeof n);
    }
    if ((fds[0].revents & POLLIN) != 0) {
      int fd = -1;
      // Drains every waiting message; a descriptor goes to forward(), which then owns it, and any
      // other descriptor is closed here.
      while (auto message = bus.receive(fd)) {
        switch (message->kind) {
          case BusKind::kChanged:
            announce(message->formats);
            break;
          case BusKind::kRender:
          case BusKind::kFile:
            if (fd >= 0) {
              forward(message->format, message->path, message->kind == BusKind::kFile, fd);
              fd = -1;
            }
            break;
          default:
            break;
        }
        if (fd >= 0) ::close(fd);
      }
    }
    // Requests are taken one at a time under the mutex and served outside it, so handle() can
    // queue more while one is served.
    while (true) {
      std::vector<uint8_t> request;
      {
        std::lock_guard guard(mutex_);
        if (quit_ || requests_.empty()) break;
        request = std::move(requests_.front());
        requests_.pop_front();
      }
      const auto m = decodeClipMessage(request);
      if (m && m->subtype == Subtype::kRenderRequest) serveRender(*m);
      if (m && m->subtype == Subtype::kFileRequest) serveFile(*m);
    }
    // exchange() clears the flag, so the start-up tick runs once.
    if (tickDue_.exchange(false) || Clock::now() >= nextTick) {
      tick();
      nextTick = Clock::now() + kTick;
    }
  }
  offered_.clear();
}

void Synchroniser::tick() {
  transfers_.expire(Clock::now(), kTransferIdle);
  ensureHost();
}

void Synchroniser::ensureHost() {
  bool alive = false;
  {
    // The lock covers only the liveness check; if it is not had within the short wait, this tick
    // does nothing more.
    auto lock = area_->lock(kAreaShortWaitMs);
    if (!lock) return;
    alive = area_->hostAlive();
  }
  if (alive) {
    // Until the first announcement arrives, each tick sends a live host an empty kChanged, asking
    // it for the clipboard.
    if (firstNotification_) sendBus(hostEndpoint(), BusMessage{BusKind::kChanged, 0, {}, {}});
    return;
  }
  // With no display variable set, no host is started; later ticks check again.
  if (!displayPresent()) return;
  const auto started = process::startBeside(reinterpret_cast<const void*>(&anchor), kHostProgram);
  if (started) {
    count(&SynchroniserCounters::hostStarts);
  } else {
    clipLog("the clipboard host could not be started: %s", started.reason.c_str());
  }
}

void Synchroniser::announce(const std::vector<uint16_t>& formats) {
  // Files stay readable while the clipboard still offers files (the host
  // may report one copy more than once); the next list replaces them.
  if (std::find(formats.begin(), formats.end(), kFormatFileList) == formats.end()) {
    offered_.clear();
  }
  const bool first = firstNotification_;
  firstNotification_ = false;
  // On the first announcement only, a 0 from the callback skips it; firstNotification_ is already
  // cleared, so later ones go through.
  if (first && callback_(kCallbackAnnounceStart, nullptr, 0, context_) == 0) return;
  std::vector<uint16_t> offered;
  // Keeps text, DIB and file-list formats once each, in first-seen order: [file list, text, other,
  // text] gives [file list, text].
  for (uint16_t f : formats) {
    if (offeredFormat(f) && std::find(offered.begin(), offered.end(), f) == offered.end()) {
      offered.push_back(f);
    }
  }
  if (offered.empty()) return;
  if (send(encodeFormats(offered))) count(&SynchroniserCounters::announced);
}

void Synchroniser::forward(uint32_t format, const std::string& path, bool file, int fd) {
  // An empty or over-long path closes the pipe end and asks the agent nothing.
  if (file && (path.empty() || path.size() > kMaxRequestPath)) {
    clipLog("a file path of %zu characters is not asked for", path.size());
    ::close(fd);
    return;
  }
  // The host hands over the file it stages the contents into.
  const uint64_t tag = transfers_.add(fd, Clock::now(), file ? takeHandedFile(fd) : -1);
  // A tag of 0 means the table took no transfer, and no request goes to the agent.
  if (tag == 0) {
    clipLog("too many transfers wait; a paste is refused");
    return;
  }
  send(file ? encodeFileRequest(tag, path) : encodeRenderRequest(format, tag));
}

bool Synchroniser::send(std::vector<uint8_t> message) {
  return callback_(kCallbackSend, message.data(), int32_t(message.size()), context_) != 0;
}

bool Synchroniser::sendChunks(uint64_t tag, std::span<const uint8_t> data) {
  // A do-while, so even empty data sends one chunk; 2×kChunkLimit+1 bytes go as three chunks.
  do {
    const auto piece = data.first(std::min(data.size(), kChunkLimit));
    if (!send(encodeChunk(tag, piece))) return false;
    data = data.subspan(piece.size());
  } while (!data.empty());
  return true;
}

void Synchroniser::serveRender(const ClipMessage& request) {
  // Only the low 16 bits are taken as the format.
  const uint32_t format = request.format & 0xFFFF;
  count(&SynchroniserCounters::servedRenders);
  int ends[2] = {-1, -1};
  uint8_t sizeBytes[4] = {};
  // The write end goes to the host with kLocalData and is closed here; the host then writes a
  // 4-byte size followed by the data.
  bool ok = offeredFormat(format) && makeTransferPipe(ends);
  if (ok) {
    ok = sendBus(hostEndpoint(), BusMessage{BusKind::kLocalData, format, {}, {}}, ends[1]);
    ::close(ends[1]);
    ok = ok && readExactly(ends[0], sizeBytes, sizeof sizeBytes, kLocalReadTimeoutMs);
  }
  const uint32_t size = ok ? shared::loadU32(sizeBytes) : 0;
  // A failure, a size of 0 or one above sizeLimit_ is answered with a header of size 0.
  if (!ok || size == 0 || size > sizeLimit_) {
    if (ends[0] >= 0) ::close(ends[0]);
    send(encodeDataHeader(format, 0, request.tag));
    return;
  }
  if (format == kFormatFileList) {
    // The list decides which files the agent may then read: it is checked
    // and kept before the agent has it whole.
    std::vector<uint8_t> list(size);
    ok = readExactly(ends[0], list.data(), list.size(), kLocalReadTimeoutMs);
    ::close(ends[0]);
    const auto records = ok ? decodeFileList(list) : std::nullopt;
    // A list that cannot be read or decoded, or is empty, is answered with size 0 and leaves the
    // offered files unchanged.
    if (!records || records->empty()) {
      send(encodeDataHeader(format, 0, request.tag));
      return;
    }
    offered_.offer(*records);
    if (send(encodeDataHeader(format, size, request.tag))) sendChunks(request.tag, list);
    return;
  }
  if (!send(encodeDataHeader(format, size, request.tag))) {
    ::close(ends[0]);
    return;
  }
  std::vector<uint8_t> piece(kChunkLimit);
  // Each piece is read whole from the pipe before it is sent: 2.5×kChunkLimit bytes go as two full
  // chunks and a half one.
  for (uint32_t left = size; left > 0;) {
    const size_t n = std::min<size_t>(left, kChunkLimit);
    if (!readExactly(ends[0], piece.data(), n, kLocalReadTimeoutMs)) {
      send(encodeChunk(request.tag, {}));  // ends the transfer short
      break;
    }
    if (!send(encodeChunk(request.tag, std::span(piece).first(n)))) break;
    left -= uint32_t(n);
  }
  ::close(ends[0]);
}

void Synchroniser::serveFile(const ClipMessage& request) {
  const int fd = offered_.open(request.path);
  struct stat st {};
  // A size above 0xFFFFFFFF does not fit the 32-bit header and is answered as unreadable; only a
  // path refused by offered_ counts as refused.
  if (fd < 0 || ::fstat(fd, &st) != 0 || uint64_t(st.st_size) > 0xFFFFFFFFu) {
    if (fd < 0) {
      clipLog("refused the agent's request for a file that was not offered: %s",
              request.path.c_str());
      count(&SynchroniserCounters::refusedFiles);
    } else {
      ::close(fd);
    }
    send(encodeDataHeader(kFormatUnreadableFile, 0, request.tag));
    return;
  }
  const auto size = uint32_t(st.st_size);
  // A zero-size file is answered with the header alone.
  if (!send(encodeDataHeader(kFormatFileContents, size, request.tag)) || size == 0) {
    ::close(fd);
    return;
  }
  std::vector<uint8_t> piece(kChunkLimit);
  uint64_t offset = 0;
  while (offset < size) {
    const size_t n = std::min<size_t>(size - offset, kChunkLimit);
    size_t got = 0;
    while (got < n) {
      // pread at explicit offsets loops over short reads; a return of 0 or below (end of file or
      // error) stops the loop, and the shortfall ends the transfer.
      const ssize_t r = ::pread(fd, piece.data() + got, n - got, off_t(offset + got));
      if (r <= 0) break;
      got += size_t(r);
    }
    if (got < n) {
      send(encodeChunk(request.tag, {}));  // the file shrank: the transfer ends short
      break;
    }
    if (!send(encodeChunk(request.tag, std::span(piece).first(got)))) break;
    offset += got;
  }
  ::close(fd);
}

}  // namespace zel::clipboard
