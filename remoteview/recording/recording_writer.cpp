/*
 * Writes a recording through one file descriptor. create opens the file and writes the header,
 * append builds each record into the reused buffer_ and writes it, and finish writes the End
 * record and closes the file. An fd_ of -1 marks a closed writer, after which append and close
 * return Closed. lastMs_ keeps record times from going back, and setFreeSpace can replace the
 * space check.
 */
#include "remoteview/recording/recording_writer.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/write_whole.h"

namespace zel::remoteview::recording {

namespace {

std::optional<uint64_t> freeOnFileSystemOf(int fd) {
  struct statvfs s {};
  if (::fstatvfs(fd, &s) != 0) return std::nullopt;
  // The blocks available to an unprivileged process, times the fragment size.
  return uint64_t(s.f_bavail) * uint64_t(s.f_frsize);
}

}  // namespace

std::unique_ptr<RecordingWriter> RecordingWriter::create(const std::string& path,
                                                         const FileHeader& header,
                                                         uint64_t minFreeBytes,
                                                         std::string& error) {
  // O_NOFOLLOW refuses a symbolic link at path, and O_TRUNC empties an existing file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "The recording file " + path + " cannot be written: " + std::strerror(errno) + ".";
    return nullptr;
  }
  std::unique_ptr<RecordingWriter> writer(new RecordingWriter(fd, path, minFreeBytes));
  const auto free = freeOnFileSystemOf(fd);
  if (free && *free < minFreeBytes) {
    // Megabytes rounded down: for example, 104,857,600 bytes reads as 100 MB.
    error = "Less than " + std::to_string(minFreeBytes >> 20) + " MB are free for " + path +
            "; the session is not recorded.";
    // The writer is dropped and the half-made file is removed.
    writer.reset();
    ::unlink(path.c_str());
    return nullptr;
  }
  if (!writer->writeAll(encodeHeader(header))) {
    error = "The recording file " + path + " cannot be written: " + std::strerror(errno) + ".";
    writer.reset();
    ::unlink(path.c_str());
    return nullptr;
  }
  return writer;
}

RecordingWriter::RecordingWriter(int fd, std::string path, uint64_t minFreeBytes)
    : fd_(fd),
      path_(std::move(path)),
      minFreeBytes_(minFreeBytes),
      freeSpace_(freeOnFileSystemOf) {}

RecordingWriter::~RecordingWriter() {
  // A writer dropped without close still ends the file, stamped with the last record's time.
  if (fd_ >= 0) finish(lastMs_);
}

bool RecordingWriter::writeAll(const std::vector<uint8_t>& bytes) {
  if (!system::writeWhole(fd_, bytes)) return false;
  bytes_ += bytes.size();
  return true;
}

void RecordingWriter::finish(uint32_t atMs) {
  buffer_.clear();
  appendRecord(buffer_, RecordKind::End, atMs, {});
  // The result is not checked; the file is closed either way.
  writeAll(buffer_);
  ::close(fd_);
  fd_ = -1;
}

RecordingWriter::Status RecordingWriter::append(RecordKind kind, uint32_t atMs,
                                                std::span<const uint8_t> payload) {
  if (fd_ < 0) return Status::Closed;
  // Clamped so that times never go back, which readRecording would treat as damage.
  atMs = std::max(atMs, lastMs_);
  const auto free = freeSpace_(fd_);
  // The free space must cover the limit plus this payload.
  if (free && *free < minFreeBytes_ + payload.size()) {
    finish(atMs);
    return Status::NoSpace;
  }
  buffer_.clear();
  appendRecord(buffer_, kind, atMs, payload);
  if (!writeAll(buffer_)) {
    // A partial record may be left behind; the reader stops before it.
    const int failure = errno;
    ::close(fd_);
    fd_ = -1;
    // errno was saved before close, since close can change it.
    return failure == ENOSPC ? Status::NoSpace : Status::Failed;
  }
  lastMs_ = atMs;
  return Status::Ok;
}

RecordingWriter::Status RecordingWriter::close(uint32_t atMs) {
  if (fd_ < 0) return Status::Closed;
  // The same clamp as in append, so the End record never precedes the last record.
  finish(std::max(atMs, lastMs_));
  return Status::Ok;
}

}  // namespace zel::remoteview::recording
