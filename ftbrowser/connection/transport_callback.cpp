#include "ftbrowser/connection/transport_callback.h"

#include "ftbrowser/connection/connection.h"
#include "ftbrowser/connection/connection_table.h"

namespace zel::ftbrowser {

namespace {

std::atomic<ChangeHandler> changeHandler{nullptr};

}  // namespace

void setChangeHandler(ChangeHandler handler) {
  changeHandler.store(handler);
}

int transportCallback(FT_SESSION*, int type, void* data, uint32_t length, void* user) {
  switch (type) {
    case FTCB_SEND: {
      // Each connection sends its frames one at a time from its own frame
      // buffer; frames of different connections go to different channels.
      ConnectionRef connection(CConnection::acquire(user));
      if (!connection || data == nullptr) return 0;
      return connection->sendFramed(data, length) ? 1 : 0;
    }
    case FTCB_PROGRESS:
      if (auto* progress = static_cast<CopyProgress*>(user)) {
        progress->totalBytes += length;
        progress->fileBytes += length;
      }
      return 1;
    case FTCB_OPEN:
      return 1;
    case FTCB_CLOSED: {
      ConnectionRef connection(CConnection::acquire(user));
      if (connection) ConnectionTable::instance().requestDrop(connection->id());
      return 1;
    }
    case FTCB_DRIVE:
    case FTCB_FILE: {
      // Listings go to the window's listers, which hand their sink as the
      // user value; the batch functions list nothing.
      auto* sink = static_cast<ListingSink*>(user);
      if (sink == nullptr || data == nullptr) return 1;
      const std::span<const uint8_t> record(static_cast<const uint8_t*>(data), length);
      return (type == FTCB_FILE ? sink->file(record) : sink->drive(record)) ? 1 : 0;
    }
    case FTCB_CHANGE:
      if (ChangeHandler handler = changeHandler.load())
        handler(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
      return 1;
    default:
      return 0;
  }
}

}  // namespace zel::ftbrowser
