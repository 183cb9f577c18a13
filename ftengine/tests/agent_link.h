// The engine driven through its transport callback over an in-process link
// to the reference agent's file-transfer server: the callback hands every
// message to the server, and the server's answers go back through
// FTReceiveData on the server's own threads, as a host's receive thread
// would deliver them. Also a scratch folder pair (the agent's served root
// and a local folder for the console) that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ftengine/wire/ft_entries.h"
#include "ftengine/zelcopy.h"
#include "refagent/ft_agent_server.h"

namespace zel::ftengine::testing {

namespace fs = std::filesystem;
namespace agent = zel::refagent::ft;
using namespace std::chrono_literals;

// A folder of its own below the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zelft-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Read-only files and folders are made writable again first.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes of every value, in a pattern that does not repeat quickly.
inline std::string patternBytes(std::size_t size, std::uint32_t seed = 1) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x);
  }
  return s;
}

// Text with lines, words and some repetition, as files of prose are.
inline std::string textBytes(std::size_t size, const char* lineEnd = "\n") {
  static const char* words[] = {"alpha", "file", "transfer", "the",  "console", "agent",
                                "block", "of",   "packed",   "data", "stream",  "remote"};
  std::string s;
  std::uint32_t x = 7;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += words[(x >> 16) % 12];
    s += ((x >> 8) % 9 == 0) ? lineEnd : " ";
  }
  s.resize(size);
  return s;
}

// What a listing callback collected.
struct Listing {
  std::vector<FileEntry> files;
  std::vector<DriveEntry> drives;
  std::vector<std::vector<std::uint8_t>> records;
  int stopAfter = -1;  // return 0 after this many entries
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& f : files)
      n.push_back(f.name);
    return n;
  }
};

// Progress of one transfer; optionally runs an action once a number of
// bytes has been reported (on the transfer's thread).
struct Progress {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint32_t> calls{0};
  std::atomic<std::uint32_t> largest{0};  // the largest single report
  std::uint64_t actAt = 0;
  std::function<void()> action;
  std::atomic<bool> acted{false};
};

class AgentLink {
 public:
  explicit AgentLink(agent::FtServerOptions options)
      : agent_(std::move(options), [](agent::View m) {
          FTReceiveData(m.data(), static_cast<std::uint32_t>(m.size()));
          return true;
        }) {}
  ~AgentLink() {
    if (session_ != nullptr) FTCloseSession(session_);
    agent_.stop();
  }
  AgentLink(const AgentLink&) = delete;
  AgentLink& operator=(const AgentLink&) = delete;

  int open(std::uint32_t replyTimeoutMs = 10000) {
    return FTOpenSession("127.0.0.2", this, replyTimeoutMs, &AgentLink::callback, 32768, &session_);
  }
  int close() {
    const int result = FTCloseSession(session_);
    session_ = nullptr;
    return result;
  }
  FT_SESSION* session() const { return session_; }
  agent::FtAgentServer& agent() { return agent_; }

  // Runs a transfer to its end and returns its status.
  int copy(FT_TRANSFER* transfer) {
    EXPECT_NE(transfer, nullptr);
    if (transfer == nullptr) return -1000;
    EXPECT_EQ(FTWaitForCompletion(transfer, 0xFFFFFFFFu), 0);
    const int status = FTQueryCopyStatus(transfer);
    EXPECT_EQ(FTCloseCopyHandle(transfer), 0);
    return status;
  }
  int upload(const std::string& local, const std::string& remote, int flags = 0,
             Progress* progress = nullptr) {
    return copy(FTSendFile(session_, flags, local.c_str(), remote.c_str(), progress));
  }
  int download(const std::string& remote, const std::string& local, int flags = 0,
               Progress* progress = nullptr) {
    return copy(FTGetFile(session_, flags, remote.c_str(), local.c_str(), progress));
  }

  int acceptOpen = 1;
  std::atomic<int> closedCalls{0};
  std::atomic<bool> failSends{false};

  std::vector<std::uint32_t> changes() {
    std::lock_guard<std::mutex> hold(lock_);
    return changes_;
  }
  bool waitForChange(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [this] { return !changes_.empty(); });
  }

  static int callback(FT_SESSION* /*session*/, int type, void* data, std::uint32_t length,
                      void* user) {
    switch (type) {
      case FTCB_SEND: {
        auto* link = static_cast<AgentLink*>(user);
        if (link->failSends) return 0;
        link->agent_.deliver(agent::View(static_cast<const std::uint8_t*>(data), length));
        return 1;
      }
      case FTCB_PROGRESS: {
        auto* progress = static_cast<Progress*>(user);
        if (progress == nullptr) return 1;
        progress->bytes += length;
        ++progress->calls;
        if (length > progress->largest) progress->largest = length;
        if (progress->action && progress->bytes >= progress->actAt &&
            !progress->acted.exchange(true)) {
          progress->action();
        }
        return 1;
      }
      case FTCB_OPEN:
        return static_cast<AgentLink*>(user)->acceptOpen;
      case FTCB_CLOSED:
        ++static_cast<AgentLink*>(user)->closedCalls;
        return 1;
      case FTCB_FILE:
      case FTCB_DRIVE: {
        auto* listing = static_cast<Listing*>(user);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        listing->records.emplace_back(bytes, bytes + length);
        std::span<const std::uint8_t> record(listing->records.back());
        if (type == FTCB_FILE) {
          FileEntry e;
          EXPECT_EQ(decodeFileEntry(record, e), length);
          listing->files.push_back(e);
        } else {
          DriveEntry e;
          EXPECT_EQ(decodeDriveEntry(record, e), length);
          listing->drives.push_back(e);
        }
        const int count = static_cast<int>(listing->records.size());
        return listing->stopAfter >= 0 && count >= listing->stopAfter ? 0 : 1;
      }
      case FTCB_CHANGE: {
        auto* link = static_cast<AgentLink*>(user);
        {
          std::lock_guard<std::mutex> hold(link->lock_);
          link->changes_.push_back(
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)));
        }
        link->changed_.notify_all();
        return 0;
      }
      default:
        return 0;
    }
  }

 private:
  agent::FtAgentServer agent_;
  FT_SESSION* session_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::uint32_t> changes_;
};

inline agent::FtServerOptions serve(const ScratchFolder& root,
                                    agent::Personality personality = agent::Personality::Windows) {
  agent::FtServerOptions o;
  o.root = root.path().string();
  o.personality = personality;
  return o;
}

}  // namespace zel::ftengine::testing
