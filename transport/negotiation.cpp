#include "transport/negotiation.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/identity.h"
#include "shared/agent_requests.h"
#include "shared/byte_order.h"
#include "shared/code_download.h"
#include "shared/codes.h"
#include "transport/certificate_negotiation.h"
#include "transport/link_dialogs.h"
#include "transport/link_texts.h"
#include "transport/security_paths.h"
#include "transport/session_messages.h"

namespace zel::transport {

namespace result = shared::negotiation_result;
namespace security = shared::security_type;

namespace {

constexpr uint32_t kOldAgentVersion = 3;
constexpr uint32_t kRightsOldAgentsLack = 0x20 | 0x40 | 0x80;
constexpr int32_t kNetWareNoUser = -14;  // no user logged on at the agent: not a failure
constexpr int32_t kNtUnsupported = 6;    // the proxy's answer to a request it does not serve
constexpr size_t kCertificateRequestAt = 4;

// One negotiation: the request buffer that each reply overwrites and each
// further request re-sends with its head rewritten.
class Negotiation {
 public:
  Negotiation(SessionChannel& handle, ConnectContext& context)
      : handle_(handle),
        context_(context),
        area_(*handle.area()),
        buffer_(shared::kTransactionBufferSize, 0) {
    first_ = shared::encodeNegotiationRequest(offered_, 0, system::computerName());
    restoreFirstRequest();
  }

  int32_t run();

 private:
  // Sends the buffer offering `offered_`; the decoded reply, or nothing.
  std::optional<shared::NegotiationReply> send();
  // Result 0: takes what the agent granted.
  int32_t accepted(const shared::NegotiationReply& reply);
  // Result 2 (and 0xFFF7 after the operator gave credentials): follows the
  // type the agent wants. Nothing to go on negotiating, else the end code.
  std::optional<int32_t> useType(const shared::NegotiationReply& reply);
  void echoSequence(uint16_t sequence) { echo_ = sequence; }
  // The request as first built (a certificate request overwrote it).
  void restoreFirstRequest() {
    std::copy(first_.begin(), first_.end(), buffer_.begin());
    requestLength_ = first_.size();
  }

  SessionChannel& handle_;
  ConnectContext& context_;
  shared::SessionArea& area_;
  std::vector<uint8_t> first_;
  std::vector<uint8_t> buffer_;
  size_t requestLength_ = 0;
  size_t replyLength_ = 0;
  uint8_t offered_ = security::kNtAuthentication;
  std::optional<uint16_t> echo_;  // bytes 4..5 of the next request, when rewritten
};

std::optional<shared::NegotiationReply> Negotiation::send() {
  buffer_[0] = 0;
  buffer_[1] = 2;
  buffer_[2] = offered_;
  buffer_[3] = 0;
  if (echo_) shared::storeU16(&buffer_[4], *echo_);
  echo_.reset();
  const uint32_t length =
      handle_.transact(buffer_.data(), static_cast<uint32_t>(requestLength_),
                       static_cast<uint32_t>(buffer_.size()), kConnectStepTimeoutMs);
  if (handle_.lastExchangeCancelled()) handle_.markNegotiationCancelled();
  replyLength_ = length;
  return shared::decodeNegotiationReply(std::span<const uint8_t>(buffer_.data(), length));
}

int32_t Negotiation::accepted(const shared::NegotiationReply& reply) {
  if (reply.securityType == security::kNetWare) {
    const int32_t netWare = evaluateNetWareSecurity(handle_, context_.owner, reply.userSecurity);
    if (netWare != 0 && netWare != kNetWareNoUser) return netWare;
    offered_ = security::kNetWare;
  } else if (reply.securityType == security::kCertificate) {
    // What an earlier negotiation granted does not carry over to an agent
    // whose block does not verify.
    area_.viewerRights = 0;
    area_.userSecurity = 0;
    const Acceptance acceptance =
        acceptCertificate(handle_, std::span<const uint8_t>(buffer_.data(), replyLength_));
    if (acceptance.failure != BlockFailure::kNone) {
      logLinkText(handle_, log_flags::kError, text_number::kCertificateRejected);
      return result::kCertificateInvalid;
    }
    storeRights(area_, acceptance.rights);
    area_.userSecurity = acceptance.userSecurity;
    logLinkText(handle_, log_flags::kInformation, text_number::kCertificateAuthenticated);
  } else {
    storeRights(area_, reply.rights);
    area_.userSecurity = reply.userSecurity;
  }
  area_.negotiated = 1;
  area_.securityType = offered_;
  return 0;
}

std::optional<int32_t> Negotiation::useType(const shared::NegotiationReply& reply) {
  if (handle_.channel() == static_cast<int32_t>(shared::ChannelType::Reserved)) {
    storeRights(area_, reply.rights);
    area_.userSecurity = reply.userSecurity;
    area_.securityType = reply.securityType;
    area_.negotiated = 1;
    return 0;
  }
  area_.negotiationSequence = reply.sequence;
  if (requestLength_ != first_.size()) restoreFirstRequest();
  echoSequence(reply.sequence);
  const uint8_t wanted = reply.securityType;
  switch (wanted) {
    case security::kNone:
      echoSequence(0);
      area_.securityType = security::kNone;
      area_.encryptionEnabled = 0;
      offered_ = security::kNone;
      return std::nullopt;
    case security::kNtAuthentication:
    case security::kNtAuthenticationPlain: {
      area_.encryptionEnabled = wanted == security::kNtAuthentication ? 1 : 0;
      offered_ = wanted;
      const int32_t authenticated = authenticateNt(handle_, context_.credentials);
      if (authenticated != 0 && authenticated != kNtUnsupported) return std::nullopt;
      if (area_.loadedCodeType != shared::code_type::kNtAgent) return result::kCredentialsRequired;
      // The proxy's exchange moved the sequence on: the agent expects the new value.
      echoSequence(area_.negotiationSequence);
      return std::nullopt;
    }
    case security::kCertificate: {
      const std::optional<std::vector<uint8_t>> request =
          certificateRequest(handle_, reply.authorityText);
      if (!request || request->size() > buffer_.size() - kCertificateRequestAt) {
        return result::kCredentialsRequired;
      }
      // The block takes the place of the sequence value and the name.
      echo_.reset();
      std::copy(request->begin(), request->end(), buffer_.begin() + kCertificateRequestAt);
      requestLength_ = kCertificateRequestAt + request->size();
      offered_ = wanted;
      return std::nullopt;
    }
    case security::kSessionKey:
      echoSequence(0);
      area_.securityType = security::kSessionKey;
      area_.encryptionEnabled = 1;
      offered_ = security::kSessionKey;
      return std::nullopt;
    default:
      offered_ = wanted;
      return std::nullopt;
  }
}

int32_t Negotiation::run() {
  int busyRetries = 0;
  for (int round = 0; round < kNegotiationRoundLimit; ++round) {
    const std::optional<shared::NegotiationReply> reply = send();
    if (!reply) return result::kNoAnswer;
    switch (reply->result) {
      case result::kAccepted:
        return accepted(*reply);
      case result::kAcceptedWhileBusy:
        if (area_.resetInProgress == 0) return result::kBusy;
        area_.negotiated = 1;
        area_.securityType = reply->securityType;
        return 0;
      case result::kUseSecurityType:
        if (std::optional<int32_t> end = useType(*reply)) return *end;
        break;
      case result::kCredentialsRequired: {
        area_.negotiationSequence = 0;
        // The password goes; the user and domain stay, so that asking again
        // after a wrong password only needs the password again.
        {
          shared::CredentialsRecord kept{};
          std::memcpy(kept.userName, context_.credentials.userName, sizeof kept.userName);
          std::memcpy(kept.domain, context_.credentials.domain, sizeof kept.domain);
          context_.credentials = kept;
        }
        if (offered_ != security::kNtAuthentication &&
            offered_ != security::kNtAuthenticationPlain) {
          return result::kCredentialsRequired;
        }
        if (!askForCredentials(context_.owner, handle_.formattedAddress(), context_.credentials)) {
          return result::kCredentialsRequired;
        }
        if (std::optional<int32_t> end = useType(*reply)) return *end;
        break;
      }
      case result::kBusy:
        if (busyRetries++ >= kBusyRetries) return result::kBusy;
        if (!handle_.pause(kBusyPauseMs)) return result::kNoAnswer;
        break;
      case result::kCertificateInvalid:
        logLinkText(handle_, log_flags::kError, text_number::kCertificateRejected);
        return reply->result;
      case result::kNoCertificate:
        logLinkText(handle_, log_flags::kError, text_number::kCertificateNotReceived);
        return reply->result;
      default:
        return reply->result;
    }
  }
  return result::kNoAnswer;
}

}  // namespace

void storeRights(shared::SessionArea& area, uint32_t rights) {
  if (area.osType == shared::os_type::kReducedOld && area.agentVersion < kOldAgentVersion) {
    rights &= ~kRightsOldAgentsLack;
  }
  area.viewerRights = rights;
}

int32_t negotiate(SessionChannel& handle, ConnectContext& context) {
  return Negotiation(handle, context).run();
}

}  // namespace zel::transport
