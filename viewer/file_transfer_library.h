// The file-transfer browser library ("zelfiles.dll", libzelfiles.so beside
// the program), which the viewer loads by name for the batch file list, the
// remote execute bar and Tools > File Transfer. Every entry point may be
// missing; so may the library, and then those functions are simply absent.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/modules/library.h"

namespace zel::viewer {

// The status record that ExecuteApp and GetAppStatus fill: its first word is
// the running flag, its second the run identifier.
struct ExecStatus {
  uint32_t running = 0;
  uint32_t runId = 0;
  uint32_t rest[14] = {};
};

struct BatchFunctions {
  void* (*connect)(const char* address, int32_t* error) = nullptr;
  void (*disconnect)(void* connection) = nullptr;
  int32_t (*execute)(void* connection, const char* commandLine, int32_t wait,
                     int32_t* exitCode) = nullptr;
  int32_t (*sendFile)(void* connection, const char* localPath, const char* remotePath) = nullptr;
  int32_t (*getFile)(void* connection, const char* localPath, const char* remotePath) = nullptr;

  bool complete() const { return connect && disconnect && execute && sendFile && getFile; }
};

struct RemoteExecuteFunctions {
  void* (*startSession)(void* owner, const char* address, int32_t* out) = nullptr;
  void (*stopSession)(void* session) = nullptr;
  int32_t (*getAppStatus)(void* session, ExecStatus* status) = nullptr;
  int32_t (*executeApp)(void* session, const char* commandLine, int32_t start,
                        ExecStatus* status) = nullptr;
  int32_t (*browseForExe)(void* session, void* owner, char* buffer, int32_t size) = nullptr;
  int32_t (*launch)() = nullptr;
};

class FileTransferLibrary {
 public:
  // Loads the library from `directory`; absent when it is not there.
  static FileTransferLibrary load(const std::filesystem::path& directory);

  bool loaded() const { return library_.loaded(); }
  const BatchFunctions& batch() const { return batch_; }
  const RemoteExecuteFunctions& remoteExecute() const { return remoteExecute_; }

 private:
  modules::Library library_;
  BatchFunctions batch_;
  RemoteExecuteFunctions remoteExecute_;
};

}  // namespace zel::viewer
