// What the frame does when the session-information control reports the
// start of its session: on success, start once the tools the command line
// asked for (batch list first, then Chat, Remote Control, File Transfer,
// Reboot); on failure with tools asked for, try the next -A address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/startup_options.h"

namespace zel::viewer {

struct PostedCommand {
  int id = 0;
  uint32_t parameter = 0;
  bool operator==(const PostedCommand&) const = default;
};

class ConnectionSequence {
 public:
  ConnectionSequence(std::vector<std::string> addresses, uint32_t toolFlags, bool hasBatchList)
      : addresses_(std::move(addresses)), toolFlags_(toolFlags), hasBatchList_(hasBatchList) {}

  struct Step {
    // The commands to post, in order (success).
    std::vector<PostedCommand> commands;
    // The fallback address to connect to next (failure).
    std::optional<std::string> fallbackAddress;
  };
  Step onSessionStarted(int32_t state);

  uint32_t toolFlags() const { return toolFlags_; }
  size_t fallbackIndex() const { return fallbackIndex_; }

 private:
  std::vector<std::string> addresses_;
  uint32_t toolFlags_;
  bool hasBatchList_;
  size_t fallbackIndex_ = 0;
};

}  // namespace zel::viewer
