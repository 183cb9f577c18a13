/*
 * Keeps the agent's clipboard as shared byte blocks keyed by format, announces it to the console,
 * serves the console's requests and fetches the console's data. Messages arrive on the link thread
 * in onMessage and onConsoleClip, which only record state and queue jobs. The worker thread runs
 * those jobs, so rendering and file reading do not run on the link thread. A fetch registers a tag
 * in incoming_, sends a request and waits on changed_ for the answer's header and chunks. One
 * mutex guards the shared state; the hold functions let a caller pause a transfer in either
 * direction until release.
 */
#include "refagent/clip/clip_agent_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "refagent/scene/input_echo.h"

namespace zel::refagent::clip {
namespace {

constexpr uint32_t kText = 1;
constexpr uint32_t kPicture = 8;
constexpr uint32_t kFiles = 15;
constexpr uint32_t kFileContents = 0xFFFFFFFF;
constexpr uint32_t kUnreadable = 0xFFFF;

// Example: relative "a/b.txt" becomes kAgentClipFolder followed by "a\b.txt".
std::string wireName(const std::filesystem::path& relative) {
  std::string name = relative.generic_string();
  for (char& c : name)
    if (c == '/') c = '\\';
  return kAgentClipFolder + name;
}

// The parts of a pasted name, separated by '\' or '/'; nullopt when a part
// is empty, "." or "..".
std::optional<std::vector<std::string>> parts(const std::string& name) {
  std::vector<std::string> out;
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      // An empty name, or one with a doubled or trailing separator, fails too. "a/b" gives
      // {"a","b"}, while "a//b" and "a/../b" give nullopt.
      if (part.empty() || part == "." || part == "..") return std::nullopt;
      out.push_back(part);
      part.clear();
    } else {
      part.push_back(name[i]);
    }
  }
  return out;
}

}  // namespace

ClipAgentService::ClipAgentService(std::filesystem::path folder) : folder_(std::move(folder)) {
  // The worker starts at once and waits for jobs; send returns false until attach sets the link.
  worker_ = std::thread([this] { work(); });
}

ClipAgentService::~ClipAgentService() {
  stop();
}

void ClipAgentService::attach(AgentViewLink& link) {
  {
    std::lock_guard guard(mutex_);
    link_ = &link;
  }
  link.addChannelObserver(0, [this](const ViewMessage& m, AgentViewLink& l) { onMessage(m, l); });
}

void ClipAgentService::stop() {
  {
    std::lock_guard guard(mutex_);
    // Wakes the worker and any hold or fetch wait. Queued jobs that have not run yet are dropped,
    // because work returns as soon as stopping_ is set.
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void ClipAgentService::onMessage(const ViewMessage& message, AgentViewLink&) {
  const Bytes& body = message.body;
  if (!body.empty() && body[0] == kUpClipboardData) {
    const auto clip = readConsoleClip(body);
    if (clip) {
      onConsoleClip(*clip);
    } else {
      std::lock_guard guard(mutex_);
      ++counters_.malformed;
    }
    return;
  }
  for (const auto& record : scene::splitUpstream(body)) {
    // Only an enable record with value 1 is answered, by queuing a ready order that the worker
    // sends.
    if (record.size() == 2 && record[0] == kUpClipboardEnable && record[1] == 1) {
      {
        std::lock_guard guard(mutex_);
        ++counters_.enables;
        jobs_.emplace_back([this] { send(Bytes{kOrderClipboardReady, 3, 0}); });
      }
      changed_.notify_all();
    }
  }
}

void ClipAgentService::onConsoleClip(const ConsoleClip& clip) {
  std::unique_lock guard(mutex_);
  switch (clip.subtype) {
    case 1:
      announced_.push_back(clip.formats);
      break;
    case 2:
      ++counters_.renderRequests;
      rendered_.push_back(clip.format);
      // Render and file requests are queued with their tags, so the worker answers them one at a
      // time in arrival order.
      jobs_.emplace_back([this, f = clip.format, t = clip.tag] { serveRender(f, t); });
      break;
    case 4:
      ++counters_.fileRequests;
      jobs_.emplace_back([this, p = clip.path, t = clip.tag] { serveFile(p, t); });
      break;
    case 3:
    case 5: {
      const auto it = incoming_.find(clip.tag);
      // Answers for an unknown tag or a finished transfer are ignored, which is why fetch
      // registers its tag before sending.
      if (it == incoming_.end() || it->second.done) break;
      Incoming& in = it->second;
      if (clip.subtype == 3) {
        in.headerSeen = true;
        in.format = clip.format;
        in.size = clip.size;
        // A header of size 0 completes the transfer at once.
        in.done = clip.size == 0;
        if (holdReceive_ && !in.done) {
          holdReceive_ = false;
          // The first header with data after holdReceiving stalls the link thread here until
          // release or stop. The mutex is released while it waits.
          hold(guard);
        }
      } else {
        in.data.insert(in.data.end(), clip.data.begin(), clip.data.end());
        // A transfer ends when the data reaches the announced size or a chunk is shorter than
        // kAgentChunk; ending below the size counts as a short transfer.
        in.done = in.data.size() >= in.size || clip.data.size() < kAgentChunk;
        if (in.done && in.data.size() < in.size) ++counters_.shortTransfers;
      }
      break;
    }
    default:
      break;
  }
  changed_.notify_all();
}

void ClipAgentService::work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock guard(mutex_);
      changed_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Jobs run without the lock, one at a time, in queue order.
    job();
  }
}

bool ClipAgentService::send(const Bytes& message) {
  AgentViewLink* link = nullptr;
  {
    std::lock_guard guard(mutex_);
    // The pointer is read under the lock but used outside it, so a send does not hold the mutex.
    link = link_;
  }
  return link != nullptr && link->send(message);
}

void ClipAgentService::holdSendingAfter(uint64_t bytes) {
  std::lock_guard guard(mutex_);
  holdSendAfter_ = bytes;
}

void ClipAgentService::setChunksPerMessage(size_t chunks) {
  std::lock_guard guard(mutex_);
  // A request for 0 chunks becomes 1.
  chunksPerMessage_ = std::clamp<size_t>(chunks, 1, kMaxChunksPerMessage);
}

void ClipAgentService::holdReceiving() {
  std::lock_guard guard(mutex_);
  holdReceive_ = true;
}

void ClipAgentService::release() {
  {
    std::lock_guard guard(mutex_);
    holdSendAfter_.reset();
    holdReceive_ = false;
    holding_ = false;
  }
  changed_.notify_all();
}

void ClipAgentService::hold(std::unique_lock<std::mutex>& guard) {
  ++counters_.holds;
  holding_ = true;
  changed_.notify_all();
  // Notifying first lets waitFor callers see the hold count rise while this thread stays parked.
  changed_.wait(guard, [this] { return stopping_ || !holding_; });
}

void ClipAgentService::holdSending(uint64_t sent) {
  std::unique_lock guard(mutex_);
  // The threshold is cleared before holding, so each holdSendingAfter call pauses sending only
  // once.
  if (!holdSendAfter_ || sent < *holdSendAfter_) return;
  holdSendAfter_.reset();
  hold(guard);
}

bool ClipAgentService::sendData(uint32_t format, std::span<const uint8_t> data, uint64_t tag) {
  size_t at = 0;
  // Each call hands out the next want bytes, and at tracks the position.
  return sendAnswer(format, uint32_t(data.size()), tag, [&](size_t want) {
    const auto piece = data.subspan(at, want);
    at += want;
    return piece;
  });
}

bool ClipAgentService::sendAnswer(uint32_t format, uint32_t size, uint64_t tag,
                                  const std::function<std::span<const uint8_t>(size_t)>& next) {
  size_t perMessage = 1;
  {
    std::lock_guard guard(mutex_);
    perMessage = chunksPerMessage_;
  }
  // The header and the first chunks share a message, as do the chunks after
  // them: each is its own order, and one message carries up to 65,535 bytes.
  Bytes body = dataHeaderMessage(format, size, tag);
  size_t inBody = 0;
  for (uint32_t sent = 0; sent < size;) {
    const size_t want = std::min<size_t>(size - sent, kAgentChunk);
    const auto piece = next(want);
    appendChunkMessage(body, tag, piece);
    sent += uint32_t(piece.size());
    const bool ended = piece.size() < want;  // the source shrank: the transfer ends short
    // Example with perMessage 2 and three chunks: the first message carries the header and chunks
    // one and two, and the second carries chunk three. holdSending sees the running byte count
    // after each message.
    if (++inBody == perMessage || ended || sent == size) {
      if (!send(body)) return false;
      body.clear();
      inBody = 0;
      holdSending(sent);
    }
    // A short read ends the answer with false, after sending what was read.
    if (ended) return false;
  }
  // For size 0 the loop never runs, and the header alone is sent here.
  return body.empty() || send(body);
}

void ClipAgentService::serveRender(uint32_t format, uint64_t tag) {
  std::shared_ptr<const Bytes> data;
  {
    std::lock_guard guard(mutex_);
    // The clipboard is looked up by the low 16 bits of the requested format.
    const auto it = clipboard_.find(format & 0xFFFF);
    if (it != clipboard_.end()) data = it->second;
  }
  // A missing or empty format is answered with a size-0 header.
  if (!data || data->empty()) {
    send(dataHeaderMessage(format, 0, tag));
    return;
  }
  sendData(format, *data, tag);
}

void ClipAgentService::serveFile(const std::string& path, uint64_t tag) {
  bool offered = false;
  {
    std::lock_guard guard(mutex_);
    // Only paths listed by the latest copyFiles are served; any other path is counted and refused.
    offered = std::find(offeredPaths_.begin(), offeredPaths_.end(), path) != offeredPaths_.end();
    if (!offered) ++counters_.refusedFiles;
  }
  int fd = -1;
  if (offered) {
    std::string relative = path.substr(std::string(kAgentClipFolder).size());
    for (char& c : relative)
      if (c == '\\') c = '/';
    fd = ::open((folder_ / relative).c_str(), O_RDONLY | O_CLOEXEC);
  }
  struct stat st {};
  // Anything that is not a regular file, or is larger than the 32-bit size field, is answered with
  // kUnreadable and size 0.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      uint64_t(st.st_size) > 0xFFFFFFFFu) {
    if (fd >= 0) ::close(fd);
    send(dataHeaderMessage(kUnreadable, 0, tag));
    return;
  }
  // Read a chunk at a time while sending, as a file of any size is served.
  Bytes piece(kAgentChunk);
  sendAnswer(kFileContents, uint32_t(st.st_size), tag, [&](size_t want) {
    size_t got = 0;
    // Fills up to want bytes. Getting fewer, at end of file or on a read error, makes sendAnswer
    // end the transfer short.
    while (got < want) {
      const ssize_t n = ::read(fd, piece.data() + got, want - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    return std::span<const uint8_t>(piece).first(got);
  });
  ::close(fd);
}

bool ClipAgentService::announce() {
  std::vector<uint16_t> formats;
  {
    std::lock_guard guard(mutex_);
    for (const auto& [format, data] : clipboard_)
      formats.push_back(uint16_t(format));
  }
  return send(formatsMessage(formats));
}

bool ClipAgentService::copyText(const std::string& codePageText) {
  Bytes text(codePageText.begin(), codePageText.end());
  // Text is stored with a closing zero byte, and each copy replaces the whole clipboard.
  text.push_back(0);
  {
    std::lock_guard guard(mutex_);
    clipboard_.clear();
    clipboard_[kText] = std::make_shared<const Bytes>(std::move(text));
  }
  return announce();
}

bool ClipAgentService::copyPicture(Bytes dib) {
  {
    std::lock_guard guard(mutex_);
    clipboard_.clear();
    clipboard_[kPicture] = std::make_shared<const Bytes>(std::move(dib));
  }
  return announce();
}

bool ClipAgentService::copyFiles(const std::vector<std::string>& names) {
  std::vector<AgentFileItem> items;
  // nameOffset marks where each path's name starts, after the folder prefix.
  const auto nameOffset = uint16_t(std::string(kAgentClipFolder).size());
  for (const std::string& name : names) {
    const auto top = folder_ / name;
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(top, ec);
    items.push_back({wireName(name), nameOffset, folder,
                     folder ? 0 : uint64_t(std::filesystem::file_size(top, ec))});
    if (!folder) continue;
    // A folder contributes an entry for itself and for everything below it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top, ec)) {
      const bool isFolder = entry.is_directory(ec);
      items.push_back({wireName(std::filesystem::relative(entry.path(), folder_)), nameOffset,
                       isFolder, isFolder ? 0 : uint64_t(entry.file_size(ec))});
    }
  }
  {
    std::lock_guard guard(mutex_);
    clipboard_.clear();
    clipboard_[kFiles] = std::make_shared<const Bytes>(fileListData(items));
    // Folders are listed, but only file paths can be requested afterwards.
    offeredPaths_.clear();
    for (const auto& item : items)
      if (!item.folder) offeredPaths_.push_back(item.path);
  }
  return announce();
}

std::vector<std::vector<uint16_t>> ClipAgentService::announcements() const {
  std::lock_guard guard(mutex_);
  return announced_;
}

ClipAgentCounters ClipAgentService::counters() const {
  std::lock_guard guard(mutex_);
  return counters_;
}

std::vector<uint32_t> ClipAgentService::renderedFormats() const {
  std::lock_guard guard(mutex_);
  return rendered_;
}

uint64_t ClipAgentService::newTag() {
  std::lock_guard guard(mutex_);
  return ++nextTag_;
}

std::optional<ClipAgentService::Incoming> ClipAgentService::fetch(const Bytes& request,
                                                                  uint64_t tag,
                                                                  std::chrono::milliseconds timeout,
                                                                  bool headerOnly) {
  {
    std::lock_guard guard(mutex_);
    // The tag is registered before sending, so an answer that arrives at once is not ignored.
    incoming_[tag] = Incoming{};
  }
  if (!send(request)) return std::nullopt;
  std::unique_lock guard(mutex_);
  const bool arrived = changed_.wait_for(guard, timeout, [&] {
    const Incoming& in = incoming_[tag];
    return stopping_ || in.done || (headerOnly && in.headerSeen);
  });
  // The entry is removed whatever the outcome. The result is nullopt on a timeout or when no
  // header arrived.
  Incoming in = std::move(incoming_[tag]);
  incoming_.erase(tag);
  if (!arrived || !in.headerSeen) return std::nullopt;
  return in;
}

std::optional<Bytes> ClipAgentService::paste(uint32_t format, std::chrono::milliseconds timeout) {
  const uint64_t tag = newTag();
  auto in = fetch(renderRequestMessage(format, tag), tag, timeout);
  // Only a complete, non-empty transfer counts as pasted.
  if (!in || in->size == 0 || in->data.size() != in->size) return std::nullopt;
  return std::move(in->data);
}

std::optional<std::vector<std::string>> ClipAgentService::pasteFiles(
    std::chrono::milliseconds timeout) {
  const auto list = paste(kFiles, timeout);
  const auto items = list ? readFileListData(*list) : std::nullopt;
  if (!items) return std::nullopt;
  std::vector<std::string> written;
  const auto into = receivedFolder();
  std::error_code ec;
  std::filesystem::create_directories(into, ec);
  for (const AgentFileItem& item : *items) {
    const auto name = parts(item.path.substr(item.nameOffset));
    // One name that parts rejects aborts the whole paste, even after some files were already
    // written.
    if (!name) return std::nullopt;
    std::filesystem::path target = into;
    std::string relative;
    for (const auto& part : *name) {
      target /= part;
      relative += (relative.empty() ? "" : "/") + part;
    }
    if (item.folder) {
      std::filesystem::create_directories(target, ec);
      continue;
    }
    const uint64_t tag = newTag();
    // Each file is requested by its full wire path and must come back as file contents of the
    // announced size.
    auto in = fetch(fileRequestMessage(tag, item.path), tag, timeout);
    if (!in || in->format != kFileContents || in->data.size() != in->size) return std::nullopt;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(in->data.data()), std::streamsize(in->data.size()));
    if (!out) return std::nullopt;
    // Names are returned relative to the received folder, separated by '/'.
    written.push_back(relative);
  }
  return written;
}

bool ClipAgentService::sendRaw(const Bytes& message) {
  return send(message);
}

std::optional<std::pair<uint32_t, uint32_t>> ClipAgentService::requestFile(
    const std::string& path, std::chrono::milliseconds timeout) {
  const uint64_t tag = newTag();
  // Returns as soon as the header arrives, giving its format and size without waiting for the
  // data.
  auto in = fetch(fileRequestMessage(tag, path), tag, timeout, true);
  if (!in) return std::nullopt;
  return std::make_pair(in->format, in->size);
}

bool ClipAgentService::waitFor(
    const std::function<bool(const ClipAgentCounters&, const std::vector<std::vector<uint16_t>>&)>&
        condition,
    std::chrono::milliseconds timeout) const {
  std::unique_lock guard(mutex_);
  // The condition sees the counters and the announcements under the lock.
  return changed_.wait_for(guard, timeout, [&] { return condition(counters_, announced_); });
}

}  // namespace zel::refagent::clip
