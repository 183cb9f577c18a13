// The viewer's local endpoint: a Unix socket through which other processes
// of the same user and kernel-object namespace send the address query and
// the tool activation (external_interface.h). Each viewer listens on a
// socket of its own, named after its process id, in
//   ${XDG_RUNTIME_DIR:-/tmp}/zel-<uid>-<ZEL_NAMESPACE>.viewers/
// Requests are handled on the frame's thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "viewer/external_interface.h"

class QLocalServer;
class QLocalSocket;

namespace zel::viewer {

// The directory of the endpoints (created with mode 0700 when `create`).
std::filesystem::path viewerEndpointDirectory(bool create);
std::filesystem::path viewerEndpointPath(int processId);

// The endpoints that exist now, oldest viewer first is not promised.
std::vector<std::filesystem::path> listViewerEndpoints();

struct ViewerAddress {
  std::string address;
  uint32_t frameWindow = 0;
};
// Asks the viewer at `endpoint` for its agent address; false when it did not
// answer (within `timeoutMs`) or answered with the block unchanged.
bool queryViewerAddress(const std::filesystem::path& endpoint, ViewerAddress& answer,
                        int timeoutMs = 5000);
// Asks the viewer to bring a tool to the front or start it.
bool activateViewerTool(const std::filesystem::path& endpoint, uint32_t toolIndex,
                        int timeoutMs = 5000);

class ExternalEndpoint : public QObject {
  Q_OBJECT

 public:
  struct Handlers {
    std::function<void(AddressQueryBlock&)> addressQuery;
    std::function<void(uint32_t toolIndex)> activateTool;
  };

  ExternalEndpoint(Handlers handlers, QObject* parent = nullptr);
  ~ExternalEndpoint() override;

  // Listens at this process's endpoint; false when that fails.
  bool listen();
  std::filesystem::path path() const { return path_; }

 private:
  void accept();
  void serve(QLocalSocket* socket);

  Handlers handlers_;
  QLocalServer* server_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace zel::viewer
