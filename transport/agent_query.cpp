#include "transport/agent_query.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/codes.h"
#include "shared/request_codes.h"
#include "shared/transport_errors.h"
#include "transport/connect_context.h"
#include "transport/link_texts.h"
#include "transport/session_messages.h"

namespace zel::transport {

namespace error = shared::transport_error;

namespace {

void putText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The view connection of a TCP session, keyed with `sessionKey`. A failure
// is only logged: the request link works without it.
void openViewConnection(SessionChannel& handle, std::string_view sessionKey) {
  const SessionReply reply = handle.request(
      shared::session_request::kOpenViewConnection,
      [&](shared::SessionArea& area) {
        std::memset(area.sessionKey, 0, sizeof(area.sessionKey));
        std::memcpy(area.sessionKey, sessionKey.data(),
                    std::min(sessionKey.size(), sizeof(area.sessionKey)));
      },
      nullptr);
  if (!reply.answered || reply.status != shared::session_status::kOk) {
    logLinkText(handle, log_flags::kErrorPopUp, text_number::kNoViewPort);
  }
}

}  // namespace

void storeQueryReply(shared::SessionArea& area, const shared::AgentQueryReply& reply) {
  area.agentVersion = reply.version;
  area.osType = reply.osType;
  std::memcpy(area.netWareIdentity, reply.netWareIdentity.data(), sizeof(area.netWareIdentity));
  if (reply.inUseReported) area.inUse = reply.inUse;
  area.agentFlags = static_cast<uint16_t>(reply.flags);
  area.loadedCodeType = reply.loadedCodeType;
  area.largestCodeBlock = reply.largestCodeBlock;
  area.architectureType = reply.architecture;
  area.codePage = reply.codePage;
  putText(area.machineName, sizeof(area.machineName), reply.hasNames ? reply.machineName : "");
  putText(area.userName, sizeof(area.userName), reply.hasNames ? reply.userName : "");
  area.securityType = 0;
  area.encryptionEnabled = 0;
}

int32_t queryAgent(SessionChannel& handle, std::string_view sessionKey) {
  shared::SessionArea& area = *handle.area();
  const bool tcp = area.protocolType == shared::protocol_type::kTcp;
  const std::vector<uint8_t> request = shared::encodeAgentQuery();
  std::vector<uint8_t> buffer(shared::kTransactionBufferSize);
  std::copy(request.begin(), request.end(), buffer.begin());
  const uint32_t length =
      handle.transact(buffer.data(), static_cast<uint32_t>(request.size()),
                      static_cast<uint32_t>(buffer.size()), kConnectStepTimeoutMs);
  const std::optional<shared::AgentQueryReply> reply =
      shared::decodeAgentQueryReply(std::span<const uint8_t>(buffer.data(), length));
  if (!reply) {
    // Over TCP the machine accepted the connection: something listens at the
    // agent's port but gave no valid answer, which is no missing agent.
    if (tcp) {
      logLinkText(handle, log_flags::kError, text_number::kAgentAnswerUnreadable);
      return error::kFailed;
    }
    // No TCP port took the connection and no datagram was answered.
    return error::kNoAgent;
  }
  if (reply->busy) {
    if (area.resetInProgress != 0) return error::kSuccess;
    logLinkText(handle, log_flags::kErrorPopUp, text_number::kAgentBusy);
    return error::kAgentBusy;
  }

  storeQueryReply(area, *reply);
  if ((reply->flags & shared::agent_flag::kBusy) != 0) {
    logLinkText(handle, log_flags::kErrorPopUp, text_number::kAgentBusy);
    return error::kAgentBusy;
  }
  if (tcp) openViewConnection(handle, sessionKey);
  return error::kSuccess;
}

}  // namespace zel::transport
