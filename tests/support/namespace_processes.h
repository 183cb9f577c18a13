// The processes of a test's kernel-object namespace. Every test program links
// this (zel_test) and, once its tests have run, ends the proxies still running
// in its namespace (started by the transport in the program or in a program
// it started), so that no test leaves processes behind; a proxy would
// otherwise stay until its idle time has passed. Only namespaces that ctest
// gives a test ("ctest-...") are cleaned so, never one a developer works in.
#pragma once

#include <sys/types.h>

#include <vector>

namespace zel::testing {

// The running (not ended) zelrelay processes of this process's namespace.
std::vector<pid_t> proxiesOfThisNamespace();

// Asks a process that is not our child to stop (SIGTERM), waits (generously)
// until it has ended and kills it when it does not stop; true once it is gone.
bool stopProcess(pid_t pid);

}  // namespace zel::testing
