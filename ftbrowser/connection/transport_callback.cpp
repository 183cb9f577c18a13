#include "ftbrowser/connection/transport_callback.h"

#include "ftbrowser/connection/connection.h"
#include "ftbrowser/connection/connection_table.h"

namespace zel::ftbrowser {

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
    case FTCB_FILE:
      // Listings go to the folder views, which hand their list as the user
      // value; the batch functions list nothing.
      return 1;
    default:
      return 0;
  }
}

}  // namespace zel::ftbrowser
