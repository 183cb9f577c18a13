/*
 * Runs one copy of a set of files and folders on a worker thread: downloads to a local folder,
 * uploads to a remote folder, or copies within the remote machine. run walks the sources, and
 * downloadItem, uploadItem and copyRemoteItem recurse into folders. Clashes with existing files or
 * folders go through settleFile and settleFolder to the prompt_ callback, whose Yes to All answers
 * stick for the rest of the job. lock_ guards the texts, the error and the engine handle of the
 * current transfer, so cancel and the display getters can be called from other threads while the
 * worker runs. The first failure stops the whole job and is kept in result_ and error_.
 */
#include "ftbrowser/window/copy_job.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/exports/export_support.h"
#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/item_order.h"
#include "ftbrowser/window/item_texts.h"
#include "ftbrowser/window/remote_listing.h"
#include "platform/texts/message_format.h"

namespace zel::ftbrowser::window {

namespace fs = std::filesystem;
namespace w = window_text;

namespace {

// The positive codes are Win32 codes the job reports itself, and the engine returns them too. The
// two negative ones are chosen here for failures that copyErrorText maps to their own texts.
constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kErrorPathNotFound = 3;
constexpr int32_t kErrorAccessDenied = 5;
constexpr int32_t kErrorDiskFull = 112;
constexpr int32_t kErrorInvalidName = 123;
constexpr int32_t kSameNames = -26;
constexpr int32_t kSubfolder = -30;
constexpr uint32_t kWaitWithoutLimit = 0xFFFFFFFFu;
// The number of 100-nanosecond ticks from the FILETIME epoch to the Unix epoch. Adding it lets
// local times go through the same fileTimeText as the agent's writeTime values.
constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ULL;

// Microseconds since the Unix epoch times 10 give 100 ns ticks; one second after 1970 gives
// 10,000,000 plus the offset. An error reading the time, or a time before 1970, gives 0.
uint64_t localFileTime(const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return 0;
  const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
  const int64_t ticks = std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 10;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks) + kFileTimeEpochOffset;
}

// A file counts as read-only when its owner-write bit is clear; a status error counts as not
// read-only.
bool localReadOnly(const fs::path& path) {
  std::error_code error;
  const fs::perms perms = fs::status(path, error).permissions();
  return !error && (perms & fs::perms::owner_write) == fs::perms::none;
}

// Builds the size, machine and time description of one side of a file clash, as shown by the
// prompt.
std::string describe(uint64_t size, const std::string& machine, uint64_t fileTime) {
  return windowText(w::kFileDescription, {sizeText(size), machine, fileTimeText(fileTime)});
}

// The top path is not followed if it is a link. Inside a tree, only regular files that are not
// links are summed, and an iteration error ends the walk with the sum so far.
uint64_t localTreeSize(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) return 0;
  if (fs::is_regular_file(status)) return fs::file_size(path, error);
  if (!fs::is_directory(status)) return 0;
  uint64_t total = 0;
  for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) total += it->file_size(error);
  }
  return total;
}

}  // namespace

// The job's own codes and disk-full are checked first. A non-positive code gets the engine text
// unchanged. A positive code has its system text stripped of trailing line ends and wrapped in
// kCopyError, which names the file.
std::string copyErrorText(int32_t code, const std::string& fileName, const std::string& machine) {
  switch (code) {
    case kSubfolder:
      return std::string(filesText(w::kSubfolder));
    case kSameNames:
      return std::string(filesText(w::kSameName));
    case kErrorDiskFull:
      return windowText(w::kDiskFull, {fileName, machine});
    default:
      break;
  }
  if (code <= 0) return engineErrorText(code);
  std::string system = engineErrorText(code);
  while (!system.empty() && (system.back() == '\n' || system.back() == '\r'))
    system.pop_back();
  return windowText(w::kCopyError, {fileName, system});
}

// Remote names are checked before they are joined onto a local folder. An empty name, "." and ".."
// are refused, and so is any name with a slash, backslash or control character, so a name cannot
// leave the target folder.
bool safeLocalName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == '/' || c == '\\';
  });
}

// Gives the local host name in lower case, or an empty name when gethostname fails. The buffer is
// zeroed and one byte is held back, so the name always ends in a terminator.
std::string consoleName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  std::string name(host);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// ostype_ and separator_ are set only when there is a connection; run fails at once without one.
CopyJob::CopyJob(CopyDirection direction, ConnectionRef connection)
    : direction_(direction), connection_(std::move(connection)) {
  if (connection_) {
    ostype_ = itemOstype(connection_->ostype());
    separator_ = separatorOfItem(ostype_);
  }
}

// single_ is true when exactly one source is given; ask passes it on in every conflict.
std::unique_ptr<CopyJob> CopyJob::download(ConnectionRef connection,
                                           std::vector<RemoteItem> sources, fs::path target) {
  std::unique_ptr<CopyJob> job(new CopyJob(CopyDirection::Download, std::move(connection)));
  job->single_ = sources.size() == 1;
  job->remoteSources_ = std::move(sources);
  job->localTarget_ = std::move(target);
  return job;
}

std::unique_ptr<CopyJob> CopyJob::upload(ConnectionRef connection, std::vector<fs::path> sources,
                                         RemoteItem target) {
  std::unique_ptr<CopyJob> job(new CopyJob(CopyDirection::Upload, std::move(connection)));
  job->single_ = sources.size() == 1;
  job->localSources_ = std::move(sources);
  job->remoteTarget_ = std::move(target);
  return job;
}

std::unique_ptr<CopyJob> CopyJob::remoteCopy(ConnectionRef connection,
                                             std::vector<RemoteItem> sources, RemoteItem target) {
  std::unique_ptr<CopyJob> job(new CopyJob(CopyDirection::RemoteCopy, std::move(connection)));
  job->single_ = sources.size() == 1;
  job->remoteSources_ = std::move(sources);
  job->remoteTarget_ = std::move(target);
  return job;
}

// The worker lambda captures this, so the destructor cancels and then waits for it, and the worker
// never runs on a destroyed job.
CopyJob::~CopyJob() {
  cancel();
  join();
}

// Call once. finished_ runs on the worker thread after done_ is set.
void CopyJob::start() {
  worker_ = std::thread([this] {
    run();
    done_.store(true);
    if (finished_) finished_();
  });
}

// cancel_ is set before taking the lock, so a transfer that has not yet stored its handle sees the
// flag and cancels itself. One already stored is cancelled here.
void CopyJob::cancel() {
  cancel_.store(true);
  std::lock_guard<std::mutex> hold(lock_);
  if (current_ != nullptr && connection_) FTCancel(connection_->session(), current_);
}

void CopyJob::join() {
  if (worker_.joinable()) worker_.join();
}

std::string CopyJob::errorText() const {
  std::lock_guard<std::mutex> hold(lock_);
  return error_;
}

uint64_t CopyJob::doneBytes() const {
  return counted_.load() + progress_.totalBytes.load();
}

std::pair<std::string, std::string> CopyJob::lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return {line1_, line2_};
}

// Always returns false, so callers can write return fail(...) to stop the walk. After a cancel,
// the result is FTERR_CANCELLED and error_ is left as it was.
bool CopyJob::fail(int32_t code, const std::string& name, const std::string& machine) {
  if (cancel_.load()) {
    result_.store(FTERR_CANCELLED);
    return false;
  }
  result_.store(code);
  std::lock_guard<std::mutex> hold(lock_);
  error_ = copyErrorText(code, name, machine);
  return false;
}

// For example, after Yes to All on a writable top-level file, replaceFiles_ is set but a later
// read-only top-level file is still asked about. Inside a copied folder, a writable file is
// replaced without asking.
CopyJob::Go CopyJob::settleFile(bool inside, bool readOnly, const std::string& name,
                                std::string existing, std::string incoming) {
  // At the top an existing file is asked about unless Yes to All covers
  // it; inside a copied folder only a read-only one is.
  const bool askNow = inside ? (readOnly && !replaceReadOnly_)
                             : !(replaceFiles_ && (!readOnly || replaceReadOnly_));
  if (!askNow) return Go::Copy;
  Conflict conflict;
  conflict.readOnly = readOnly;
  conflict.name = name;
  conflict.existing = std::move(existing);
  conflict.incoming = std::move(incoming);
  const auto answer = ask(conflict);
  if (!answer) return Go::Stop;
  return *answer == Answer::No ? Go::Skip : Go::Copy;
}

CopyJob::Go CopyJob::settleFolder(const std::string& name) {
  if (replaceFolders_) return Go::Copy;
  Conflict conflict;
  conflict.folder = true;
  conflict.name = name;
  const auto answer = ask(conflict);
  if (!answer) return Go::Stop;
  return *answer == Answer::No ? Go::Skip : Go::Copy;
}

// With no prompt_, the answer is Cancel, which cancels the whole job. Yes to All on a read-only
// file sets both replaceFiles_ and replaceReadOnly_; on a writable one it sets only replaceFiles_.
std::optional<Answer> CopyJob::ask(Conflict conflict) {
  conflict.single = single_;
  const Answer answer = prompt_ ? prompt_(conflict) : Answer::Cancel;
  if (answer == Answer::Cancel) {
    cancel_.store(true);
    return std::nullopt;
  }
  if (answer == Answer::YesToAll) {
    if (conflict.folder) {
      replaceFolders_ = true;
    } else {
      replaceFiles_ = true;
      if (conflict.readOnly) replaceReadOnly_ = true;
    }
  }
  return answer;
}

// Only line1_ is set here.
void CopyJob::show(const std::string& sourceName, const std::string& sourceMachine,
                   const std::string& targetName, const std::string& targetMachine) {
  std::lock_guard<std::mutex> hold(lock_);
  line1_ = windowText(w::kFromTo, {sourceName, sourceMachine, targetName, targetMachine});
}

// The settings are read on every copy, so a change to the log option applies to the next file.
void CopyJob::logCopy(const std::string& source, const std::string& sourceMachine,
                      const std::string& target, const std::string& targetMachine) {
  if ((loadFilesSettings().options & setting_bit::kLogCopies) == 0) return;
  logFiles(*connection_, ZEL_MESSAGE_INFORMATION, w::kLogCopied, source.c_str(),
           sourceMachine.c_str(), target.c_str(), targetMachine.c_str());
}

// The handle is stored under lock_, and the cancel flag is rechecked there. So a cancel either
// finds the handle or is seen right after it is stored, and is never lost between the two. A
// cancel turns even a successful status into FTERR_CANCELLED, and a null handle is reported as
// FTERR_NO_MEMORY.
int32_t CopyJob::transfer(bool toRemote, const std::string& local, const std::string& remote,
                          uint64_t size) {
  fileSize_.store(size);
  progress_.fileBytes.store(0);
  const int32_t flags = loadFilesSettings().transferFlags();
  FT_SESSION* session = connection_->session();
  FT_TRANSFER* handle = toRemote
                            ? FTSendFile(session, flags, local.c_str(), remote.c_str(), &progress_)
                            : FTGetFile(session, flags, remote.c_str(), local.c_str(), &progress_);
  if (handle == nullptr) return FTERR_NO_MEMORY;
  {
    std::lock_guard<std::mutex> hold(lock_);
    current_ = handle;
    if (cancel_.load()) FTCancel(session, handle);
  }
  FTWaitForCompletion(handle, kWaitWithoutLimit);
  const int32_t status = FTQueryCopyStatus(handle);
  {
    std::lock_guard<std::mutex> hold(lock_);
    current_ = nullptr;
  }
  FTCloseCopyHandle(handle);
  noteEngineResult(*connection_, status);
  return cancel_.load() ? FTERR_CANCELLED : status;
}

// Remote folders are sized by the agent, and one whose size query fails adds nothing to the total.
void CopyJob::countTotal() {
  uint64_t total = 0;
  for (const fs::path& source : localSources_)
    total += localTreeSize(source);
  for (const RemoteItem& item : remoteSources_) {
    if (item.kind == ItemKind::File) {
      total += item.size;
    } else {
      FT_FOLDER_SIZE size{};
      if (FTGetFolderSize(connection_->session(), fullPath(item).c_str(), &size) == 0)
        total += size.bytes;
    }
  }
  total_.store(total);
}

// After the walk, a job that stopped from a cancel or a closed session without a recorded failure
// gets FTERR_CANCELLED or FTERR_BAD_SESSION. Only the top-level remote copies are checked for the
// same source and target names here.
void CopyJob::run() {
  if (!connection_ || connection_->closed()) {
    fail(FTERR_BAD_SESSION, {}, {});
    return;
  }
  countTotal();
  switch (direction_) {
    case CopyDirection::Download: {
      std::error_code error;
      if (!fs::is_directory(localTarget_, error)) {
        fail(kErrorPathNotFound, localTarget_.string(), consoleName());
        return;
      }
      for (const RemoteItem& item : remoteSources_) {
        if (cancel_.load() || connection_->closed() || !downloadItem(item, localTarget_, false))
          break;
      }
      break;
    }
    case CopyDirection::Upload: {
      const std::string folder = fullPath(remoteTarget_);
      for (const fs::path& source : localSources_) {
        if (cancel_.load() || connection_->closed() || !uploadItem(source, folder, false)) break;
      }
      break;
    }
    case CopyDirection::RemoteCopy: {
      const std::string folder = fullPath(remoteTarget_);
      for (const RemoteItem& item : remoteSources_) {
        if (cancel_.load() || connection_->closed()) break;
        const std::string target = joinRemote(folder, item.name, separator_);
        if (sameName(fullPath(item), target, ostype_)) {
          fail(kSameNames, item.name, connection_->computerName());
          break;
        }
        if (!copyRemoteItem(item, folder, false)) break;
      }
      break;
    }
  }
  if (result_.load() == 0 && (cancel_.load() || connection_->closed()))
    result_.store(cancel_.load() ? FTERR_CANCELLED : FTERR_BAD_SESSION);
}

// Returns true to go on with the next item, so a skipped clash returns true and any failure or
// Stop returns false. A folder is listed twice, with modes 1 and then 2, and the children of each
// listing are copied into it. Yes on an existing folder copies into it, beside its contents.
bool CopyJob::downloadItem(const RemoteItem& item, const fs::path& folder, bool inside) {
  const std::string machine = connection_->computerName();
  const std::string local = consoleName();
  if (!safeLocalName(item.name)) return fail(kErrorInvalidName, item.name, local);
  const fs::path target = folder / item.name;
  const std::string source = fullPath(item);
  std::error_code error;
  if (item.kind == ItemKind::File) {
    const bool exists = fs::exists(fs::symlink_status(target, error));
    if (exists) {
      if (const Go go =
              settleFile(inside, localReadOnly(target), item.name,
                         describe(fs::file_size(target, error), local, localFileTime(target)),
                         describe(item.size, machine, item.writeTime));
          go != Go::Copy)
        return go == Go::Skip;
    }
    show(item.name, machine, item.name, local);
    const int32_t status = transfer(false, target.string(), source, item.size);
    if (status != 0) return fail(status, item.name, local);
    logCopy(source, machine, target.string(), local);
    return true;
  }
  // A folder: made when missing, asked about when present.
  if (fs::is_directory(target, error)) {
    // An existing folder is asked about; No leaves it as it is.
    if (const Go go = settleFolder(item.name); go != Go::Copy) return go == Go::Skip;
  } else if (!fs::create_directory(target, error)) {
    return fail(kErrorAccessDenied, item.name, local);
  }
  for (const int32_t mode : {1, 2}) {
    RemoteListing listing = listRemote(*connection_, source, mode);
    if (listing.result != 0) return fail(listing.result, item.name, machine);
    for (const RemoteItem& child : listing.items) {
      if (cancel_.load() || connection_->closed()) return false;
      if (!downloadItem(child, target, true)) return false;
    }
  }
  return true;
}

// The target is looked up on the agent, mode 3 for a file and 4 for a folder. File-not-found and
// path-not-found mean it does not exist yet, and any other failure stops the job.
bool CopyJob::uploadItem(const fs::path& source, const std::string& folder, bool inside) {
  const std::string machine = connection_->computerName();
  const std::string local = consoleName();
  const std::string name = source.filename().string();
  const std::string target = joinRemote(folder, name, separator_);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(source, error);
  if (error) return fail(kErrorFileNotFound, name, machine);
  const bool isFolder = fs::is_directory(status);
  if (!isFolder && !fs::is_regular_file(status)) return true;  // links, devices: not copied
  RemoteListing existing = listRemote(*connection_, target, isFolder ? 4 : 3);
  if (existing.result != 0 && existing.result != kErrorFileNotFound &&
      existing.result != kErrorPathNotFound) {
    return fail(existing.result, name, machine);
  }
  // The first listed item is taken as the existing one at the target path.
  const RemoteItem* found = existing.items.empty() ? nullptr : &existing.items.front();
  if (!isFolder) {
    if (found != nullptr) {
      if (const Go go = settleFile(
              inside, found->readOnly(), name, describe(found->size, machine, found->writeTime),
              describe(fs::file_size(source, error), local, localFileTime(source)));
          go != Go::Copy)
        return go == Go::Skip;
    }
    show(name, local, name, machine);
    const int32_t result = transfer(true, source.string(), target, fs::file_size(source, error));
    if (result != 0) return fail(result, name, machine);
    logCopy(source.string(), local, target, machine);
    return true;
  }
  if (found != nullptr) {
    // An existing folder is asked about; No leaves it as it is.
    if (const Go go = settleFolder(name); go != Go::Copy) return go == Go::Skip;
  } else {
    const int32_t created = FTCreateNewFolder(connection_->session(), target.c_str());
    noteEngineResult(*connection_, created);
    if (created != 0) return fail(created, name, machine);
    if (loadFilesSettings().options & setting_bit::kLogNewFolders)
      logFiles(*connection_, ZEL_MESSAGE_INFORMATION, w::kLogCreated, target.c_str(),
               machine.c_str());
  }
  // The children are gathered before any recursion; an iteration error ends the list with what was
  // read so far.
  std::vector<fs::path> children;
  for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error))
    children.push_back(it->path());
  for (const fs::path& child : children) {
    if (cancel_.load() || connection_->closed()) return false;
    if (!uploadItem(child, target, true)) return false;
  }
  return true;
}

// The agent copies the file itself, so there are no progress bytes; counted_ grows by the item's
// size only after FTCopyFile succeeds. Folders are listed with mode 0 and copied child by child.
bool CopyJob::copyRemoteItem(const RemoteItem& item, const std::string& folder, bool inside) {
  const std::string machine = connection_->computerName();
  const std::string source = fullPath(item);
  const std::string target = joinRemote(folder, item.name, separator_);
  FT_SESSION* session = connection_->session();
  RemoteListing existing = listRemote(*connection_, target, item.kind == ItemKind::File ? 3 : 4);
  if (existing.result != 0 && existing.result != kErrorFileNotFound &&
      existing.result != kErrorPathNotFound) {
    return fail(existing.result, item.name, machine);
  }
  const RemoteItem* found = existing.items.empty() ? nullptr : &existing.items.front();
  if (item.kind == ItemKind::File) {
    if (found != nullptr) {
      if (const Go go = settleFile(inside, found->readOnly(), item.name,
                                   describe(found->size, machine, found->writeTime),
                                   describe(item.size, machine, item.writeTime));
          go != Go::Copy)
        return go == Go::Skip;
    }
    show(item.name, machine, item.name, machine);
    fileSize_.store(item.size);
    const int32_t result = FTCopyFile(session, source.c_str(), target.c_str(), 0);
    noteEngineResult(*connection_, result);
    if (result != 0) return fail(result, item.name, machine);
    counted_ += item.size;
    logCopy(source, machine, target, machine);
    return true;
  }
  // A folder never goes into itself or one of its own sub-folders.
  const std::string inner = source + separator_;
  // For example, with source "C:\a" the inner prefix is "C:\a\", so a target "C:\a\b\a" fails.
  // sameName compares by the remote ostype_, and "C:\ab" passes.
  if (target.size() >= inner.size() && sameName(target.substr(0, inner.size()), inner, ostype_))
    return fail(kSubfolder, item.name, machine);
  if (found != nullptr) {
    // An existing folder is asked about; No leaves it as it is.
    if (const Go go = settleFolder(item.name); go != Go::Copy) return go == Go::Skip;
  } else {
    const int32_t created = FTCreateNewFolder(session, target.c_str());
    noteEngineResult(*connection_, created);
    if (created != 0) return fail(created, item.name, machine);
  }
  RemoteListing listing = listRemote(*connection_, source, 0);
  if (listing.result != 0) return fail(listing.result, item.name, machine);
  for (const RemoteItem& child : listing.items) {
    if (cancel_.load() || connection_->closed()) return false;
    if (!copyRemoteItem(child, target, true)) return false;
  }
  return true;
}

}  // namespace zel::ftbrowser::window
