// The live objects of the library, process-wide: sessions and transfers by
// the handle the host holds and by the tag that names them in messages.
#pragma once

#include <cstdint>
#include <memory>

#include "ftengine/engine/ft_session.h"
#include "ftengine/engine/ft_transfer.h"
#include "ftengine/engine/handle_table.h"
#include "ftengine/engine/tag_table.h"

namespace zel::ftengine {

struct EngineRegistry {
  HandleTable<FtSession> sessions;
  HandleTable<FtTransfer> transfers;
  TagTable<FtSession> sessionTags;
  TagTable<FtTransfer> transferTags;
};

EngineRegistry& registry();

// Registers a transfer under a tag; false when no tag is free.
bool registerTransfer(const std::shared_ptr<FtTransfer>& transfer);
// Forgets a transfer's tag and closes its queue: late messages for it are
// dropped. Its handle (a copy handle) stays until the host closes it.
void forgetTransfer(FtTransfer& transfer);

// Routes one received message (FTReceiveData): 1 routed or ignored, 0
// refused (too short, length field beyond the bytes, or a tag that names
// nothing).
int routeReceived(const std::uint8_t* bytes, std::size_t size);

}  // namespace zel::ftengine
