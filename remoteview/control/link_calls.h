// The transport functions the control calls, as a table so that a test can
// stand in for single calls (or for the session's transport) while the rest
// go to zellink; and the start of the session thread, which a test can make
// fail as a system out of threads would.
#pragma once

#include <functional>
#include <memory>
#include <thread>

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
  // Starts a thread running body; throws std::system_error when none can be
  // made.
  std::function<std::thread(std::function<void()> body)> startThread =
      [](std::function<void()> body) { return std::thread(std::move(body)); };
};

}  // namespace zel::remoteview
