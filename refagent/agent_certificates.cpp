#include "refagent/agent_certificates.h"

#include <ctime>

#include "refagent/agent_wire.h"

namespace zel::refagent {

namespace {

// Element types and layout, as the agent reads and writes them.
constexpr uint8_t kSignedType = 2;
constexpr uint8_t kRawType = 6;
constexpr uint8_t kCertificateType = 32;
constexpr size_t kSignedHeader = 7;
constexpr size_t kCertificateHeader = 5;
constexpr size_t kRequestBlockAt = 4;
constexpr size_t kAcceptanceAt = 10;
constexpr uint16_t kCertificateInvalid = 0xFFF5;
constexpr uint16_t kNoCertificate = 0xFFF6;
constexpr uint8_t kWrappedFunction = 8;
constexpr size_t kWrappedHeader = 8;
constexpr size_t kLargestSignature = 1024;
constexpr size_t kConsolesKept = 64;

// One signed list as the agent reads it.
struct SignedList {
  uint16_t slot = 0;
  std::vector<uint8_t> covered;  // what the signature covers
  std::vector<uint8_t> signature;
  // The children: type, the slot of a certificate, the content.
  struct Child {
    uint8_t type = 0;
    uint16_t slot = 0;
    std::vector<uint8_t> content;
  };
  std::vector<Child> children;
};

std::optional<SignedList> readSignedList(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + kSignedHeader > bytes.size()) return std::nullopt;
  const size_t length = get16(bytes, at);
  const size_t signatureLength = get16(bytes, at + 5);
  if (bytes[at + 2] != kSignedType || length > bytes.size() - at ||
      length < kSignedHeader + signatureLength || signatureLength == 0 ||
      signatureLength > kLargestSignature) {
    return std::nullopt;
  }
  SignedList list;
  list.slot = get16(bytes, at + 3);
  const size_t childrenEnd = at + length - signatureLength;
  list.covered.assign(bytes.begin() + static_cast<long>(at),
                      bytes.begin() + static_cast<long>(childrenEnd));
  put16(list.covered, 0, static_cast<uint16_t>(list.covered.size()));
  put16(list.covered, 5, 0);
  list.signature.assign(bytes.begin() + static_cast<long>(childrenEnd),
                        bytes.begin() + static_cast<long>(at + length));
  for (size_t child = at + kSignedHeader; child + 3 <= childrenEnd;) {
    const size_t childLength = get16(bytes, child);
    if (childLength < 3 || childLength > childrenEnd - child) return std::nullopt;
    SignedList::Child read;
    read.type = bytes[child + 2];
    size_t contentAt = child + 3;
    if (read.type == kCertificateType) {
      if (childLength < kCertificateHeader) return std::nullopt;
      read.slot = get16(bytes, child + 3);
      contentAt = child + kCertificateHeader;
    }
    read.content.assign(bytes.begin() + static_cast<long>(contentAt),
                        bytes.begin() + static_cast<long>(child + childLength));
    list.children.push_back(std::move(read));
    child += childLength;
  }
  return list;
}

void appendElement(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& head,
                   const std::vector<uint8_t>& content) {
  const size_t at = out.size();
  out.resize(at + 3);
  put16(out, at, static_cast<uint16_t>(3 + head.size() + content.size()));
  out[at + 2] = type;
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), content.begin(), content.end());
}

std::vector<uint8_t> u16Bytes(uint16_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

}  // namespace

std::unique_ptr<AgentCertificates> AgentCertificates::load(const std::filesystem::path& certificate,
                                                           const std::filesystem::path& privateKey,
                                                           const std::filesystem::path& authority,
                                                           std::string* error) {
  auto loaded = std::make_unique<AgentCertificates>();
  auto own = certlib::readCertificates(certificate);
  auto issuer = certlib::readCertificates(authority);
  loaded->key_ = certlib::readPrivateKey(privateKey);
  if (own.empty() || issuer.empty() ||
      !certlib::keyMatches(own.front().get(), loaded->key_.get())) {
    if (error != nullptr) *error = "cannot read the agent's certificate, key or authority";
    return nullptr;
  }
  loaded->certificate_ = std::move(own.front());
  loaded->authority_ = std::move(issuer.front());
  loaded->der_ = certlib::certificateToDer(loaded->certificate_.get());
  return loaded;
}

std::string AgentCertificates::authorityName() const {
  return certlib::subjectName(authority_.get());
}

std::vector<uint8_t> AgentCertificates::signedList(uint16_t slot,
                                                   const std::vector<uint8_t>& children) const {
  std::vector<uint8_t> list(kSignedHeader, 0);
  put16(list, 0, static_cast<uint16_t>(kSignedHeader + children.size()));
  list[2] = kSignedType;
  put16(list, 3, slot);
  list.insert(list.end(), children.begin(), children.end());
  const auto signature = certlib::sign(key_.get(), list);
  if (!signature) return {};
  put16(list, 0, static_cast<uint16_t>(list.size() + signature->size()));
  put16(list, 5, static_cast<uint16_t>(signature->size()));
  list.insert(list.end(), signature->begin(), signature->end());
  return list;
}

std::vector<uint8_t> AgentCertificates::answerCertificateRequest(
    const AgentProfile& profile, const std::vector<uint8_t>& request) {
  std::vector<uint8_t> answer(std::max<size_t>(request.size(), 100), 0);
  answer[0] = 0x80;
  answer[1] = request.size() > 1 ? request[1] : 2;
  answer[9] = profile.securityType;
  std::lock_guard lock(mutex_);
  const auto refuse = [&](uint16_t code) {
    ++counters_.requestsRefused;
    put16(answer, 2, code);
    return answer;
  };
  const std::optional<SignedList> list = readSignedList(request, kRequestBlockAt);
  if (!list) return refuse(kNoCertificate);
  const SignedList::Child* brought = nullptr;
  for (const auto& child : list->children) {
    if (child.type == kCertificateType) brought = &child;
  }
  if (brought == nullptr) return refuse(kNoCertificate);
  Console console;
  console.certificate = certlib::certificateFromDer(brought->content);
  if (!console.certificate) return refuse(kCertificateInvalid);
  console.key.reset(X509_get_pubkey(console.certificate.get()));
  certlib::Key authorityKey(X509_get_pubkey(authority_.get()));
  if (!certlib::verifySignature(console.key.get(), list->covered, list->signature) ||
      !certlib::verifyIssued(console.certificate.get(), authority_.get(), authorityKey.get(),
                             std::time(nullptr))) {
    return refuse(kCertificateInvalid);
  }
  console.consoleId = brought->slot;
  if (++lastId_ == 0 || lastId_ == 0xFFFF) lastId_ = 0x100;
  const uint16_t ownId = lastId_;
  const uint16_t consoleId = console.consoleId;
  consoles_[ownId] = std::move(console);
  // Consoles forgotten oldest first, so that a flood of requests stays bounded.
  while (consoles_.size() > kConsolesKept)
    consoles_.erase(consoles_.begin());
  ++counters_.requestsAccepted;

  std::vector<uint8_t> grant(7, 0);
  put32(grant, 2, profile.rights);
  grant[6] = profile.userSecurity;
  std::vector<uint8_t> children;
  appendElement(children, kCertificateType, u16Bytes(ownId), der_);
  appendElement(children, kRawType, {}, grant);
  const std::vector<uint8_t> block = signedList(consoleId, children);
  answer.resize(std::max(answer.size(), kAcceptanceAt + block.size()));
  put16(answer, 2, 0);
  put32(answer, 4, profile.rights);
  answer[8] = profile.userSecurity;
  std::copy(block.begin(), block.end(), answer.begin() + static_cast<long>(kAcceptanceAt));
  return answer;
}

bool AgentCertificates::isWrapped(const std::vector<uint8_t>& request) {
  return request.size() >= kWrappedHeader && request[0] == 0 && request[1] == kWrappedFunction;
}

std::optional<std::vector<uint8_t>> AgentCertificates::unwrap(const std::vector<uint8_t>& request,
                                                              uint16_t& slot) {
  std::lock_guard lock(mutex_);
  const size_t length = get16(request, 6);
  std::optional<SignedList> list;
  if (isWrapped(request) && length <= request.size() - kWrappedHeader) {
    list = readSignedList(
        std::vector<uint8_t>(request.begin() + kWrappedHeader,
                             request.begin() + static_cast<long>(kWrappedHeader + length)),
        0);
  }
  const auto console = list ? consoles_.find(list->slot) : consoles_.end();
  if (console == consoles_.end() ||
      !certlib::verifySignature(console->second.key.get(), list->covered, list->signature)) {
    ++counters_.wrappedRefused;
    return std::nullopt;
  }
  for (const auto& child : list->children) {
    if (child.type == kRawType) {
      ++counters_.wrappedRequests;
      slot = list->slot;
      return child.content;
    }
  }
  ++counters_.wrappedRefused;
  return std::nullopt;
}

std::vector<uint8_t> AgentCertificates::wrap(uint16_t slot, const std::vector<uint8_t>& plain) {
  uint16_t consoleId = 0;
  {
    std::lock_guard lock(mutex_);
    const auto console = consoles_.find(slot);
    if (console != consoles_.end()) consoleId = console->second.consoleId;
  }
  std::vector<uint8_t> children;
  appendElement(children, kRawType, {}, plain);
  const std::vector<uint8_t> block = signedList(consoleId, children);
  std::vector<uint8_t> reply(kWrappedHeader, 0);
  reply[0] = 0x80;
  reply[1] = kWrappedFunction;
  put16(reply, 2, slot);
  put16(reply, 6, static_cast<uint16_t>(block.size()));
  reply.insert(reply.end(), block.begin(), block.end());
  return reply;
}

CertificateCounters AgentCertificates::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

}  // namespace zel::refagent
