/* The file-transfer engine: speaks the file-transfer protocol with the
 * file-transfer module of a remote agent. It has no network code of its own:
 * every message it sends leaves through the host's transport callback, and
 * the host hands every received file-transfer message back with
 * FTReceiveData.
 *
 * Plain C functions with integer results: 0 success, a negative FTERR_ code
 * of the engine, or a positive Win32 error code (from the local file system
 * or sent by the agent). No function lets a C++ exception escape, and every
 * function checks the handles and buffers it is given before it touches
 * them: a session or copy handle that names no live object, or a pointer to
 * memory that cannot be read or written, gives FTERR_EXCEPTION instead of a
 * crash (FTReceiveData returns 0). */
#ifndef ZEL_FTENGINE_ZELCOPY_H
#define ZEL_FTENGINE_ZELCOPY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZELCOPY_BUILDING_LIBRARY)
#define ZELCOPY_API __attribute__((visibility("default")))
#else
#define ZELCOPY_API
#endif

/* A file-transfer session with one agent (opaque). */
typedef struct FT_SESSION FT_SESSION;
/* One upload or download: the copy handle (opaque). */
typedef struct FT_TRANSFER FT_TRANSFER;

/* ---- the transport callback ---- */
#define FTCB_SEND 1     /* session or null; message, length; session user. Nonzero: sent */
#define FTCB_PROGRESS 2 /* null; null, file bytes read or written; transfer user */
#define FTCB_OPEN 3     /* session; null, 0; session user. Nonzero accepts the session */
#define FTCB_CLOSED 4   /* null; the session as data, 0; session user */
#define FTCB_DRIVE 5    /* session; one FT_DRIVE_ENTRY, its size; listing user. 0 stops */
#define FTCB_FILE 6     /* session; one FT_FILE_ENTRY, its size; listing user. 0 stops */
#define FTCB_CHANGE 7   /* null; the notification identifier itself, 0; session user */

/* Entered from several threads at once: the caller's thread for session
 * operations, transfer threads for sends and progress of transfers, the
 * host's receive thread (inside FTReceiveData) for change notifications. */
typedef int (*FT_CALLBACK)(FT_SESSION* session, int type, void* data, uint32_t length, void* user);

/* ---- result codes ---- */
#define FTERR_MORE (-2)
#define FTERR_CANCELLED (-3)
#define FTERR_TIMEOUT (-5)
#define FTERR_NO_MEMORY (-6)
#define FTERR_BAD_SESSION (-7)
#define FTERR_RECEIVE (-9)
#define FTERR_PROTOCOL (-10)
#define FTERR_REFUSED (-14)
#define FTERR_WRITE_TIMEOUT (-15)
#define FTERR_EXCEPTION (-18)
#define FTERR_SEND (-21)
#define FTERR_NOT_SUPPORTED (-23)
#define FTERR_UNEXPECTED (-24)
#define FTERR_NO_AGENT_MODULE (-25)
#define FTERR_CRC (-27)
#define FTERR_SEQUENCE (-28)
/* A download's stream carried more bytes than the agent announced for the
 * file, or ended short of them (the file changed while it was read, or the
 * stream lost data); the destination is left as it was. */
#define FTERR_SIZE_MISMATCH (-29)
/* Win32 codes the engine itself returns. */
#define FT_WIN32_INVALID_HANDLE 6 /* a transfer function was given no transfer */
#define FT_WAIT_TIMEOUT 258       /* FTWaitForCompletion: the time passed first */

/* ---- transfer flags ---- */
#define FTF_COMPRESS 2 /* the data stream is packed */
#define FTF_TEXT 4     /* with FTF_COMPRESS: CR LF on this side, LF on the wire */

/* ---- records ---- */
#define FT_CAPS_SIZE 173u
/* The agent's capability record, as the open reply carries it. */
typedef struct __attribute__((packed)) FT_CAPS {
  uint32_t reserved;
  uint32_t capabilities; /* FTCAP_ bits */
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t buildNumber; /* 0: the agent is not Windows */
  uint32_t platform;    /* 1 Windows 95/98, 2 Windows NT, 0 other */
  uint8_t systemType;
  char computerName[16];
  char description[132];
} FT_CAPS;

/* Five values from the execute and execute-status replies. */
typedef struct FT_EXEC_STATUS {
  uint32_t running; /* nonzero while the program runs */
  uint32_t runId;   /* for FTQueryRemoteExecuteStatus */
  uint32_t exitCode;
  uint32_t processId;
  uint32_t reserved;
} FT_EXEC_STATUS;

typedef struct FT_FOLDER_SIZE {
  uint32_t folders;
  uint32_t files;
  uint64_t bytes;
} FT_FOLDER_SIZE;

/* FT_FILE_ENTRY and FT_DRIVE_ENTRY are records of the wire (61 + n and 58 + n
 * bytes); the listing callback receives them as they came (file times
 * already converted for agents that count seconds since 1970). The out
 * buffer of FTGetDriveInfo must have room for the largest drive entry a
 * reply can hold. */
#define FT_DRIVE_ENTRY_MAX 416

/* An icon of a remote item: width x height pixels, 32-bit 0xAARRGGBB, top row
 * first, alpha 0 where the icon is transparent. Freed with FTDestroyIcon. */
typedef struct FT_ICON {
  uint32_t width;
  uint32_t height;
  uint32_t* pixels;
} FT_ICON;

/* ---- sessions ---- */
ZELCOPY_API int FTOpenSession(const char* address, void* user, uint32_t replyTimeoutMs,
                              FT_CALLBACK callback, uint32_t bufferSize, FT_SESSION** session);
ZELCOPY_API int FTCloseSession(FT_SESSION* session);
ZELCOPY_API int FTGetCapabilities(FT_SESSION* session, FT_CAPS* caps);
/* One received file-transfer message: 1 routed (or ignored), 0 refused. */
ZELCOPY_API int FTReceiveData(const void* message, uint32_t size);

/* ---- remote operations ---- */
ZELCOPY_API int FTEnum(FT_SESSION* session, const char* path, int32_t mode, void* user);
ZELCOPY_API int FTFindFile(FT_SESSION* session, const uint8_t* searchRecord41, void* user);
ZELCOPY_API int FTGetDriveInfo(FT_SESSION* session, const char* drive, void* driveEntry);
ZELCOPY_API int FTGetFolderSize(FT_SESSION* session, const char* path, FT_FOLDER_SIZE* size);
/* window is accepted for compatibility and not used. */
ZELCOPY_API int FTGetIcon(FT_SESSION* session, const char* path, void* window, int32_t flags,
                          FT_ICON** first, FT_ICON** second);
ZELCOPY_API void FTDestroyIcon(FT_ICON* icon);
ZELCOPY_API int FTAttrib(FT_SESSION* session, const char* path, int32_t first, uint32_t second,
                         uint32_t* value);
ZELCOPY_API int FTDeleteFile(FT_SESSION* session, const char* path, int32_t option);
ZELCOPY_API int FTRenameFile(FT_SESSION* session, const char* oldPath, const char* newPath);
ZELCOPY_API int FTCreateNewFolder(FT_SESSION* session, const char* path);
ZELCOPY_API int FTCopyFile(FT_SESSION* session, const char* source, const char* destination,
                           int32_t option);
ZELCOPY_API int FTRemoteExecute(FT_SESSION* session, const char* commandLine, int32_t start,
                                FT_EXEC_STATUS* status);
ZELCOPY_API int FTQueryRemoteExecuteStatus(FT_SESSION* session, uint32_t runId,
                                           FT_EXEC_STATUS* status);
ZELCOPY_API int FTRegisterChangeNotification(FT_SESSION* session, int32_t filter, int32_t subtree,
                                             const char* path, uint32_t* notifyId);
ZELCOPY_API int FTCancelChangeNotification(FT_SESSION* session, uint32_t notifyId);

/* ---- the copy engine ---- */
/* Each returns at once with a copy handle (null only when no memory is left)
 * and moves the file on a thread of its own. */
ZELCOPY_API FT_TRANSFER* FTSendFile(FT_SESSION* session, int32_t flags, const char* localPath,
                                    const char* remotePath, void* user);
ZELCOPY_API FT_TRANSFER* FTGetFile(FT_SESSION* session, int32_t flags, const char* remotePath,
                                   const char* localPath, void* user);
/* 0 when the transfer has ended, FT_WAIT_TIMEOUT when the time passed first;
 * 0xFFFFFFFF waits without limit. */
ZELCOPY_API int FTWaitForCompletion(FT_TRANSFER* transfer, uint32_t milliseconds);
ZELCOPY_API int FTQueryCopyStatus(FT_TRANSFER* transfer);
ZELCOPY_API int FTCancel(FT_SESSION* session, FT_TRANSFER* transfer);
/* Frees the transfer; one still running is cancelled and waited for first. */
ZELCOPY_API int FTCloseCopyHandle(FT_TRANSFER* transfer);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_FTENGINE_ZELCOPY_H */
