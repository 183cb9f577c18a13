/*
 * Gets connections for the window. windowConnection opens a new one, standalone when no session
 * with the address is open for others, and reports an error code and text on failure.
 * openConnection only finds an already open file-transfer connection.
 */
#include "ftbrowser/window/window_connection.h"

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/connection/connection_table.h"
#include "ftbrowser/texts/files_texts.h"

namespace zel::ftbrowser::window {

ConnectionRef windowConnection(const std::string& address, int32_t* error, std::string* text) {
  ConnectRequest request;
  request.address = address;
  request.standalone = !sessionOpenForOthers(address);
  request.messages = true;
  int32_t code = -1;
  ConnectionRef connection(connect(request, &code));
  // The connection monitor is started whether or not the connect succeeded.
  ConnectionTable::instance().startMonitor();
  // On success error gets 0.
  if (error != nullptr) *error = connection ? 0 : code;
  if (!connection && text != nullptr) *text = connectErrorText(code);
  return connection;
}

ConnectionRef openConnection(const std::string& address) {
  return ConnectionRef(ConnectionTable::instance().findOpen(address, ZEL_CHANNEL_FILE_TRANSFER));
}

}  // namespace zel::ftbrowser::window
