#include "platform/system/pooled_threads.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>

namespace zel::system {
namespace {

// The name Qt gives the threads of a QThreadPool, as the kernel keeps it
// (at most 15 characters).
constexpr std::string_view kPooledName = "Thread (pooled)";

bool isPooled(int taskDir, const char* task) {
  const std::string path = std::string(task) + "/comm";
  const int fd = ::openat(taskDir, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // the thread has just ended
  char name[32] = {};
  const ssize_t got = ::read(fd, name, sizeof name - 1);
  ::close(fd);
  if (got <= 0) return false;
  std::string_view text(name, static_cast<size_t>(got));
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text == kPooledName;
}

}  // namespace

std::size_t pooledThreadCount() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    if (isPooled(::dirfd(tasks), entry->d_name)) ++count;
  }
  ::closedir(tasks);
  return count;
}

void waitForPooledThreadsToEnd(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (pooledThreadCount() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace zel::system
