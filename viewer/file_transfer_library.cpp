#include "viewer/file_transfer_library.h"

namespace zel::viewer {

namespace {

template <typename Function>
void resolve(const modules::Library& library, const char* name, Function*& slot) {
  slot = library.function<Function>(name);
}

}  // namespace

FileTransferLibrary FileTransferLibrary::load(const std::filesystem::path& directory) {
  FileTransferLibrary files;
  files.library_ = modules::Library::load(directory, "zelfiles.dll");
  if (!files.library_.loaded()) return files;
  const modules::Library& l = files.library_;
  resolve(l, "BatchConnect", files.batch_.connect);
  resolve(l, "BatchDisconnect", files.batch_.disconnect);
  resolve(l, "BatchExecute", files.batch_.execute);
  resolve(l, "BatchSendFile", files.batch_.sendFile);
  resolve(l, "BatchGetFile", files.batch_.getFile);
  resolve(l, "StartExecuteSession", files.remoteExecute_.startSession);
  resolve(l, "StopExecuteSession", files.remoteExecute_.stopSession);
  resolve(l, "GetAppStatus", files.remoteExecute_.getAppStatus);
  resolve(l, "ExecuteApp", files.remoteExecute_.executeApp);
  resolve(l, "BrowseForExe", files.remoteExecute_.browseForExe);
  resolve(l, "Launch", files.remoteExecute_.launch);
  return files;
}

}  // namespace zel::viewer
