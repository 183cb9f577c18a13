// Serves the file-transfer server on a channel of the agent's view link: the
// console's tool frames of that channel (byte 11, u16 frame length, the
// channel, the message) are cut into messages for the server, and the
// server's messages go back as routed bodies of the channel. File transfer
// uses channel 3; remote execute reaches the same server on channel 6.
#pragma once

#include <memory>

#include "refagent/agent_view_link.h"
#include "refagent/ft_agent_server.h"

namespace zel::refagent::ft {

class FtViewChannel {
 public:
  FtViewChannel(AgentViewLink& link, FtServerOptions options, int channel = 3);
  ~FtViewChannel();
  FtViewChannel(const FtViewChannel&) = delete;
  FtViewChannel& operator=(const FtViewChannel&) = delete;

  FtAgentServer& server() { return *server_; }

 private:
  AgentViewLink& link_;
  const int channel_;
  std::shared_ptr<FtAgentServer> server_;
};

}  // namespace zel::refagent::ft
