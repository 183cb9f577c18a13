#include "refagent/ft_agent_channel.h"

namespace zel::refagent::ft {

FtViewChannel::FtViewChannel(AgentViewLink& link, FtServerOptions options, int channel)
    : link_(link), channel_(channel) {
  server_ = std::make_shared<FtAgentServer>(
      std::move(options), [&link, channel](View m) { return link.sendToChannel(channel, m); });
  // The service holds the server, so a message being served when the
  // channel is closed still finds it.
  std::shared_ptr<FtAgentServer> server = server_;
  link_.setChannelService(channel_, [server](const ViewMessage& message, AgentViewLink&) {
    View rest(message.body);
    while (rest.size() >= 4) {
      const size_t length = load16(rest, 1);
      if (length < 4 || length > rest.size()) break;
      server->deliver(rest.subspan(4, length - 4));
      rest = rest.subspan(length);
    }
  });
}

FtViewChannel::~FtViewChannel() {
  link_.setChannelService(channel_, nullptr);
  server_->stop();
}

}  // namespace zel::refagent::ft
