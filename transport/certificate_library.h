// The certificate security library "KSX.DLL", loaded by name beside zellink
// on first need, with its four exports and its table of operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "certlib/ksx_interface.h"
#include "platform/modules/library.h"
#include "transport/certificate_cache.h"

namespace zel::transport {

// The console's credentials as the secure block gives them.
struct SecureBlock {
  std::vector<uint8_t> certificate;
  std::vector<uint8_t> privateKey;
  uint32_t parameter1 = 0;
  uint32_t parameter2 = 0;
};

// Reads the secure block's fields; nothing when a field points outside it.
std::optional<SecureBlock> readSecureBlock(std::span<const uint8_t> block);

class CertificateLibrary {
 public:
  // The library with every export and a table of the expected size; null
  // when it or any part of it is missing.
  static std::unique_ptr<CertificateLibrary> load();

  const KsxFunctionTable& operations() const { return *table_; }

  // The authority's name for the console's application (empty: none).
  std::string authorityName() const;
  // The console's secure block; nothing when the library has none.
  std::optional<SecureBlock> secureBlock() const;

  void release(const CertificateHandles& handles) const;
  // The signature of `data` with the console's key; nothing on failure.
  std::optional<std::vector<uint8_t>> sign(std::span<const uint8_t> data, void* privateKey,
                                           uint32_t parameter1, uint32_t parameter2) const;
  bool verify(std::span<const uint8_t> data, std::span<const uint8_t> signature,
              void* publicKey) const;
  // The validity period of a certificate (seconds since 1970), or nothing.
  std::optional<std::pair<int64_t, int64_t>> validity(void* certificate) const;
  // The authority's certificate from the issued, then the trusted database.
  void* authorityCertificate(const std::string& authority) const;

 private:
  modules::Library library_;
  const KsxFunctionTable* table_ = nullptr;
  KsxGetSecureBlockFunction getSecureBlock_ = nullptr;
  KsxFreeSecureBlockFunction freeSecureBlock_ = nullptr;
  KsxGetSecurityCtrlFunction getSecurityCtrl_ = nullptr;
};

}  // namespace zel::transport
