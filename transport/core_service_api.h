/* The one export of the core service client library ("zelgate.dll"), which
 * zellink loads by name when an agent refuses the console: it asks the
 * management core server to authorise a session with the agent `target` and
 * returns the session secret.
 *
 * `target` and the returned `secret` are wide strings allocated with the
 * platform's sysAllocString; the caller frees `target` and the secret with
 * sysFreeString. Results: 0 authorised (secret set), -10 the call did not
 * complete (credentials are needed), anything else: the core server's
 * refusal. Empty user name, password and domain mean the calling user's own
 * logon. */
#ifndef ZEL_TRANSPORT_CORE_SERVICE_API_H
#define ZEL_TRANSPORT_CORE_SERVICE_API_H

#include <stdint.h>
#include <uchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*ZelStartRemoteControlFunction)(const char* coreServer, char16_t* target,
                                                 char16_t** secret, const char* userName,
                                                 const char* password, const char* domain);

/* The export itself, as the library defines it. */
int32_t StartRemoteControl(const char* coreServer, char16_t* target, char16_t** secret,
                           const char* userName, const char* password, const char* domain);

#define ZEL_CORE_SERVICE_LIBRARY "zelgate.dll"
#define ZEL_CORE_SERVICE_START "StartRemoteControl"
#define ZEL_CORE_SERVICE_CREDENTIALS_NEEDED (-10)

#ifdef __cplusplus
}
#endif

#endif /* ZEL_TRANSPORT_CORE_SERVICE_API_H */
