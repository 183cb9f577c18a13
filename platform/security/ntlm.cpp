#include "platform/security/ntlm.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>

#include <algorithm>

#include "platform/security/gss_status.h"
#include "platform/security/ntlm_token_check.h"

#if defined(__SANITIZE_ADDRESS__)
// The NTLM mechanism (gss-ntlmssp 1.2) leaks a few small allocations per
// context inside the library, and loading it leaks one in the Kerberos
// plugin loader. Leak checking ignores what those allocated; allocations are
// recorded with full stacks so that the module can be recognised behind the
// crypto library it calls.
extern "C" const char* __asan_default_options();
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gssntlmssp.so\nleak:krb5int_open_plugin\n";
}
#endif

namespace zel::security {

namespace {

// 1.3.6.1.4.1.311.2.2.10, the NTLM security mechanism.
gss_OID_desc ntlmMechanism = {10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};
gss_OID_set_desc ntlmOnly = {1, &ntlmMechanism};

gss_buffer_desc bufferOf(std::span<const uint8_t> bytes) {
  gss_buffer_desc buffer;
  buffer.length = bytes.size();
  buffer.value = const_cast<uint8_t*>(bytes.data());
  return buffer;
}

// A text with its terminating NUL counted: the mechanism copies texts with
// strndup, which may look at the byte after the given length.
gss_buffer_desc bufferOf(const std::string& text) {
  gss_buffer_desc buffer;
  buffer.length = text.size() + 1;
  buffer.value = const_cast<char*>(text.c_str());
  return buffer;
}

// Takes the bytes out of a buffer the mechanism allocated, and releases it.
std::vector<uint8_t> takeBuffer(gss_buffer_desc& buffer) {
  const auto* bytes = static_cast<const uint8_t*>(buffer.value);
  std::vector<uint8_t> out(bytes, bytes + buffer.length);
  OM_uint32 minor = 0;
  gss_release_buffer(&minor, &buffer);
  return out;
}

// A name released with its owner.
struct Name {
  gss_name_t name = GSS_C_NO_NAME;
  ~Name() {
    OM_uint32 minor = 0;
    if (name != GSS_C_NO_NAME) gss_release_name(&minor, &name);
  }
};

}  // namespace

struct NtlmCredentials::Handle {
  gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
};

NtlmCredentials::NtlmCredentials(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

NtlmCredentials::~NtlmCredentials() {
  OM_uint32 minor = 0;
  if (handle_->credentials != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &handle_->credentials);
}

std::shared_ptr<NtlmCredentials> NtlmCredentials::acquire(Role role, std::string_view user,
                                                          std::string_view domain,
                                                          std::string_view password,
                                                          std::string* error) {
  auto handle = std::make_unique<Handle>();
  OM_uint32 minor = 0;
  OM_uint32 major = 0;
  if (role == Role::kInitiator && !user.empty()) {
    std::string qualified =
        domain.empty() ? std::string(user) : std::string(domain) + "\\" + std::string(user);
    Name name;
    gss_buffer_desc text = bufferOf(qualified);
    major = gss_import_name(&minor, &text, GSS_C_NT_USER_NAME, &name.name);
    if (!GSS_ERROR(major)) {
      std::string secretText(password);
      gss_buffer_desc secret = bufferOf(secretText);
      major =
          gss_acquire_cred_with_password(&minor, name.name, &secret, GSS_C_INDEFINITE, &ntlmOnly,
                                         GSS_C_INITIATE, &handle->credentials, nullptr, nullptr);
    }
  } else {
    major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &ntlmOnly,
                             role == Role::kInitiator ? GSS_C_INITIATE : GSS_C_ACCEPT,
                             &handle->credentials, nullptr, nullptr);
  }
  if (GSS_ERROR(major)) {
    if (error != nullptr) *error = gssError("acquiring credentials", major, minor, &ntlmMechanism);
    return nullptr;
  }
  return std::shared_ptr<NtlmCredentials>(new NtlmCredentials(std::move(handle)));
}

struct NtlmContext::State {
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  Name target;
  Name peer;
  OM_uint32 flags = 0;
};

NtlmContext::NtlmContext(Role role, std::shared_ptr<NtlmCredentials> credentials)
    : role_(role), credentials_(std::move(credentials)), state_(std::make_unique<State>()) {}

NtlmContext::~NtlmContext() {
  OM_uint32 minor = 0;
  if (state_->context != GSS_C_NO_CONTEXT) {
    gss_delete_sec_context(&minor, &state_->context, GSS_C_NO_BUFFER);
  }
}

std::unique_ptr<NtlmContext> NtlmContext::initiator(std::shared_ptr<NtlmCredentials> credentials,
                                                    const ContextRequest& request) {
  if (!credentials) return nullptr;
  std::unique_ptr<NtlmContext> context(new NtlmContext(Role::kInitiator, std::move(credentials)));
  std::string target = request.target.empty() ? "host@localhost" : request.target;
  gss_buffer_desc text = bufferOf(target);
  OM_uint32 minor = 0;
  if (GSS_ERROR(gss_import_name(&minor, &text, GSS_C_NT_HOSTBASED_SERVICE,
                                &context->state_->target.name))) {
    return nullptr;
  }
  if (request.confidentiality) context->state_->flags |= GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG;
  if (request.replayDetection) context->state_->flags |= GSS_C_REPLAY_FLAG;
  return context;
}

std::unique_ptr<NtlmContext> NtlmContext::acceptor(std::shared_ptr<NtlmCredentials> credentials) {
  if (!credentials) return nullptr;
  return std::unique_ptr<NtlmContext>(new NtlmContext(Role::kAcceptor, std::move(credentials)));
}

StepResult NtlmContext::step(std::span<const uint8_t> peerToken) {
  StepResult result;
  if (complete_) {
    result.error = "the context is established already";
    return result;
  }
  // An initiator's later rounds take the peer's challenge; the mechanism
  // gets it only when it holds together.
  if (role_ == Role::kInitiator && state_->context != GSS_C_NO_CONTEXT &&
      !wellFormedChallenge(peerToken)) {
    result.error = "the peer's challenge is malformed";
    return result;
  }
  if (role_ == Role::kAcceptor && peerToken.empty()) {
    result.error = "no token from the peer";
    return result;
  }
  gss_buffer_desc input = bufferOf(peerToken);
  gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  OM_uint32 granted = 0;
  OM_uint32 major = 0;
  const gss_cred_id_t credentials = credentials_->handle().credentials;
  if (role_ == Role::kInitiator) {
    major = gss_init_sec_context(&minor, credentials, &state_->context, state_->target.name,
                                 &ntlmMechanism, state_->flags, 0, GSS_C_NO_CHANNEL_BINDINGS,
                                 peerToken.empty() ? GSS_C_NO_BUFFER : &input, nullptr, &output,
                                 &granted, nullptr);
  } else {
    Name peer;
    major = gss_accept_sec_context(&minor, &state_->context, credentials, &input,
                                   GSS_C_NO_CHANNEL_BINDINGS, &peer.name, nullptr, &output,
                                   &granted, nullptr, nullptr);
    if (major == GSS_S_COMPLETE) std::swap(state_->peer.name, peer.name);
  }
  result.token = takeBuffer(output);
  if (GSS_ERROR(major)) {
    result.token.clear();
    result.error = gssError("establishing the context", major, minor, &ntlmMechanism);
    return result;
  }
  if (major & GSS_S_CONTINUE_NEEDED) {
    result.status = StepStatus::kContinue;
    return result;
  }
  complete_ = true;
  canSeal_ = (granted & GSS_C_CONF_FLAG) != 0;
  result.status = StepStatus::kComplete;
  return result;
}

std::string NtlmContext::peerName() const {
  if (state_->peer.name == GSS_C_NO_NAME) return {};
  OM_uint32 minor = 0;
  gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
  if (GSS_ERROR(gss_display_name(&minor, state_->peer.name, &text, nullptr))) return {};
  std::vector<uint8_t> bytes = takeBuffer(text);
  std::string name(bytes.begin(), bytes.end());
  // The mechanism counts the terminating NUL in the name's length.
  while (!name.empty() && name.back() == '\0')
    name.pop_back();
  return name;
}

std::optional<std::vector<uint8_t>> NtlmContext::seal(std::span<const uint8_t> body) {
  if (!complete_ || !canSeal_) return std::nullopt;
  gss_buffer_desc input = bufferOf(body);
  gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  int confidential = 0;
  OM_uint32 major =
      gss_wrap(&minor, state_->context, 1, GSS_C_QOP_DEFAULT, &input, &confidential, &output);
  if (GSS_ERROR(major)) return std::nullopt;
  std::vector<uint8_t> wrapped = takeBuffer(output);
  if (confidential == 0 || wrapped.size() != body.size() + kSignatureSize) return std::nullopt;
  // The mechanism puts the signature first; the wire wants it last.
  std::rotate(wrapped.begin(), wrapped.begin() + kSignatureSize, wrapped.end());
  return wrapped;
}

std::optional<std::vector<uint8_t>> NtlmContext::unseal(std::span<const uint8_t> sealed) {
  if (!complete_ || !canSeal_ || sealed.size() < kSignatureSize) return std::nullopt;
  std::vector<uint8_t> wrapped(sealed.end() - kSignatureSize, sealed.end());
  wrapped.insert(wrapped.end(), sealed.begin(), sealed.end() - kSignatureSize);
  gss_buffer_desc input = bufferOf(wrapped);
  gss_buffer_desc output = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  int confidential = 0;
  OM_uint32 major = gss_unwrap(&minor, state_->context, &input, &output, &confidential, nullptr);
  if (GSS_ERROR(major)) return std::nullopt;
  std::vector<uint8_t> body = takeBuffer(output);
  if (confidential == 0) return std::nullopt;
  return body;
}

}  // namespace zel::security
