// The proxy's process as benchmarks see it: its id, its CPU time beside this
// process's, and pinning of both to one processor, for benchmarks that report
// CPU time beside wall time and run pinned as well as unpinned.
#pragma once

#include <dirent.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel/section.h"
#include "shared/global_area.h"
#include "shared/object_names.h"

namespace zel::bench {

// The running proxy's process id, from its global area; 0 when none runs.
inline pid_t relayProcessId() {
  kernel::Handle section = kernel::open_section(shared::kGlobalAreaName);
  if (section == kernel::kNullHandle) return 0;
  auto* area = static_cast<shared::GlobalArea*>(kernel::map_view(section));
  const pid_t pid = area != nullptr ? static_cast<pid_t>(area->proxyProcessId) : 0;
  if (area != nullptr) kernel::unmap_view(area);
  kernel::close_handle(section);
  return pid;
}

// CPU time of another process, from /proc (clock-tick resolution); 0 when
// it cannot be read.
inline double processCpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(file, text);
  // The fields after the command name, which is in parentheses and may hold
  // spaces: state is field 3, utime and stime are fields 14 and 15.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; index <= 15 && (fields >> field); ++index) {
    if (index >= 14) ticks += std::strtod(field.c_str(), nullptr);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline bool pinThread(pid_t tid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(tid, sizeof set, &set) == 0;
}

// Pins every thread of `pid` (0: this process) to `cpu`; threads started
// later inherit it from their creator.
inline bool pinProcess(pid_t pid, int cpu) {
  const std::string tasks =
      "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return false;
  bool pinned = true;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    pinned = pinThread(static_cast<pid_t>(std::atoi(entry->d_name)), cpu) && pinned;
  }
  closedir(dir);
  return pinned;
}

// `flag` (such as "--pin") among the arguments: removed from them, and true.
inline bool takeFlag(int& argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    for (int j = i; j + 1 < argc; ++j)
      argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

// "--pin" among the arguments (removed from them): this process is pinned
// to processor 0, and the threads and processes it starts from here on
// inherit the processor. Ends the program when pinning fails.
inline bool pinWhenAsked(int& argc, char** argv) {
  if (!takeFlag(argc, argv, "--pin")) return false;
  if (!pinProcess(0, 0)) {
    std::fprintf(stderr, "cannot pin\n");
    std::exit(1);
  }
  return true;
}

}  // namespace zel::bench
