// zellink's own texts by number, taken from the catalogue in the user's
// language beside the library when one is installed ("<LLL>link.cat").
#pragma once

#include <cstdint>
#include <string_view>

namespace zel::transport {

namespace text_number {
inline constexpr uint32_t kCaption = 6;
inline constexpr uint32_t kPermissionTimedOut = 7;
inline constexpr uint32_t kPermissionDenied = 10;
inline constexpr uint32_t kPermissionUnavailable = 11;
inline constexpr uint32_t kNetWareNotLoggedOn = 13;
inline constexpr uint32_t kNetWareInTree = 14;
inline constexpr uint32_t kNetWareTemplateMissing = 15;
inline constexpr uint32_t kNetWareUnverifiable = 16;
inline constexpr uint32_t kNetWareInsufficientRights = 17;
inline constexpr uint32_t kNetWareListCorrupt = 18;
inline constexpr uint32_t kNetWareBadPassword = 19;
inline constexpr uint32_t kNetWareUnavailable = 20;
inline constexpr uint32_t kNetWareDirectoryUnreadable = 21;
inline constexpr uint32_t kNetWareNotConfigured = 22;
inline constexpr uint32_t kProxyStartFailed = 23;
inline constexpr uint32_t kNoAgent = 29;
inline constexpr uint32_t kNoSession = 30;
inline constexpr uint32_t kNoRights = 31;
inline constexpr uint32_t kRequestFailed = 32;
inline constexpr uint32_t kConnected = 33;
inline constexpr uint32_t kAgentBusy = 34;
inline constexpr uint32_t kNoViewPort = 35;
inline constexpr uint32_t kNoSecureSession = 36;
inline constexpr uint32_t kNoCertificate = 37;
inline constexpr uint32_t kCertificateInvalid = 42;
inline constexpr uint32_t kBadAddress = 44;
inline constexpr uint32_t kLocalMachine = 45;
inline constexpr uint32_t kChannelHeld = 46;
inline constexpr uint32_t kNotSupported = 47;
inline constexpr uint32_t kCertificateFrom = 48;
inline constexpr uint32_t kCertificateLibraryMissing = 49;
inline constexpr uint32_t kCertificateInitialized = 50;
inline constexpr uint32_t kCertificateNotReceived = 51;
inline constexpr uint32_t kCertificateRejected = 52;
inline constexpr uint32_t kCertificateAuthenticated = 53;
inline constexpr uint32_t kCertificateNotApproved = 54;
inline constexpr uint32_t kTryingCertificate = 55;
inline constexpr uint32_t kNoCertificateAuthority = 56;
// The dialogs' texts.
inline constexpr uint32_t kCredentialsTitle = 100;
inline constexpr uint32_t kCredentialsExplanation = 101;
inline constexpr uint32_t kUserNameLabel = 102;
inline constexpr uint32_t kDomainLabel = 103;
inline constexpr uint32_t kPasswordLabel = 104;
inline constexpr uint32_t kOk = 105;
inline constexpr uint32_t kCancel = 106;
inline constexpr uint32_t kAskingPermission = 107;
inline constexpr uint32_t kAgentGoneDuringPermission = 108;
inline constexpr uint32_t kAgentAnswerUnreadable = 109;
inline constexpr uint32_t kSessionLimit = 110;
inline constexpr uint32_t kPasswordTitle = 111;
inline constexpr uint32_t kServerLabel = 112;
}  // namespace text_number

// The text numbered `number`; empty when neither the catalogue nor the
// built-in table has it. Valid for the life of the process.
std::string_view linkText(uint32_t number);

// The number of the text that explains an open or connect error code.
uint32_t errorTextNumber(int32_t code);

}  // namespace zel::transport
