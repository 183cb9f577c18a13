// The directory tree the agent's file-transfer server serves, confined to a
// root: every path from the console is translated into a path below the
// root (".." is refused), and every file-system call resolves it beneath
// the root's descriptor with openat2(RESOLVE_BENEATH), so neither "..", an
// absolute name nor a symbolic link can reach anything outside.
//
// The agent answers as one of three machines: a Windows machine (paths
// "C:\folder\file", the root is drive C, times as FILETIMEs), a Unix machine
// that counts file times in seconds since 1970 (paths "/folder/file"), or a
// Mac OS X machine (paths as on Unix, times as FILETIMEs).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "refagent/ft_agent_wire.h"

namespace zel::refagent::ft {

enum class Personality : uint8_t { Windows, UnixTime, Mac };

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

class AgentTree {
 public:
  AgentTree(const std::string& root, Personality personality);
  bool valid() const { return static_cast<bool>(root_); }
  int rootFd() const { return root_.get(); }
  Personality personality() const { return personality_; }

  // A console path below the root: "" is the root itself; drives is set for
  // the empty path of a Windows machine (the list of drives).
  struct Place {
    int32_t error = 0;
    std::string relative;
    bool drives = false;
  };
  Place locate(std::string_view wirePath) const;

  // Opens relative beneath the root; on failure returns an empty Fd and
  // sets error to the Win32 code.
  Fd open(const std::string& relative, int flags, int32_t& error, mode_t mode = 0) const;
  // The folder holding relative (opened as a directory) and the last name.
  struct Parent {
    Fd fd;
    std::string leaf;
    int32_t error = 0;
  };
  Parent parentOf(const std::string& relative) const;

  // FT_FILE_ENTRY for a name in an open folder (stat follows a link only
  // when it stays beneath the root); empty when the entry is to be left out.
  Bytes fileEntry(int folderFd, const std::string& name) const;
  Bytes fileEntryOf(const std::string& name, const struct stat& st) const;
  Bytes driveEntry() const;
  uint32_t attributesOf(const std::string& name, const struct stat& st) const;
  // A file time on this machine's wire.
  uint64_t wireTime(const struct timespec& t) const;
  // A time from the console's wire as a timespec (UTIME_OMIT when none).
  struct timespec timeOfWire(uint64_t wire) const;

  // The names in a folder, sorted, without "." and "..".
  static std::vector<std::string> namesIn(int folderFd);

 private:
  Fd root_;
  Personality personality_;
};

}  // namespace zel::refagent::ft
