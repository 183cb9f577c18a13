#include "transport/certificate_library.h"

#include <dlfcn.h>

#include <cstring>

#include "shared/byte_order.h"
#include "transport/companion_files.h"

namespace zel::transport {

namespace {

constexpr size_t kAuthorityNameSize = 260;

}  // namespace

std::optional<SecureBlock> readSecureBlock(std::span<const uint8_t> block) {
  if (block.size() < KSX_SECURE_BLOCK_CERTIFICATE_AT) return std::nullopt;
  const auto field = [&](size_t at) { return shared::loadU32(block.data() + at); };
  const uint64_t certificateLength = field(KSX_SECURE_BLOCK_CERTIFICATE_LENGTH_AT);
  const uint64_t keyOffset = field(KSX_SECURE_BLOCK_KEY_OFFSET_AT);
  const uint64_t keyLength = field(KSX_SECURE_BLOCK_KEY_LENGTH_AT);
  if (certificateLength == 0 ||
      KSX_SECURE_BLOCK_CERTIFICATE_AT + certificateLength > block.size() || keyLength == 0 ||
      keyOffset + keyLength > block.size()) {
    return std::nullopt;
  }
  SecureBlock result;
  const auto certificate = block.subspan(KSX_SECURE_BLOCK_CERTIFICATE_AT, certificateLength);
  const auto key = block.subspan(keyOffset, keyLength);
  result.certificate.assign(certificate.begin(), certificate.end());
  result.privateKey.assign(key.begin(), key.end());
  result.parameter1 = field(KSX_SECURE_BLOCK_PARAMETER1_AT);
  result.parameter2 = field(KSX_SECURE_BLOCK_PARAMETER2_AT);
  return result;
}

std::unique_ptr<CertificateLibrary> CertificateLibrary::load() {
  auto loaded = std::make_unique<CertificateLibrary>();
  loaded->library_ = modules::Library::load(companionDirectory(), KSX_LIBRARY_NAME);
  if (!loaded->library_) return nullptr;
  // Once loaded, the library stays for the life of the process (as the core
  // service library does): what it keeps of the registry lives in it, and a
  // shut-down certificate security may be set up again.
  if (void* pinned =
          ::dlopen(loaded->library_.path().c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
    ::dlclose(pinned);
  }
  const auto getTable =
      reinterpret_cast<KsxGetFuncTableFunction>(loaded->library_.symbol(KSX_GET_FUNC_TABLE));
  loaded->getSecureBlock_ =
      reinterpret_cast<KsxGetSecureBlockFunction>(loaded->library_.symbol(KSX_GET_SECURE_BLOCK));
  loaded->freeSecureBlock_ =
      reinterpret_cast<KsxFreeSecureBlockFunction>(loaded->library_.symbol(KSX_FREE_SECURE_BLOCK));
  loaded->getSecurityCtrl_ =
      reinterpret_cast<KsxGetSecurityCtrlFunction>(loaded->library_.symbol(KSX_GET_SECURITY_CTRL));
  if (getTable == nullptr || loaded->getSecureBlock_ == nullptr ||
      loaded->freeSecureBlock_ == nullptr || loaded->getSecurityCtrl_ == nullptr) {
    return nullptr;
  }
  const KsxFunctionTable* table = nullptr;
  if (getTable(&table) != 0 || table == nullptr || table->size < sizeof(KsxFunctionTable)) {
    return nullptr;
  }
  // Every operation is needed; a table with a gap is as good as none.
  const void* const operations[] = {
      reinterpret_cast<const void*>(table->selectApplication),
      reinterpret_cast<const void*>(table->importCertificate),
      reinterpret_cast<const void*>(table->certificateKey),
      reinterpret_cast<const void*>(table->releaseCertificate),
      reinterpret_cast<const void*>(table->releaseKey),
      reinterpret_cast<const void*>(table->certificateInfo),
      reinterpret_cast<const void*>(table->releaseCertificateInfo),
      reinterpret_cast<const void*>(table->sign),
      reinterpret_cast<const void*>(table->releaseSignature),
      reinterpret_cast<const void*>(table->verifySignature),
      reinterpret_cast<const void*>(table->openDatabase),
      reinterpret_cast<const void*>(table->findIssuerCertificate),
      reinterpret_cast<const void*>(table->closeDatabase),
      reinterpret_cast<const void*>(table->verifyCertificate),
  };
  for (const void* operation : operations) {
    if (operation == nullptr) return nullptr;
  }
  loaded->table_ = table;
  return loaded;
}

std::string CertificateLibrary::authorityName() const {
  char name[kAuthorityNameSize] = {};
  if (getSecurityCtrl_(KSX_APPLICATION_ID, name, sizeof(name)) != 0) return {};
  return std::string(name, ::strnlen(name, sizeof(name)));
}

std::optional<SecureBlock> CertificateLibrary::secureBlock() const {
  uint8_t* block = nullptr;
  uint32_t length = 0;
  if (getSecureBlock_(KSX_APPLICATION_ID, KSX_APPLICATION_CODE, &block, &length) != 0 ||
      block == nullptr) {
    return std::nullopt;
  }
  std::optional<SecureBlock> read = readSecureBlock({block, length});
  freeSecureBlock_(block);
  return read;
}

void CertificateLibrary::release(const CertificateHandles& handles) const {
  if (handles.key != nullptr) table_->releaseKey(handles.key);
  if (handles.certificate != nullptr) table_->releaseCertificate(handles.certificate);
}

std::optional<std::vector<uint8_t>> CertificateLibrary::sign(std::span<const uint8_t> data,
                                                             void* privateKey, uint32_t parameter1,
                                                             uint32_t parameter2) const {
  uint8_t* signature = table_->sign(data.data(), static_cast<uint32_t>(data.size()), parameter1,
                                    parameter2, privateKey);
  if (signature == nullptr) return std::nullopt;
  const uint16_t length = shared::loadU16(signature);
  std::vector<uint8_t> bytes(signature + 2, signature + 2 + length);
  table_->releaseSignature(signature);
  return bytes;
}

bool CertificateLibrary::verify(std::span<const uint8_t> data, std::span<const uint8_t> signature,
                                void* publicKey) const {
  return publicKey != nullptr &&
         table_->verifySignature(data.data(), static_cast<uint32_t>(data.size()), signature.data(),
                                 static_cast<uint32_t>(signature.size()), publicKey) == 0;
}

std::optional<std::pair<int64_t, int64_t>> CertificateLibrary::validity(void* certificate) const {
  KsxCertificateInfo* info = table_->certificateInfo(certificate);
  if (info == nullptr) return std::nullopt;
  const std::pair<int64_t, int64_t> period{info->validFrom, info->validTo};
  table_->releaseCertificateInfo(info);
  return period;
}

void* CertificateLibrary::authorityCertificate(const std::string& authority) const {
  for (const char* name : {KSX_DATABASE_ISSUED, KSX_DATABASE_TRUSTED}) {
    KsxDatabase database = nullptr;
    if (table_->openDatabase(name, &database) != 0) continue;
    void* found = table_->findIssuerCertificate(database, authority.c_str());
    table_->closeDatabase(database);
    if (found != nullptr) return found;
  }
  return nullptr;
}

}  // namespace zel::transport
