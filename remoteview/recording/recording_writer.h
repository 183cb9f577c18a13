// Writes a session recording file record by record. Each record goes out
// whole in one write, so whatever happens to the process, the file holds
// complete records up to some point and plays up to there. Before each
// record the free space of the file's file system is checked: below the
// limit the writer closes the file and says so instead of filling the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "remoteview/recording/recording_format.h"

namespace zel::remoteview::recording {

class RecordingWriter {
 public:
  enum class Status { Ok, NoSpace, Failed, Closed };

  // Creates (or replaces) the file, readable by its owner only, and writes
  // the header. Nothing, with `error` set, when it cannot, or when less than
  // `minFreeBytes` are free there.
  static std::unique_ptr<RecordingWriter> create(const std::string& path, const FileHeader& header,
                                                 uint64_t minFreeBytes, std::string& error);
  // How the free space is asked for (the file system of the open file by
  // default); nothing: it cannot be told, and writing goes on.
  using FreeSpace = std::function<std::optional<uint64_t>(int fd)>;
  void setFreeSpace(FreeSpace freeSpace) { freeSpace_ = std::move(freeSpace); }
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Appends a record. NoSpace or Failed close the file (after an end
  // record, when there is still room for it); Closed: it was closed before.
  Status append(RecordKind kind, uint32_t atMs, std::span<const uint8_t> payload);
  // Writes the end record and closes the file.
  Status close(uint32_t atMs);

  const std::string& path() const { return path_; }
  uint64_t bytesWritten() const { return bytes_; }

 private:
  RecordingWriter(int fd, std::string path, uint64_t minFreeBytes);
  bool writeAll(const std::vector<uint8_t>& bytes);
  void finish(uint32_t atMs);

  int fd_ = -1;
  const std::string path_;
  const uint64_t minFreeBytes_;
  uint64_t bytes_ = 0;
  uint32_t lastMs_ = 0;
  std::vector<uint8_t> buffer_;
  FreeSpace freeSpace_;
};

}  // namespace zel::remoteview::recording
