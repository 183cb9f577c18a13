#include "refagent/ft_agent_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "refagent/ft_agent_files.h"
#include "refagent/ft_agent_icons.h"
#include "refagent/ft_agent_packer.h"

namespace zel::refagent::ft {

struct FtAgentServer::Run {
  pid_t pid = -1;
  bool ended = false;
  uint32_t exitCode = 0;
};

struct FtAgentServer::Watch {
  int wd = -1;
  uint32_t session = 0;
};

namespace {

constexpr size_t kBlockSize = 32685;  // a console's block: buffer size 32768 - 83
constexpr size_t kPayloadRoom = kBlockSize - 24;
constexpr uint32_t kAgentTagBase = 0x40000000;

Bytes statusReply(const Header& h, int32_t status) {
  return message(h.op | kReply, 12, h.session, status, 0);
}

}  // namespace

FtAgentServer::FtAgentServer(FtServerOptions options, Send send)
    : options_(std::move(options)),
      send_(std::move(send)),
      tree_(options_.root, options_.personality),
      requests_(std::make_unique<AgentQueue>(64)),
      faults_(options_.faults) {
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  requestThread_ = std::thread([this] { requestLoop(); });
  watchThread_ = std::thread([this] { watchLoop(); });
}

FtAgentServer::~FtAgentServer() {
  stop();
}

void FtAgentServer::stop() {
  std::vector<std::thread> threads;
  std::map<uint32_t, std::shared_ptr<Stream>> streams;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopping_) return;
    stopping_ = true;
    streams = streams_;
  }
  requests_->close();
  for (auto& [tag, stream] : streams)
    stream->queue.close();
  const uint64_t one = 1;
  if (::write(stopFd_, &one, sizeof one) < 0) {
    // The watch thread also ends when its next wait times out.
  }
  changed_.notify_all();
  if (requestThread_.joinable()) requestThread_.join();
  if (watchThread_.joinable()) watchThread_.join();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& t : threads)
    t.join();
  for (auto& [id, run] : runs_) {
    if (!run->ended) {
      kill(run->pid, SIGKILL);
      waitpid(run->pid, nullptr, 0);
    }
  }
  if (inotify_ >= 0) ::close(inotify_);
  if (stopFd_ >= 0) ::close(stopFd_);
  inotify_ = stopFd_ = -1;
}

void FtAgentServer::setFaults(const FtFaults& faults) {
  std::lock_guard<std::mutex> hold(mutex_);
  faults_ = faults;
}

void FtAgentServer::releaseHeldAnswer() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ++releases_;
  }
  changed_.notify_all();
}

FtFaults FtAgentServer::faults() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return faults_;
}

FtServerCounters FtAgentServer::counters() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return counters_;
}

bool FtAgentServer::waitFor(const std::function<bool(const FtServerCounters&)>& condition,
                            std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, timeout, [&] { return condition(counters_); });
}

void FtAgentServer::update(const std::function<void(FtServerCounters&)>& change) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    change(counters_);
  }
  changed_.notify_all();
}

bool FtAgentServer::sendMessage(View m) {
  std::lock_guard<std::mutex> hold(sendLock_);
  return send_(m);
}

void FtAgentServer::startThread(std::function<void()> body) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (stopping_) return;
  threads_.emplace_back(std::move(body));
}

std::shared_ptr<FtAgentServer::Stream> FtAgentServer::newStream() {
  auto stream = std::make_shared<Stream>();
  std::lock_guard<std::mutex> hold(mutex_);
  stream->tag = kAgentTagBase + nextTag_++;
  streams_[stream->tag] = stream;
  return stream;
}

void FtAgentServer::endStream(uint32_t tag) {
  std::shared_ptr<Stream> gone;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = streams_.find(tag);
    if (it == streams_.end()) return;
    gone = std::move(it->second);
    streams_.erase(it);
  }
  gone->queue.close();
}

void FtAgentServer::deliver(View m) {
  const std::optional<Header> h = readHeader(m);
  if (!h) {
    update([](FtServerCounters& c) { ++c.badMessages; });
    return;
  }
  if (h->op == kData || h->op == kStatus || h->op == kKeepAlive) {
    std::shared_ptr<Stream> stream;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      auto it = streams_.find(h->ref);
      if (it != streams_.end()) stream = it->second;
    }
    if (h->op == kKeepAlive) update([](FtServerCounters& c) { ++c.keepAlives; });
    if (h->op == kData && h->status == kCancelled) {
      update([&stream](FtServerCounters& c) {
        ++c.cancelBlocks;
        if (stream) ++c.streamsCancelled;
      });
    }
    if (h->op == kStatus) {
      update([&](FtServerCounters& c) {
        ++c.consoleStatuses;
        c.lastConsoleStatus = h->status;
      });
    }
    if (stream) stream->queue.push(m);
    return;
  }
  requests_->push(m);
}

void FtAgentServer::requestLoop() {
  Bytes request;
  while (requests_->pop(request, std::chrono::hours(24)) != AgentQueue::Pop::Closed) {
    if (!request.empty()) handle(request);
    request.clear();
  }
}

void FtAgentServer::handle(const Bytes& request) {
  const std::optional<Header> found = readHeader(request);
  if (!found) return;
  const Header& h = *found;
  update([&](FtServerCounters& c) { ++c.requests[h.op]; });
  const FtFaults f = faults();
  if (f.silentFor.count(h.op) != 0) return;
  if (f.holdAnswerTo.count(h.op) != 0) {
    std::unique_lock<std::mutex> hold(mutex_);
    ++counters_.heldAnswers;
    changed_.notify_all();
    changed_.wait(hold, [this] { return stopping_ || releases_ > 0; });
    if (stopping_) return;
    --releases_;
  }
  if (h.op != kOpen && h.op != kClose && h.op < kOpCount) {
    if (auto e = f.errorFor.find(h.op); e != f.errorFor.end()) {
      switch (h.op) {
        case kEnum:
        case kFind: {
          uint32_t tag = 0;
          if (h.op == kEnum) pathAt21(request, tag);
          sendListing(h.op | kReply, h, tag, e->second, {});
          return;
        }
        case kGet: {
          uint32_t tag = 0;
          pathAt21(request, tag);
          Bytes r = message(kGet | kReply, 51, 0, e->second, tag);
          sendMessage(r);
          return;
        }
        case kSend: {
          const auto d = readFileDescription(request);
          sendMessage(message(kSend | kReply, 15, 0, e->second, d ? d->consoleTag : 0));
          return;
        }
        default:
          sendMessage(statusReply(h, e->second));
          return;
      }
    }
  }
  switch (h.op) {
    case kOpen:
      answerOpen(h);
      return;
    case kClose:
      sendMessage(statusReply(h, 0));
      return;
    case kEnum:
      answerListing(h, request);
      return;
    case kFind:
      answerFind(h, request);
      return;
    case kGet:
      answerGet(h, request);
      return;
    case kSend:
      answerSend(h, request);
      return;
    case kExec:
      answerExec(h, request);
      return;
    case kExecStatus:
      answerExecStatus(h);
      return;
    case kNotify:
      answerNotify(h, request);
      return;
    case kNotifyCancel:
      answerNotifyCancel(h);
      return;
    case kIcon:
      answerIcon(h, request);
      return;
    default:
      answerSimple(h, request);
      return;
  }
}

void FtAgentServer::answerOpen(const Header& h) {
  if (faults().noAgentModule) {
    sendMessage(message(kOpen | kReply, 7, h.session, 0, 0));
    return;
  }
  Bytes r = message(kOpen | kReply, 11 + 173, h.session, 0, 0);
  const size_t caps = 11;
  store32(r, caps + 4, options_.capabilities);
  switch (options_.personality) {
    case Personality::Windows:
      store32(r, caps + 8, 5);
      store32(r, caps + 12, 1);
      store32(r, caps + 16, 2600);
      store32(r, caps + 20, 2);  // the NT family
      r[caps + 24] = 1;          // workstation
      break;
    case Personality::UnixTime:
      store32(r, caps + 8, 6);
      store32(r, caps + 20, 0);
      r[caps + 24] = 2;  // Linux
      break;
    case Personality::Mac:
      store32(r, caps + 8, 10);
      store32(r, caps + 20, 0);
      r[caps + 24] = 18;  // Mac OS X
      break;
  }
  std::memcpy(r.data() + caps + 25, options_.computerName.data(),
              std::min<size_t>(options_.computerName.size(), 15));
  static const char kDescription[] = "Reference agent file-transfer server";
  std::memcpy(r.data() + caps + 41, kDescription, sizeof kDescription - 1);
  sendMessage(r);
}

void FtAgentServer::sendListing(uint8_t op, const Header& h, uint32_t tag, int32_t error,
                                const std::vector<Bytes>& entries) {
  const size_t limit = std::max<size_t>(faults().listingMessageLimit, 20 + 61 + 260);
  if (error != 0) {
    sendMessage(message(op, 20, h.session, error, tag));
    return;
  }
  size_t at = 0;
  do {
    Bytes body;
    while (at < entries.size() && 20 + body.size() + entries[at].size() <= limit) {
      body.insert(body.end(), entries[at].begin(), entries[at].end());
      ++at;
    }
    if (body.empty() && at < entries.size()) {  // an entry too big for any message
      ++at;
      continue;
    }
    const int32_t status = at < entries.size() ? kMore : kLast;
    Bytes m = message(op, 20 + body.size(), h.session, status, tag);
    std::copy(body.begin(), body.end(), m.begin() + 19);
    if (!sendMessage(m)) return;
  } while (at < entries.size());
}

void FtAgentServer::answerListing(const Header& h, View m) {
  uint32_t tag = 0;
  const std::optional<std::string> path = pathAt21(m, tag);
  if (!path) {
    sendListing(kEnum | kReply, h, tag, kInvalidParameter, {});
    return;
  }
  std::vector<Bytes> entries;
  const int32_t error = listEntries(tree_, tree_.locate(*path), h.status, entries);
  if (error == 0 && faults().hostileNames && !tree_.locate(*path).drives) {
    struct stat st {};
    st.st_mode = S_IFREG | 0644;
    for (const char* name : {"..", ".", "", "../escaped.txt", "sub/inner.txt", "..\\up.txt"})
      entries.push_back(tree_.fileEntryOf(name, st));
  }
  sendListing(kEnum | kReply, h, tag, error, entries);
}

void FtAgentServer::answerFind(const Header& h, View m) {
  if (m.size() < 60) {
    sendListing(kFind | kReply, h, 0, kInvalidParameter, {});
    return;
  }
  // The search record: a pattern, NUL-terminated within its 41 bytes.
  View record = m.subspan(19, 41);
  auto nul = std::find(record.begin(), record.end(), 0);
  if (nul == record.end() || nul == record.begin()) {
    sendListing(kFind | kReply, h, 0, kInvalidParameter, {});
    return;
  }
  std::vector<Bytes> entries;
  const int32_t error = findEntries(tree_, std::string(record.begin(), nul), entries);
  if (error == 0 && faults().hostileNames) {
    // Results that would climb out of the searched folder, start at the top
    // of a file system, or hide an empty or "." part.
    struct stat st {};
    st.st_mode = S_IFREG | 0644;
    for (const char* name : {"..\\up.txt", "docs\\..\\..\\up.txt", "\\top.txt", "/top.txt",
                             "docs\\\\twice.txt", "docs\\.\\here.txt", "docs\\", "..", ""})
      entries.push_back(tree_.fileEntryOf(name, st));
  }
  sendListing(kFind | kReply, h, 0, error, entries);
}

void FtAgentServer::answerIcon(const Header& h, View m) {
  const std::optional<std::string> path = pathAt17(m);
  if (!path) {
    sendMessage(statusReply(h, kInvalidParameter));
    return;
  }
  const AgentTree::Place place = tree_.locate(*path);
  int32_t error = place.error;
  bool folder = true;
  if (error == 0 && !place.drives) {
    Fd fd = tree_.open(place.relative, O_PATH, error);
    struct stat st {};
    if (fd && fstat(fd.get(), &st) == 0) folder = S_ISDIR(st.st_mode);
  }
  if (error != 0) {
    sendMessage(statusReply(h, error));
    return;
  }
  const IconImages icons = iconsFor(place.relative, folder);
  Bytes r = message(kIcon | kReply, 22 + icons.area.size(), h.session, 0, 0);
  store16(r, 11, icons.packed ? 1 : 0);
  for (int i = 0; i < 4; ++i)
    store16(r, 13 + 2 * static_cast<size_t>(i), icons.sizes[static_cast<size_t>(i)]);
  std::copy(icons.area.begin(), icons.area.end(), r.begin() + 21);
  sendMessage(r);
}

void FtAgentServer::answerSimple(const Header& h, View m) {
  switch (h.op) {
    case kDelete:
    case kMkdir:
    case kFolderSize:
    case kDriveInfo: {
      const std::optional<std::string> path = pathAt17(m);
      const AgentTree::Place place = path ? tree_.locate(*path) : AgentTree::Place{};
      int32_t error = path ? place.error : kInvalidParameter;
      if (h.op == kDriveInfo) {
        if (error == 0 && !place.relative.empty()) error = kPathNotFound;
        if (error != 0) {
          sendMessage(statusReply(h, error));
          return;
        }
        const Bytes entry = tree_.driveEntry();
        Bytes r = message(kDriveInfo | kReply, 11 + entry.size(), h.session, 0, 0);
        std::copy(entry.begin(), entry.end(), r.begin() + 11);
        sendMessage(r);
        return;
      }
      if (error == 0 && place.drives) error = kAccessDenied;
      if (h.op == kFolderSize) {
        FolderFigures figures;
        if (error == 0) error = measureFolder(tree_, place.relative, figures);
        Bytes r = message(kFolderSize | kReply, 27, h.session, error, 0);
        store32(r, 11, figures.folders);
        store32(r, 15, figures.files);
        store64(r, 19, figures.bytes);
        sendMessage(r);
        return;
      }
      if (error == 0) {
        error = h.op == kDelete ? deletePath(tree_, place.relative, h.status)
                                : makeFolder(tree_, place.relative);
      }
      sendMessage(statusReply(h, error));
      return;
    }
    case kRename:
    case kCopy: {
      const auto paths = twoPaths(m);
      int32_t error = paths ? 0 : kInvalidParameter;
      AgentTree::Place from, to;
      if (paths) {
        from = tree_.locate(paths->first);
        to = tree_.locate(paths->second);
        error = from.error != 0 ? from.error : to.error;
        if (error == 0 && (from.drives || to.drives)) error = kAccessDenied;
      }
      if (error == 0) {
        error = h.op == kRename ? renamePath(tree_, from.relative, to.relative)
                                : copyPath(tree_, from.relative, to.relative, h.status);
      }
      sendMessage(statusReply(h, error));
      return;
    }
    case kAttrib: {
      uint32_t value = 0;
      const std::optional<std::string> path = pathAt21(m, value);
      const AgentTree::Place place = path ? tree_.locate(*path) : AgentTree::Place{};
      int32_t error = path ? place.error : kInvalidParameter;
      if (error == 0 && place.drives) error = kAccessDenied;
      if (error == 0) error = pathAttributes(tree_, place.relative, h.status, value);
      sendMessage(message(kAttrib | kReply, 15, h.session, error, error == 0 ? value : 0));
      return;
    }
    default:
      sendMessage(statusReply(h, kInvalidFunction));
      return;
  }
}

void FtAgentServer::answerExec(const Header& h, View m) {
  const std::optional<std::string> command = pathAt17(m);
  Bytes r = message(kExec | kReply, 31, h.session, 0, 0);
  if (!command) {
    store32(r, 7, static_cast<uint32_t>(kInvalidParameter));
    sendMessage(r);
    return;
  }
  if (!options_.allowExecute) {
    store32(r, 7, static_cast<uint32_t>(kAccessDenied));
    sendMessage(r);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addfchdir_np(&actions, tree_.rootFd());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"/bin/sh", "-c", command->c_str(), nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    store32(r, 7, static_cast<uint32_t>(win32Of(spawned)));
    sendMessage(r);
    return;
  }
  auto run = std::make_shared<Run>();
  run->pid = pid;
  uint32_t id;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    id = nextRun_++;
    runs_[id] = run;
  }
  store32(r, 11, 1);
  store32(r, 15, id);
  store32(r, 23, static_cast<uint32_t>(pid));
  sendMessage(r);
}

void FtAgentServer::answerExecStatus(const Header& h) {
  const uint32_t id = static_cast<uint32_t>(h.status);
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (auto it = runs_.find(id); it != runs_.end()) run = it->second;
  }
  Bytes r = message(kExecStatus | kReply, 31, h.session, 0, 0);
  if (!run) {
    store32(r, 7, static_cast<uint32_t>(kInvalidParameter));
    sendMessage(r);
    return;
  }
  if (!run->ended) {
    int status = 0;
    if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
      run->ended = true;
      run->exitCode = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                        : 128u + static_cast<uint32_t>(WTERMSIG(status));
    }
  }
  store32(r, 11, run->ended ? 0 : 1);
  store32(r, 15, id);
  store32(r, 19, run->exitCode);
  store32(r, 23, static_cast<uint32_t>(run->pid));
  sendMessage(r);
}

void FtAgentServer::answerNotify(const Header& h, View m) {
  uint32_t subtree = 0;
  const std::optional<std::string> path = pathAt21(m, subtree);
  const AgentTree::Place place = path ? tree_.locate(*path) : AgentTree::Place{};
  int32_t error = path ? place.error : kInvalidParameter;
  if (error == 0 && place.drives) error = kAccessDenied;
  Fd folder;
  if (error == 0) {
    folder = tree_.open(place.relative, O_PATH | O_DIRECTORY, error);
    if (error == kFileNotFound) error = kPathNotFound;
  }
  int wd = -1;
  if (error == 0) {
    // Through the descriptor, so the watch lands on what was resolved
    // beneath the root.
    const std::string self = "/proc/self/fd/" + std::to_string(folder.get());
    wd = inotify_add_watch(inotify_, self.c_str(),
                           IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_ATTRIB | IN_CLOSE_WRITE);
    if (wd < 0) error = win32Of(errno);
  }
  uint32_t id = 0;
  if (error == 0) {
    std::lock_guard<std::mutex> hold(mutex_);
    id = nextWatch_++;
    watches_[id] = Watch{wd, h.session};
    counters_.watches = static_cast<uint32_t>(watches_.size());
  }
  sendMessage(message(kNotify | kReply, 15, h.session, error, id));
}

void FtAgentServer::answerNotifyCancel(const Header& h) {
  const uint32_t id = static_cast<uint32_t>(h.status);
  int32_t error = kInvalidParameter;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (auto it = watches_.find(id); it != watches_.end()) {
      const int wd = it->second.wd;
      watches_.erase(it);
      bool shared = false;
      for (const auto& [other, watch] : watches_)
        shared = shared || watch.wd == wd;
      if (!shared) inotify_rm_watch(inotify_, wd);
      counters_.watches = static_cast<uint32_t>(watches_.size());
      error = 0;
    }
  }
  changed_.notify_all();
  sendMessage(statusReply(h, error));
}

void FtAgentServer::watchLoop() {
  alignas(inotify_event) char buffer[4096];
  while (true) {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int n = poll(fds, 2, 1000);
    if (n < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (stopping_) return;
    }
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got <= 0) continue;
    std::set<int> changed;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      changed.insert(e->wd);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    std::vector<std::pair<uint32_t, uint32_t>> notices;  // session, identifier
    {
      std::lock_guard<std::mutex> hold(mutex_);
      for (const auto& [id, watch] : watches_) {
        if (changed.count(watch.wd)) notices.emplace_back(watch.session, id);
      }
    }
    for (const auto& [session, id] : notices) {
      sendMessage(message(kChange | kReply, 15, session, 0, id));
      update([](FtServerCounters& c) { ++c.changesSent; });
    }
  }
}

}  // namespace zel::refagent::ft
