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

// The directory of the endpoints.
std::filesystem::path viewerEndpointDirectory();
std::filesystem::path viewerEndpointPath(int processId);

// Why the directory may not be used: empty when it is a directory of this
// user's (not a link) that no one else may enter or change; otherwise a
// sentence for the operator. Under /tmp anyone could have made it first,
// with a socket of theirs waiting for this user's viewers.
std::string endpointDirectoryProblem(const std::filesystem::path& directory);
// Makes the directory with mode 0700 when it is missing, then checks it as
// above; empty when it may be used.
std::string prepareViewerEndpointDirectory();

// The endpoints that exist now (none in a directory that may not be used),
// oldest viewer first is not promised.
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

  // Listens at this process's endpoint; false when that fails (a directory
  // that may not be used is named on standard error).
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
