#include "transport/certificate_security.h"

#include "shared/byte_order.h"
#include "transport/connect_context.h"
#include "transport/link_texts.h"

namespace zel::transport {

namespace {

using block::Element;
namespace element_type = block::element_type;

// The acceptance's rights and flags: bytes 2..5 and 6 of its second child.
constexpr size_t kRightsAt = 2;
constexpr size_t kUserSecurityAt = 6;

}  // namespace

std::optional<std::span<const uint8_t>> wrappedBlock(std::span<const uint8_t> wrapped) {
  if (wrapped.size() < kWrappedHeaderSize) return std::nullopt;
  // A reply's first byte carries the reply bit.
  if ((wrapped[0] & 0x7F) != 0 || wrapped[1] != kWrappedFunction) return std::nullopt;
  const size_t length = shared::loadU16(wrapped.data() + 6);
  if (length > wrapped.size() - kWrappedHeaderSize) return std::nullopt;
  return wrapped.subspan(kWrappedHeaderSize, length);
}

CertificateSecurity::CertificateSecurity()
    : cache_([this](const CertificateHandles& handles) {
        if (library_) library_->release(handles);
      }),
      clock_([] { return std::time(nullptr); }) {}

CertificateSecurity::~CertificateSecurity() {
  std::lock_guard lock(mutex_);
  releaseAllLocked();
}

CertificateSecurity& CertificateSecurity::instance() {
  static CertificateSecurity security;
  return security;
}

void CertificateSecurity::setClock(std::function<std::time_t()> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

std::string CertificateSecurity::authority() const {
  std::lock_guard lock(mutex_);
  return authority_;
}

void CertificateSecurity::releaseAllLocked() {
  cache_.clear();
  ownCertificate_.clear();
}

bool CertificateSecurity::initialize(const SecurityReport& report) {
  std::lock_guard lock(mutex_);
  if (initialized_) return true;
  if (failed_) return false;
  report(log_flags::kInformation, text_number::kTryingCertificate, {});
  library_ = CertificateLibrary::load();
  if (!library_) {
    failed_ = true;
    report(log_flags::kError, text_number::kCertificateLibraryMissing, {});
    return false;
  }
  authority_ = library_->authorityName();
  if (authority_.empty() || !credentialsLocked()) {
    failed_ = true;
    if (authority_.empty()) {
      report(log_flags::kError, text_number::kNoCertificateAuthority, {});
    } else {
      report(log_flags::kError, text_number::kCertificateNotApproved, authority_);
    }
    return false;
  }
  initialized_ = true;
  report(log_flags::kInformation, text_number::kCertificateInitialized, authority_);
  return true;
}

void CertificateSecurity::shutdown() {
  std::lock_guard lock(mutex_);
  releaseAllLocked();
  library_.reset();
  initialized_ = false;
  authority_.clear();
}

bool CertificateSecurity::credentialsLocked() {
  if (!library_) return false;
  const std::time_t now = clock_();
  const auto within = [&](void* certificate) {
    const auto period = library_->validity(certificate);
    return period && period->first <= now && now < period->second;
  };
  const CertificateCache::Entry& own = cache_.own();
  if (own.state == CertificateCache::State::kValid && within(own.handles.certificate)) return true;

  // Fresh credentials: every peer certificate learnt goes with the old ones.
  releaseAllLocked();
  const KsxFunctionTable& operations = library_->operations();
  if (operations.selectApplication(KSX_APPLICATION_ID) != 0) return false;
  std::optional<SecureBlock> secure = library_->secureBlock();
  if (!secure) return false;
  CertificateHandles handles;
  handles.certificate = operations.importCertificate(
      secure->certificate.data(), static_cast<uint32_t>(secure->certificate.size()));
  if (handles.certificate != nullptr) {
    handles.key = operations.certificateKey(handles.certificate, secure->privateKey.data(),
                                            static_cast<uint32_t>(secure->privateKey.size()));
  }
  std::fill(secure->privateKey.begin(), secure->privateKey.end(), uint8_t{0});
  if (handles.key == nullptr || !within(handles.certificate)) {
    library_->release(handles);
    return false;
  }
  cache_.setOwn(handles);
  ownCertificate_ = std::move(secure->certificate);
  parameter1_ = secure->parameter1;
  parameter2_ = secure->parameter2;
  return true;
}

std::optional<std::vector<uint8_t>> CertificateSecurity::serializeSigned(const Element& element) {
  const CertificateCache::Entry& own = cache_.own();
  if (own.state != CertificateCache::State::kValid) return std::nullopt;
  std::vector<uint8_t> out;
  const bool made = block::serialize(element, out, [&](std::span<const uint8_t> form) {
    return library_->sign(form, own.handles.key, parameter1_, parameter2_);
  });
  if (!made) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> CertificateSecurity::certificateRequest() {
  std::lock_guard lock(mutex_);
  if (!initialized_ || !credentialsLocked()) return std::nullopt;
  const uint16_t reserved = cache_.reserve();
  const Element request =
      Element::signedList(0, {Element::certificate(reserved, ownCertificate_), Element::raw({})});
  return serializeSigned(request);
}

BlockFailure CertificateSecurity::checkSigned(Element& element) {
  if (element.type != element_type::kSignedList) return BlockFailure::kMalformed;
  const KsxFunctionTable& operations = library_->operations();
  CertificateCache::Entry* entry = cache_.find(element.slot);
  if (entry != nullptr && entry->state == CertificateCache::State::kValid) {
    if (!library_->verify(element.signedForm, element.signature, entry->handles.key)) {
      return BlockFailure::kSignature;
    }
    element.slot = entry->id;
    return BlockFailure::kNone;
  }
  // Not known yet: the certificate must come with the list.
  const Element* brought = element.child(element_type::kCertificate);
  if (brought == nullptr) return BlockFailure::kMalformed;
  CertificateHandles peer;
  peer.certificate = operations.importCertificate(brought->bytes.data(),
                                                  static_cast<uint32_t>(brought->bytes.size()));
  if (peer.certificate != nullptr)
    peer.key = operations.certificateKey(peer.certificate, nullptr, 0);
  if (peer.key == nullptr) {
    library_->release(peer);
    return BlockFailure::kCertificate;
  }
  if (!library_->verify(element.signedForm, element.signature, peer.key)) {
    library_->release(peer);
    return BlockFailure::kSignature;
  }
  CertificateHandles authority;
  authority.certificate = library_->authorityCertificate(authority_);
  if (authority.certificate != nullptr) {
    authority.key = operations.certificateKey(authority.certificate, nullptr, 0);
  }
  const bool chained =
      authority.key != nullptr &&
      operations.verifyCertificate(peer.certificate, authority.certificate, authority.key) == 0;
  library_->release(authority);
  if (!chained) {
    library_->release(peer);
    return BlockFailure::kCertificate;
  }
  const uint16_t reserved =
      entry != nullptr && entry->state == CertificateCache::State::kReserved ? entry->id : 0;
  element.slot = cache_.store(reserved, peer, brought->slot);
  return BlockFailure::kNone;
}

Acceptance CertificateSecurity::acceptance(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  Acceptance result;
  if (!initialized_ || !library_) {
    result.failure = BlockFailure::kUnavailable;
    return result;
  }
  std::optional<std::vector<Element>> elements = block::parse(bytes);
  if (!elements || elements->empty()) {
    result.failure = BlockFailure::kMalformed;
    return result;
  }
  Element& first = elements->front();
  result.failure = checkSigned(first);
  if (result.failure != BlockFailure::kNone) return result;
  if (first.children.size() < 2 || first.children[1].type != element_type::kBytes ||
      first.children[1].bytes.size() <= kUserSecurityAt) {
    result.failure = BlockFailure::kMalformed;
    return result;
  }
  const std::vector<uint8_t>& grant = first.children[1].bytes;
  result.rights = shared::loadU32(grant.data() + kRightsAt);
  result.userSecurity = grant[kUserSecurityAt];
  result.slot = first.slot;
  return result;
}

std::optional<std::vector<uint8_t>> CertificateSecurity::wrap(uint16_t slot,
                                                              std::span<const uint8_t> plain) {
  std::lock_guard lock(mutex_);
  if (!initialized_ || !library_) return std::nullopt;
  const CertificateCache::Entry* entry = cache_.find(slot);
  if (entry == nullptr || entry->state != CertificateCache::State::kValid || slot == 0 ||
      slot == CertificateCache::kOwnId) {
    return std::nullopt;
  }
  const Element wrapped = Element::signedList(
      entry->peerId, {Element::raw(std::vector<uint8_t>(plain.begin(), plain.end()))});
  std::optional<std::vector<uint8_t>> body = serializeSigned(wrapped);
  if (!body) return std::nullopt;
  std::vector<uint8_t> out(kWrappedHeaderSize, 0);
  out[1] = kWrappedFunction;
  shared::storeU16(out.data() + 2, slot);
  shared::storeU16(out.data() + 6, static_cast<uint16_t>(body->size()));
  out.insert(out.end(), body->begin(), body->end());
  return out;
}

std::optional<std::vector<uint8_t>> CertificateSecurity::unwrap(std::span<const uint8_t> wrapped) {
  std::lock_guard lock(mutex_);
  if (!initialized_ || !library_) return std::nullopt;
  const std::optional<std::span<const uint8_t>> body = wrappedBlock(wrapped);
  if (!body) return std::nullopt;
  std::optional<std::vector<Element>> elements = block::parse(*body);
  if (!elements || elements->empty()) return std::nullopt;
  Element& first = elements->front();
  if (checkSigned(first) != BlockFailure::kNone) return std::nullopt;
  const Element* plain = first.child(element_type::kBytes);
  if (plain == nullptr) return std::nullopt;
  return plain->bytes;
}

}  // namespace zel::transport
