/*
 * Supplies this library's message and dialog texts by number, and maps transport error codes to
 * those numbers. The texts come from one TextResources object, built on first use from the
 * built-in table kBuiltin together with a file looked up in the directory of this library.
 * linkText hands back views into that object, which is never freed, so the views stay valid until
 * the process ends. errorTextNumber is a plain switch and never touches the resources.
 */
#include "transport/link_texts.h"

#include "platform/modules/module_directory.h"
#include "platform/texts/text_resources.h"
#include "shared/transport_errors.h"

namespace zel::transport {

namespace {

using shared::transportErrorText;
namespace error = shared::transport_error;

// The fallback texts, keyed by text number. Many entries take the shared transport error text for
// the matching code, so the wording matches what transportErrorText gives elsewhere. Some texts
// use numbered inserts such as %1!s! and others a single %s, so each must be formatted the way its
// own markers expect.
const texts::BuiltinText kBuiltin[] = {
    {text_number::kCaption, "Marlvane"},
    {text_number::kPermissionTimedOut, transportErrorText(error::kPermissionTimedOut)},
    {text_number::kPermissionDenied, transportErrorText(error::kPermissionDenied)},
    {text_number::kPermissionUnavailable, transportErrorText(error::kPermissionUnavailable)},
    {text_number::kNetWareNotLoggedOn, "The user is not currently logged on."},
    {text_number::kNetWareInTree, "%1!s! in tree %2!s!"},
    {text_number::kNetWareTemplateMissing, "security template for %1!s! not found on %2!s!"},
    {text_number::kNetWareUnverifiable,
     "Unable to verify client's NetWare Security requirements on %1!s!."},
    {text_number::kNetWareInsufficientRights, "Insufficient access rights"},
    {text_number::kNetWareListCorrupt, "The NetWare Security Access Rights List is corrupt."},
    {text_number::kNetWareBadPassword, "Invalid security password"},
    {text_number::kNetWareUnavailable, "Unable to initialize the NetWare DLLs."},
    {text_number::kNetWareDirectoryUnreadable,
     "Unable to read Security Information for NetWare Directory Services."},
    {text_number::kNetWareNotConfigured,
     "NetWare Security is not properly configured on the client machine."},
    {text_number::kProxyStartFailed,
     "The communications module %1!s! could not be initialized (%2!s!).  Remote Control will "
     "not be available."},
    {text_number::kNoAgent, transportErrorText(error::kNoAgent)},
    {text_number::kNoSession, "Unable to establish a session with the remote control agent."},
    {text_number::kNoRights, transportErrorText(error::kNoRights)},
    {text_number::kRequestFailed, transportErrorText(error::kFailed)},
    {text_number::kConnected, "Connected to the client machine."},
    {text_number::kAgentBusy, transportErrorText(error::kAgentBusy)},
    {text_number::kNoViewPort, "Unable to connect to the view port on the client machine."},
    {text_number::kNoSecureSession, "Unable to establish a secure session with the client."},
    {text_number::kNoCertificate, transportErrorText(error::kNetWareMissing)},
    {text_number::kCertificateInvalid, transportErrorText(error::kNetWareUnreadable)},
    {text_number::kBadAddress, transportErrorText(error::kBadAddress)},
    {text_number::kLocalMachine, transportErrorText(error::kLocalMachine)},
    {text_number::kChannelHeld, transportErrorText(error::kChannelHeld)},
    {text_number::kNotSupported, transportErrorText(error::kNotSupported)},
    {text_number::kCertificateFrom,
     "Client is using Certificate-based security.  The certificate came from %s."},
    {text_number::kCertificateLibraryMissing,
     "Unable to load ksx.dll.  Certificate-based security will not be available."},
    {text_number::kCertificateInitialized,
     "Successfully initialized certificate-based security using authority %s."},
    {text_number::kCertificateNotReceived, "The client did not receive a certificate."},
    {text_number::kCertificateRejected,
     "The client certificate is either invalid, corrupt, or from a different certificate "
     "authority."},
    {text_number::kCertificateAuthenticated,
     "Authenticated to client using certificate-based security."},
    {text_number::kCertificateNotApproved,
     "Unable to initialize certificate-based security using authority '%s'. This console may "
     "not be approved to receive a certificate."},
    {text_number::kTryingCertificate, "Trying to initialize certificate-based security..."},
    {text_number::kNoCertificateAuthority,
     "There is no certificate authority specified for this machine."},
    {text_number::kCredentialsTitle, "Credentials Required"},
    {text_number::kCredentialsExplanation,
     "The currently logged-in user does not have rights to access the client machine.  You "
     "must provide the username, domain, and password of an account in the client's remote "
     "control operators group."},
    {text_number::kUserNameLabel, "&User name:"},
    {text_number::kDomainLabel, "&Domain:"},
    {text_number::kPasswordLabel, "&Password:"},
    {text_number::kOk, "OK"},
    {text_number::kCancel, "Cancel"},
    {text_number::kAskingPermission, "Asking for user's permission..."},
    {text_number::kAgentGoneDuringPermission,
     "The agent stopped answering while its user was being asked for permission."},
    {text_number::kAgentAnswerUnreadable,
     "The machine accepted the connection, but did not answer as a remote-control agent."},
    {text_number::kSessionLimit, transportErrorText(error::kSessionLimit)},
    {text_number::kPasswordTitle, "Password Required"},
    {text_number::kServerLabel, "&Server:"},
};

// Anchors the lookup of this library's directory.
const int kModuleAnchor = 0;

// Built at the first call; since C++11 a function-local static is initialized only once, even when
// threads make their first calls at the same time. The address of kModuleAnchor, an object inside
// this library, is what moduleDirectory is given to find that directory.
const texts::TextResources& resources() {
  // Never destroyed: texts may be wanted from static destructors.
  static const texts::TextResources* loaded = new texts::TextResources(
      texts::TextResources::load(kBuiltin, modules::moduleDirectory(&kModuleAnchor), "link.dll"));
  return *loaded;
}

}  // namespace

std::string_view linkText(uint32_t number) {
  // Only the first call pays for loading; each later call is a lookup in the loaded object.
  return resources().text(number);
}

// Several codes can share one text: kNoRights and kNoChannelRight both give kNoRights. A code
// without a case, such as error::kFailed, gives kRequestFailed, whose built-in text is
// transportErrorText(error::kFailed).
uint32_t errorTextNumber(int32_t code) {
  switch (code) {
    case error::kChannelHeld:
      return text_number::kChannelHeld;
    case error::kAgentBusy:
      return text_number::kAgentBusy;
    case error::kNoRights:
    case error::kNoChannelRight:
      return text_number::kNoRights;
    // The two NetWare codes map to the certificate text numbers kNoCertificate and
    // kCertificateInvalid, whose built-in texts are the transport texts for those NetWare codes.
    case error::kNetWareMissing:
      return text_number::kNoCertificate;
    case error::kNetWareUnreadable:
      return text_number::kCertificateInvalid;
    case error::kPermissionDenied:
      return text_number::kPermissionDenied;
    case error::kPermissionTimedOut:
      return text_number::kPermissionTimedOut;
    case error::kPermissionUnavailable:
      return text_number::kPermissionUnavailable;
    case error::kNotSupported:
      return text_number::kNotSupported;
    case error::kBadAddress:
      return text_number::kBadAddress;
    case error::kNoAgent:
      return text_number::kNoAgent;
    case error::kLocalMachine:
      return text_number::kLocalMachine;
    case error::kSessionLimit:
      return text_number::kSessionLimit;
    // Any code not listed, including ones added later, lands here, so the result is always a
    // number that has a built-in text.
    default:
      return text_number::kRequestFailed;
  }
}

}  // namespace zel::transport
