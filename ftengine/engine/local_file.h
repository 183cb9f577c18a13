// The console's own files in a transfer: errno values as the Win32 codes
// the engine reports, the description of a file to upload, and the
// download's target, which is written as a temporary file beside the
// destination and put in its place only once it is whole.
#pragma once

#include <cstdint>
#include <string>

namespace zel::ftengine {

// Win32 codes the engine reports for the local file system.
inline constexpr std::int32_t FT_WIN32_FILE_NOT_FOUND = 2;
inline constexpr std::int32_t FT_WIN32_PATH_NOT_FOUND = 3;
inline constexpr std::int32_t FT_WIN32_ACCESS_DENIED = 5;
inline constexpr std::int32_t FT_WIN32_SHARING_VIOLATION = 32;
inline constexpr std::int32_t FT_WIN32_DISK_FULL = 112;

// Win32 attribute bits.
inline constexpr std::uint32_t FT_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FT_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr std::uint32_t FT_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FT_ATTRIBUTE_ARCHIVE = 0x20;

std::int32_t win32ErrorOf(int error);

// A file opened for an upload: its descriptor and what FT_FILE_DESC says of
// it (times as FILETIMEs).
struct UploadSource {
  int fd = -1;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::uint64_t creationTime = 0;
  std::uint64_t lastAccessTime = 0;
  std::uint64_t lastWriteTime = 0;
};
// Opens path for reading; returns 0 or the Win32 error (a folder gives
// ERROR_ACCESS_DENIED).
std::int32_t openUploadSource(const std::string& path, UploadSource& source);

// The download's target. prepare() locks the destination when it exists (so
// another holder of the lock makes the download fail with
// ERROR_SHARING_VIOLATION before anything is asked of the agent) and creates
// the temporary file in the destination's folder: unnamed where the file
// system allows it, otherwise named "ZFT<unique>.tmp". Only commit() makes
// the data visible under the destination's name, in one atomic replace;
// until then the destination keeps its old content, and the destructor
// removes every trace of an uncommitted temporary file.
class DownloadTarget {
 public:
  explicit DownloadTarget(std::string destination);
  ~DownloadTarget();
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;

  std::int32_t prepare();
  int fd() const { return fd_; }
  // Sets the times (FILETIMEs; the creation time cannot be set here) and the
  // attributes (read-only clears the write permissions), makes the data
  // durable and replaces the destination. Returns 0 or the Win32 error.
  std::int32_t commit(std::uint32_t attributes, std::uint64_t lastAccessTime,
                      std::uint64_t lastWriteTime);

 private:
  std::int32_t createNamed();
  std::int32_t linkUnnamed(std::string& name);

  std::string destination_;
  std::string folder_;
  int destinationFd_ = -1;  // held open and locked while the transfer runs
  int fd_ = -1;
  std::string tempName_;  // empty while the temporary file has no name
  bool committed_ = false;
};

}  // namespace zel::ftengine
