// The transport functions the control calls, as a table so that a test can
// stand in for single calls (or for the session's transport) while the rest
// go to zellink.
#pragma once

#include <functional>
#include <memory>

#include "remoteview/session/view_transport.h"
#include "remoteview/session/zellink_transport.h"
#include "transport/zellink.h"

namespace zel::remoteview {

struct LinkCalls {
  decltype(&::GetClientHandleEx) getClientHandleEx = &::GetClientHandleEx;
  decltype(&::ConnectToClient) connectToClient = &::ConnectToClient;
  decltype(&::TerminateSessionWithClient) terminateSessionWithClient =
      &::TerminateSessionWithClient;
  decltype(&::CloseClientHandle) closeClientHandle = &::CloseClientHandle;
  decltype(&::CancelTNMPRequest) cancelRequest = &::CancelTNMPRequest;
  decltype(&::LogClientMessage) logClientMessage = &::LogClientMessage;
  decltype(&::GetClientOSType) getClientOSType = &::GetClientOSType;
  decltype(&::GetClientVersion) getClientVersion = &::GetClientVersion;
  decltype(&::GetClientArchitectureType) getClientArchitectureType = &::GetClientArchitectureType;
  decltype(&::GetClientDescriptiveName) getClientDescriptiveName = &::GetClientDescriptiveName;
  // The session's transport over a connected handle.
  std::function<std::unique_ptr<ViewTransport>(ClientHandle)> makeTransport =
      [](ClientHandle handle) { return std::make_unique<ZellinkTransport>(handle); };
};

}  // namespace zel::remoteview
