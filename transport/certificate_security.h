// Certificate-based security of this process: the certificate library, the
// console's credentials, the authority and the cache of peer certificates,
// and the blocks built and checked with them (the certificate request, the
// agent's acceptance, wrapped requests and replies).
//
// One instance serves the process (instance()); tests make their own. Every
// operation takes the instance's lock, so tools of one process negotiating
// at once never race on the cache or the credentials.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transport/certificate_cache.h"
#include "transport/certificate_library.h"
#include "transport/signed_block.h"

namespace zel::transport {

// Tells the operator how initialisation goes: log flags, the number of
// zellink's text and the argument its "%s" takes (may be empty).
using SecurityReport = std::function<void(uint32_t flags, uint32_t number, std::string_view)>;

// Why a signed list from the agent was refused.
enum class BlockFailure : int32_t {
  kNone = 0,
  kSignature = 1,    // the signature does not verify
  kCertificate = 2,  // the certificate does not chain to the authority, or is not valid now
  kMalformed = 3,    // not a signed list, no certificate where one is needed, unusable content
  kUnavailable = 4,  // certificate security is not initialised
};

struct Acceptance {
  BlockFailure failure = BlockFailure::kNone;
  uint32_t rights = 0;
  uint8_t userSecurity = 0;
  uint16_t slot = 0;  // this side's id of the agent's certificate
};

// The wrapped form's header: 0, 8, slot, 0, length of the block.
inline constexpr size_t kWrappedHeaderSize = 8;
inline constexpr uint8_t kWrappedFunction = 8;

// The block inside a wrapped reply (or request): nothing when the header is
// not that of a wrapped form or the block runs past the bytes.
std::optional<std::span<const uint8_t>> wrappedBlock(std::span<const uint8_t> wrapped);

class CertificateSecurity {
 public:
  CertificateSecurity();
  ~CertificateSecurity();
  CertificateSecurity(const CertificateSecurity&) = delete;
  CertificateSecurity& operator=(const CertificateSecurity&) = delete;

  static CertificateSecurity& instance();

  // Initialises once per process: loads the library, checks the console's
  // credentials and reports each step. A failure is final for this
  // instance: later calls report failure without trying again.
  bool initialize(const SecurityReport& report);
  // Releases everything held and unloads the library.
  void shutdown();

  // The certificate request's block: the console's certificate under a
  // newly reserved slot, signed. Nothing when the credentials cannot be had.
  std::optional<std::vector<uint8_t>> certificateRequest();
  // Checks the agent's acceptance block and takes the rights and flags of
  // its second child.
  Acceptance acceptance(std::span<const uint8_t> block);
  // The wrapped form of `plain` for the session whose slot is `slot`.
  std::optional<std::vector<uint8_t>> wrap(uint16_t slot, std::span<const uint8_t> plain);
  // The plain reply inside a wrapped reply; nothing when it does not verify.
  std::optional<std::vector<uint8_t>> unwrap(std::span<const uint8_t> wrapped);

  std::string authority() const;
  // For tests: the clock that decides whether the console's certificate is
  // still valid, and a look at the cache.
  void setClock(std::function<std::time_t()> clock);
  template <typename Look>
  void inspectCache(Look look) {
    std::lock_guard lock(mutex_);
    look(cache_);
  }

 private:
  // Makes sure the console's certificate and key are held and valid now.
  bool credentialsLocked();
  // Parses the signed list `element` from the agent (see the class comment
  // of block::Element): verifies it, learns a certificate it brings and
  // replaces its slot by this side's id.
  BlockFailure checkSigned(block::Element& element);
  std::optional<std::vector<uint8_t>> serializeSigned(const block::Element& element);
  void releaseAllLocked();

  mutable std::mutex mutex_;
  std::unique_ptr<CertificateLibrary> library_;
  CertificateCache cache_;
  bool initialized_ = false;
  bool failed_ = false;
  uint32_t parameter1_ = 0;
  uint32_t parameter2_ = 0;
  std::string authority_;
  std::vector<uint8_t> ownCertificate_;  // as the secure block gave it
  std::function<std::time_t()> clock_;
};

}  // namespace zel::transport
