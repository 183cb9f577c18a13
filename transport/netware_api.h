/* The calls zellink makes into the NetWare client libraries "CALWIN32.DLL"
 * (bindery and connections) and "NETWIN32.DLL" (directory services), as
 * this console declares them. Results: 0 success, anything else an error of
 * the client, unless said otherwise. Names are NUL-terminated; name buffers
 * hold NW_NAME_SIZE bytes. */
#ifndef ZEL_TRANSPORT_NETWARE_API_H
#define ZEL_TRANSPORT_NETWARE_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NW_CALLS_LIBRARY "CALWIN32.DLL"
#define NW_DIRECTORY_LIBRARY "NETWIN32.DLL"
#define NW_NAME_SIZE 260
#define NW_PROPERTY_SIZE 128
#define NW_OBJECT_USER 256
#define NW_OBJECT_GROUP 512
#define NW_CONTEXT_NAME 3 /* NWDSSetContext key: the name context */
#define NW_INVALID_CONTEXT 0xFFFFFFFFu
#define NW_READ_VALUES 1 /* NWDSRead: attribute names and values */

typedef uint32_t NWConnection;
typedef uint32_t NWContext;
typedef struct NWBuffer NWBuffer; /* a directory request or reply buffer */

/* CALWIN32 */
typedef int32_t (*NWCallsInitFunction)(void);
/* An existing connection to the server. */
typedef int32_t (*NWGetConnectionHandleFunction)(const char* server, NWConnection* connection);
/* 0 when the connection's user is a console operator of its server. */
typedef int32_t (*NWCheckConsolePrivilegesFunction)(NWConnection connection);
typedef int32_t (*NWAttachToFileServerFunction)(const char* server, NWConnection* connection);
typedef int32_t (*NWGetObjectNameFunction)(NWConnection connection, uint32_t objectId, char* name,
                                           uint16_t* objectType);
typedef int32_t (*NWGetConnectionNumberFunction)(NWConnection connection, uint16_t* number);
/* The object logged in on connection `number`. */
typedef int32_t (*NWGetConnectionInformationFunction)(NWConnection connection, uint16_t number,
                                                      char* objectName, uint16_t* objectType,
                                                      uint32_t* objectId);
/* Segment 1 of a property's value, NW_PROPERTY_SIZE bytes. */
typedef int32_t (*NWReadPropertyValueFunction)(NWConnection connection, const char* objectName,
                                               uint16_t objectType, const char* property,
                                               uint8_t* value);
/* 0 when `member` is in the set property of the object. */
typedef int32_t (*NWIsObjectInSetFunction)(NWConnection connection, const char* objectName,
                                           uint16_t objectType, const char* property,
                                           const char* member, uint16_t memberType);
typedef int32_t (*NWDetachFromFileServerFunction)(NWConnection connection);
typedef int32_t (*NWGetFileServerNameFunction)(NWConnection connection, char* name);
typedef int32_t (*NWVerifyObjectPasswordFunction)(NWConnection connection, const char* objectName,
                                                  uint16_t objectType, const char* password);

/* NETWIN32 */
typedef NWContext (*NWDSCreateContextFunction)(void);
/* 1 when the connection's server is in a directory tree, whose name it gives. */
typedef int32_t (*NWIsDSServerFunction)(NWConnection connection, char* tree);
typedef int32_t (*NWDSWhoAmIFunction)(NWContext context, char* name);
typedef int32_t (*NWDSSetContextFunction)(NWContext context, int32_t key, const void* value);
/* 1 when this workstation is authenticated to the tree. */
typedef int32_t (*NWIsDSAuthenticatedFunction)(const char* tree);
typedef int32_t (*NWGetNearestDirectoryServiceFunction)(const char* tree, NWConnection* connection);
typedef int32_t (*NWGetPreferredConnNameFunction)(char* name);
typedef int32_t (*NWDSAuthenticateFunction)(NWConnection connection);
typedef int32_t (*NWFreeConnectionSlotFunction)(NWConnection connection);
typedef int32_t (*NWDSFreeContextFunction)(NWContext context);
typedef int32_t (*NWDSMapIDToNameFunction)(NWContext context, NWConnection connection,
                                           uint32_t objectId, char* name);
typedef int32_t (*NWDSAllocBufFunction)(uint32_t size, NWBuffer** buffer);
typedef int32_t (*NWDSInitBufFunction)(NWContext context, uint32_t operation, NWBuffer* buffer);
typedef int32_t (*NWDSPutAttrNameFunction)(NWContext context, NWBuffer* buffer, const char* name);
/* Reads the attributes named in `names` of the object into `reply`. */
typedef int32_t (*NWDSReadFunction)(NWContext context, const char* object, uint32_t infoType,
                                    const NWBuffer* names, NWBuffer* reply);
typedef int32_t (*NWDSGetAttrCountFunction)(NWContext context, NWBuffer* reply, uint32_t* count);
/* The next attribute of the reply and the number of its values. */
typedef int32_t (*NWDSGetAttrNameFunction)(NWContext context, NWBuffer* reply, char* name,
                                           uint32_t* valueCount);
/* The size of the next value of the current attribute. */
typedef int32_t (*NWDSComputeAttrValSizeFunction)(NWContext context, NWBuffer* reply,
                                                  uint32_t* size);
/* The next value; `value` holds at least the size computed for it. */
typedef int32_t (*NWDSGetAttrValFunction)(NWContext context, NWBuffer* reply, void* value);
/* The class of the object ("User", "Group", "Organizational Unit", ...). */
typedef int32_t (*NWDSReadObjectInfoFunction)(NWContext context, const char* object,
                                              char* className);
typedef int32_t (*NWDSFreeBufFunction)(NWBuffer* buffer);
typedef int32_t (*NWDSVerifyObjectPasswordFunction)(NWContext context, const char* object,
                                                    const char* password);

#ifdef __cplusplus
}
#endif

#endif
