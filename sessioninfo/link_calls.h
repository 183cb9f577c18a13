// The transport functions the control calls, as a table so that a test can
// count or stand in for single calls while the rest go to zellink.
#pragma once

#include "transport/zellink.h"

namespace zel::sessinfo {

struct LinkCalls {
  decltype(&::GetClientHandleEx) getClientHandleEx = &::GetClientHandleEx;
  decltype(&::ConnectToClient) connectToClient = &::ConnectToClient;
  decltype(&::CloseClientHandle) closeClientHandle = &::CloseClientHandle;
  decltype(&::CancelTNMPRequest) cancelRequest = &::CancelTNMPRequest;
  decltype(&::RecvBuffer) recvBuffer = &::RecvBuffer;
  decltype(&::ReadLogMessage) readLogMessage = &::ReadLogMessage;
  decltype(&::GetTNMPErrorMessage) errorMessage = &::GetTNMPErrorMessage;
  decltype(&::GetSessionInfo) getSessionInfo = &::GetSessionInfo;
  decltype(&::GetClientOSType) getClientOSType = &::GetClientOSType;
  decltype(&::GetClientVersion) getClientVersion = &::GetClientVersion;
  decltype(&::GetClientAddrString) getClientAddrString = &::GetClientAddrString;
  decltype(&::GetViewerRights) getViewerRights = &::GetViewerRights;
  decltype(&::GetClientDescriptiveName) getClientDescriptiveName = &::GetClientDescriptiveName;
  decltype(&::SetClientDiagnostic) setClientDiagnostic = &::SetClientDiagnostic;
};

}  // namespace zel::sessinfo
