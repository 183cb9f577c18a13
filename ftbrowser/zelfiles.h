/* The file-transfer browser library's plain exports: batch transfers and
 * remote execution for the viewer and scripts. A connection is an opaque
 * handle to one file-transfer session with one agent; the library counts
 * its references and a handle that names no live connection is refused
 * (-1 or null) rather than followed.
 *
 * Results: 0 success; -1 for a missing or unknown connection or a bad
 * argument; otherwise the file-transfer engine's code (zelcopy.h: negative
 * FTERR_ codes, positive Win32 codes) or the transport's connect code
 * (zellink.h). No function lets a C++ exception escape. */
#ifndef ZEL_FTBROWSER_ZELFILES_H
#define ZEL_FTBROWSER_ZELFILES_H

#include <stdint.h>

#include "ftengine/zelcopy.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZELFILES_BUILDING_LIBRARY)
#define ZELFILES_API __attribute__((visibility("default")))
#else
#define ZELFILES_API
#endif

/* A connection as the caller holds it (opaque). */
typedef struct ZelFilesConnection ZelFilesConnection;

/* One entry of CopyFileList's list: the source folder, the destination
 * folder and the file name (each at most 259 characters and NUL-terminated
 * within its field), and the next entry (null ends the list). The source
 * folder is local when copying to the agent, remote otherwise. */
#define ZEL_COPY_PATH_FIELD 260
typedef struct ZelCopyRecord {
  char sourceFolder[ZEL_COPY_PATH_FIELD];
  char destinationFolder[ZEL_COPY_PATH_FIELD];
  char fileName[ZEL_COPY_PATH_FIELD];
  struct ZelCopyRecord* next;
} ZelCopyRecord;

/* ---- batch ---- */
ZELFILES_API ZelFilesConnection* BatchConnect(const char* address, int32_t* error);
ZELFILES_API void BatchDisconnect(ZelFilesConnection* connection);
ZELFILES_API int32_t BatchExecute(ZelFilesConnection* connection, const char* commandLine,
                                  int32_t wait, int32_t* exitCode);
ZELFILES_API int32_t BatchSendFile(ZelFilesConnection* connection, const char* localPath,
                                   const char* remotePath);
ZELFILES_API int32_t BatchGetFile(ZelFilesConnection* connection, const char* localPath,
                                  const char* remotePath);
/* toRemote non-zero: local to remote. 0 when every entry was copied; the
 * connect error; or the status of the first entry that failed (an entry
 * whose path does not fit its field or the local system's path limit fails
 * with ERROR_FILENAME_EXCED_RANGE, 206, and is logged). */
ZELFILES_API int32_t CopyFileList(const char* address, const ZelCopyRecord* list, int32_t toRemote);
ZELFILES_API int32_t CreateFolder(const char* address, const char* remotePath);
ZELFILES_API int32_t RemoteExecForAddress(const char* commandLine, const char* address,
                                          int32_t wait, int32_t* exitCode);

/* ---- the viewer's remote execute bar ---- */
ZELFILES_API ZelFilesConnection* StartExecuteSession(void* owner, const char* address,
                                                     int32_t* error);
ZELFILES_API int32_t StopExecuteSession(ZelFilesConnection* connection);
ZELFILES_API int32_t ExecuteApp(ZelFilesConnection* connection, const char* commandLine,
                                int32_t start, FT_EXEC_STATUS* status);
ZELFILES_API int32_t GetAppStatus(ZelFilesConnection* connection, FT_EXEC_STATUS* status);
ZELFILES_API int32_t BrowseForExe(ZelFilesConnection* connection, void* owner, char* buffer,
                                  int32_t size);
ZELFILES_API int32_t Launch(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_FTBROWSER_ZELFILES_H */
