#include "ftengine/engine/engine_registry.h"

#include <span>

#include "ftengine/wire/byte_order.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/wire/ft_status.h"

namespace zel::ftengine {

EngineRegistry& registry() {
  static EngineRegistry* live = new EngineRegistry;  // lives as long as any thread may call in
  return *live;
}

bool registerTransfer(const std::shared_ptr<FtTransfer>& transfer) {
  const std::uint32_t tag = registry().transferTags.add(transfer);
  if (tag == 0) return false;
  transfer->setTag(tag);
  return true;
}

void forgetTransfer(FtTransfer& transfer) {
  transfer.queue().close();
  registry().transferTags.remove(transfer.tag());
}

int routeReceived(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> message = cutMessage(std::span(bytes, size));
  if (message.empty()) return 0;
  const MessageRoute route = routeOf(message);
  switch (route.target) {
    case RouteTarget::Ignored:
      return 1;
    case RouteTarget::Refused:
      return 0;
    case RouteTarget::Transfer: {
      std::shared_ptr<FtTransfer> transfer = registry().transferTags.find(route.tag);
      if (!transfer) return 0;
      if (message[0] == FTM_STATUS && message.size() >= 11) {
        const std::int32_t status = wire::loadI32(message.data() + 7);
        if (status != FT_OK) transfer->interrupt(status);
      }
      transfer->queue().push(message);
      return 1;
    }
    case RouteTarget::SessionQueue: {
      std::shared_ptr<FtSession> session = registry().sessionTags.find(route.tag);
      if (!session) return 0;
      if (message[0] == replyOp(FTM_FIND)) {
        if (std::shared_ptr<FtTransfer> search = session->searchStream()) {
          search->queue().push(message);
          return 1;
        }
      }
      return session->replies().offer(message) ? 1 : 0;
    }
    case RouteTarget::SessionChange: {
      std::shared_ptr<FtSession> session = registry().sessionTags.find(route.tag);
      if (!session) return 0;
      void* id = reinterpret_cast<void*>(static_cast<std::uintptr_t>(route.value));
      session->call(nullptr, FTCB_CHANGE, id, 0, session->user());
      return 1;
    }
  }
  return 1;
}

}  // namespace zel::ftengine
