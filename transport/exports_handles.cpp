// Exports of the handle life cycle.
#include "shared/transport_errors.h"
#include "transport/call_guard.h"
#include "transport/client_connect.h"
#include "transport/link_state.h"
#include "transport/zellink.h"

using zel::transport::LinkState;
using zel::transport::SessionChannel;
using zel::transport::in_flight::guarded;
using zel::transport::in_flight::guardedVoid;
namespace error = zel::shared::transport_error;

namespace {

SessionChannel* lookUp(::ClientHandle value) {
  return LinkState::instance().find(value);
}

::ClientHandle toExport(SessionChannel* handle) {
  return reinterpret_cast<::ClientHandle>(handle);
}

}  // namespace

extern "C" {

ZELLINK_API ::ClientHandle GetClientHandleEx(const char* addressList, int32_t channelType,
                                             ZelKernelHandle abortEvent, int32_t* errorCode) {
  int32_t code = error::kFailed;
  ::ClientHandle result = guarded<::ClientHandle>(nullptr, [&] {
    return toExport(LinkState::instance().open(addressList, channelType, abortEvent, code));
  });
  if (errorCode != nullptr) *errorCode = code;
  return result;
}

ZELLINK_API ::ClientHandle GetClientHandle(const char* addressList, int32_t channelType) {
  return GetClientHandleEx(addressList, channelType, 0, nullptr);
}

ZELLINK_API int32_t ConnectToClient(::ClientHandle handle, ZelWindow owner,
                                    int32_t allowCoreService) {
  return guarded<int32_t>(error::kFailed, [&] {
    SessionChannel* found = lookUp(handle);
    if (found == nullptr || !found->usable()) return error::kFailed;
    return zel::transport::connectToClient(LinkState::instance(), *found, owner,
                                           allowCoreService != 0);
  });
}

ZELLINK_API void CloseClientHandle(::ClientHandle handle) {
  guardedVoid([&] {
    if (SessionChannel* found = lookUp(handle)) LinkState::instance().close(found);
  });
}

ZELLINK_API int32_t TerminateSessionWithClient(::ClientHandle handle) {
  return guarded<int32_t>(0, [&] {
    SessionChannel* found = lookUp(handle);
    if (found == nullptr) return 0;
    found->markTerminated();
    if (found->usable()) found->endSession();
    return 1;
  });
}

ZELLINK_API int32_t ResetClientHandle(::ClientHandle handle) {
  return guarded<int32_t>(0, [&] {
    SessionChannel* found = lookUp(handle);
    if (found == nullptr || !found->usable()) return 0;
    return zel::transport::resetClientHandle(LinkState::instance(), *found) ? 1 : 0;
  });
}

ZELLINK_API void ResetHandle(::ClientHandle handle) {
  guardedVoid([&] {
    SessionChannel* found = lookUp(handle);
    if (found != nullptr && found->usable()) {
      zel::transport::resetHandle(LinkState::instance(), *found);
    }
  });
}

ZELLINK_API void CancelTNMPRequest(::ClientHandle handle) {
  guardedVoid([&] {
    if (SessionChannel* found = lookUp(handle)) found->cancel();
  });
}

ZELLINK_API int32_t CancelTNMPRequestEx(const char* formattedAddress) {
  return guarded<int32_t>(0, [&] {
    if (formattedAddress == nullptr) return 0;
    int32_t cancelled = 0;
    for (SessionChannel* handle : LinkState::instance().clients().withAddress(formattedAddress)) {
      handle->cancel();
      cancelled = 1;
    }
    return cancelled;
  });
}

}  // extern "C"
