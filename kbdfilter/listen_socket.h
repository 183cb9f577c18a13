// The listening socket of the control endpoint: the one the service manager
// passed (socket activation: LISTEN_PID names this process and LISTEN_FDS
// counts the descriptors from 3), or one the service binds itself.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace zel::kbd {

// The first descriptor passed by the service manager, or -1. The
// variables are removed so that children do not take them for theirs.
int inheritedListenSocket();

// A sequenced-packet socket listening at `path` (a stale socket file there
// is replaced), readable and writable by its owner and `group` only
// (0660; 0600 without a group); -1 on failure.
int listenAt(const std::string& path, std::optional<gid_t> group);

}  // namespace zel::kbd
