// libksx.so: the certificate library's exports and its table of operations,
// on OpenSSL. No exception leaves an export; failures are results.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <system_error>

#include "certlib/ksx_crypto.h"
#include "certlib/ksx_interface.h"
#include "certlib/ksx_settings.h"
#include "shared/byte_order.h"

// C linkage and default visibility keep the four export names unmangled and visible to lookup by
// name through the dynamic loader.
#define KSX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace zel::certlib;

// A database: the certificates of the PEM files of its folder.
struct Database {
  // Owns the certificates; closeDatabase frees them by deleting the Database, while handles from
  // findIssuerCertificate hold their own references.
  std::vector<Certificate> certificates;
};

// Wraps each operation so that any exception, such as std::bad_alloc from a vector, becomes the
// given failure value; with noexcept and the catch-all, no exception crosses the C interface.
template <typename Result, typename Body>
Result guarded(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// Handles are the OpenSSL objects themselves passed through void*; these casts turn them back.
X509* asCertificate(KsxCertificate handle) {
  return static_cast<X509*>(handle);
}
EVP_PKEY* asKey(KsxKey handle) {
  return static_cast<EVP_PKEY*>(handle);
}

int32_t selectApplication(const char* applicationId) {
  // Whether an application is known is decided by applicationKnown from the settings; a null
  // identifier gives -1.
  return guarded<int32_t>(
      -1, [&] { return applicationId != nullptr && applicationKnown(applicationId) ? 0 : -1; });
}

KsxCertificate importCertificate(const uint8_t* bytes, uint32_t length) {
  return guarded<KsxCertificate>(nullptr, [&]() -> KsxCertificate {
    if (bytes == nullptr) return nullptr;
    // release hands the parsed certificate to the caller, who returns it with releaseCertificate;
    // bad DER, trailing bytes or zero length give null.
    return certificateFromDer({bytes, length}).release();
  });
}

KsxKey certificateKey(KsxCertificate certificate, const uint8_t* privateKey,
                      uint32_t privateKeyLength) {
  return guarded<KsxKey>(nullptr, [&]() -> KsxKey {
    if (certificate == nullptr) return nullptr;
    // X509_get_pubkey returns a new reference, so a public-key handle is released with releaseKey
    // just like a private one.
    if (privateKey == nullptr) return X509_get_pubkey(asCertificate(certificate));
    Key key = privateKeyFromDer({privateKey, privateKeyLength});
    // Unparseable bytes leave `key` null, which keyMatches rejects; on a mismatch the parsed key
    // is freed when `key` goes out of scope.
    if (!keyMatches(asCertificate(certificate), key.get())) return nullptr;
    return key.release();
  });
}

void releaseCertificate(KsxCertificate certificate) {
  // X509_free here and EVP_PKEY_free below do nothing on null, so releasing a null handle has no
  // effect.
  X509_free(asCertificate(certificate));
}

void releaseKey(KsxKey key) {
  EVP_PKEY_free(asKey(key));
}

KsxCertificateInfo* certificateInfo(KsxCertificate certificate) {
  return guarded<KsxCertificateInfo*>(nullptr, [&]() -> KsxCertificateInfo* {
    if (certificate == nullptr) return nullptr;
    X509* x509 = asCertificate(certificate);
    const auto period = validity(x509);
    if (!period) return nullptr;
    // nothrow new turns an allocation failure into null instead of an exception, and the `{}`
    // zero-fills both name arrays.
    auto* info = new (std::nothrow) KsxCertificateInfo{};
    if (info == nullptr) return nullptr;
    info->validFrom = period->first;
    info->validTo = period->second;
    const std::string issuer = issuerName(x509);
    const std::string subject = subjectName(x509);
    // At most 255 bytes are copied, so the last byte stays the zero from initialisation and both
    // names are always terminated; longer names are cut.
    std::strncpy(info->issuer, issuer.c_str(), sizeof(info->issuer) - 1);
    std::strncpy(info->subject, subject.c_str(), sizeof(info->subject) - 1);
    return info;
  });
}

void releaseCertificateInfo(KsxCertificateInfo* info) {
  // delete pairs with the new in certificateInfo; a null pointer is accepted.
  delete info;
}

uint8_t* signData(const uint8_t* data, uint32_t length, uint32_t parameter1, uint32_t,
                  KsxKey privateKey) {
  return guarded<uint8_t*>(nullptr, [&]() -> uint8_t* {
    // Only KSX_DIGEST_SHA256 is accepted as parameter 1; parameter 2 is ignored.
    if (data == nullptr || privateKey == nullptr || parameter1 != KSX_DIGEST_SHA256) {
      return nullptr;
    }
    const auto signature = sign(asKey(privateKey), {data, length});
    // The length must fit the u16 prefix. For a 71-byte signature the buffer is 73 bytes: the
    // length 71 in the first two, then the signature.
    if (!signature || signature->size() > 0xFFFF) return nullptr;
    // malloc pairs with free in releaseSignature.
    auto* buffer = static_cast<uint8_t*>(std::malloc(2 + signature->size()));
    if (buffer == nullptr) return nullptr;
    zel::shared::storeU16(buffer, static_cast<uint16_t>(signature->size()));
    std::memcpy(buffer + 2, signature->data(), signature->size());
    return buffer;
  });
}

void releaseSignature(uint8_t* signature) {
  std::free(signature);
}

int32_t verifyData(const uint8_t* data, uint32_t length, const uint8_t* signature,
                   uint32_t signatureLength, KsxKey publicKey) {
  return guarded<int32_t>(-1, [&] {
    if (data == nullptr || signature == nullptr) return -1;
    // A null key reaches verifySignature, which returns false, so it gives -1 just like a bad
    // signature.
    return verifySignature(asKey(publicKey), {data, length}, {signature, signatureLength}) ? 0 : -1;
  });
}

int32_t openDatabase(const char* name, KsxDatabase* database) {
  return guarded<int32_t>(-1, [&] {
    if (name == nullptr || database == nullptr) return -1;
    *database = nullptr;
    // databaseFolder maps the name to a folder; an unknown name or a path that is not a directory
    // fails.
    const auto folder = databaseFolder(name);
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) return -1;
    auto opened = std::make_unique<Database>();
    // Only regular files ending in .pem are read, and each contributes all the certificates it
    // holds; a file that cannot be opened contributes none.
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
      if (entry.path().extension() != ".pem" || !entry.is_regular_file(error)) continue;
      for (Certificate& certificate : readCertificates(entry.path())) {
        opened->certificates.push_back(std::move(certificate));
      }
    }
    // An error reported through `error` fails the whole open; the half-filled Database is then
    // freed by its unique_ptr and *database stays null.
    if (error) return -1;
    *database = opened.release();
    return 0;
  });
}

KsxCertificate findIssuerCertificate(KsxDatabase database, const char* issuer) {
  return guarded<KsxCertificate>(nullptr, [&]() -> KsxCertificate {
    if (database == nullptr || issuer == nullptr) return nullptr;
    // Linear search for an exact common-name match; the first match wins, and that order follows
    // directory iteration, which is unspecified.
    for (const Certificate& certificate : static_cast<Database*>(database)->certificates) {
      if (subjectName(certificate.get()) == issuer) {
        // The up-ref makes the returned handle a reference of its own: the caller releases it with
        // releaseCertificate, and it stays valid after closeDatabase.
        X509_up_ref(certificate.get());
        return certificate.get();
      }
    }
    return nullptr;
  });
}

void closeDatabase(KsxDatabase database) {
  delete static_cast<Database*>(database);
}

int32_t verifyCertificate(KsxCertificate certificate, KsxCertificate issuer, KsxKey issuerKey) {
  return guarded<int32_t>(-1, [&] {
    // Null handles make verifyIssued return false, giving -1; the check uses the current
    // wall-clock time.
    return verifyIssued(asCertificate(certificate), asCertificate(issuer), asKey(issuerKey),
                        std::time(nullptr))
               ? 0
               : -1;
  });
}

// Static table handed out by pointer; `size` lets a caller tell how large this library's table is.
const KsxFunctionTable kTable{
    .size = sizeof(KsxFunctionTable),
    .selectApplication = selectApplication,
    .importCertificate = importCertificate,
    .certificateKey = certificateKey,
    .releaseCertificate = releaseCertificate,
    .releaseKey = releaseKey,
    .certificateInfo = certificateInfo,
    .releaseCertificateInfo = releaseCertificateInfo,
    .sign = signData,
    .releaseSignature = releaseSignature,
    .verifySignature = verifyData,
    .openDatabase = openDatabase,
    .findIssuerCertificate = findIssuerCertificate,
    .closeDatabase = closeDatabase,
    .verifyCertificate = verifyCertificate,
};

}  // namespace

KSX_EXPORT int32_t KSX_GetFuncTable(const KsxFunctionTable** table) {
  // Nothing here can throw, so this export needs no guarded wrapper; every call returns the same
  // table pointer.
  if (table == nullptr) return -1;
  *table = &kTable;
  return 0;
}

KSX_EXPORT int32_t KSX_GetSecureBlock(const char* applicationId, const char* applicationCode,
                                      uint8_t** block, uint32_t* length) {
  return guarded<int32_t>(-1, [&] {
    if (applicationId == nullptr || applicationCode == nullptr || block == nullptr ||
        length == nullptr) {
      return -1;
    }
    *block = nullptr;
    *length = 0;
    // Both paths come from the settings for this identifier and code; if either is missing the
    // call fails.
    const auto certificateAt = certificateFile(applicationId, applicationCode);
    const auto keyAt = privateKeyFile(applicationId, applicationCode);
    if (!certificateAt || !keyAt) return -1;
    std::vector<Certificate> certificates = readCertificates(*certificateAt);
    Key key = readPrivateKey(*keyAt);
    // Only the first certificate of the file is used, and it must belong to the key.
    if (certificates.empty() || !keyMatches(certificates.front().get(), key.get())) return -1;
    const std::vector<uint8_t> certificate = certificateToDer(certificates.front().get());
    std::vector<uint8_t> keyBytes = privateKeyToDer(key.get());
    if (certificate.empty() || keyBytes.empty()) return -1;
    // The certificate starts at byte 28 and the key follows it: a 500-byte certificate and a
    // 138-byte key put the key at 528 and make the block 666 bytes.
    const size_t keyAtOffset = KSX_SECURE_BLOCK_CERTIFICATE_AT + certificate.size();
    const size_t size = keyAtOffset + keyBytes.size();
    // calloc zero-fills the block; free in KSX_FreeSecureBlock releases it.
    auto* bytes = static_cast<uint8_t*>(std::calloc(1, size));
    if (bytes == nullptr) return -1;
    using zel::shared::storeU32;
    // The total size goes first because KSX_FreeSecureBlock reads it back to know how much to
    // wipe.
    storeU32(bytes, static_cast<uint32_t>(size));
    storeU32(bytes + 4, KSX_SECURE_BLOCK_FORMAT);
    storeU32(bytes + KSX_SECURE_BLOCK_PARAMETER1_AT, KSX_DIGEST_SHA256);
    storeU32(bytes + KSX_SECURE_BLOCK_PARAMETER2_AT, 0);
    storeU32(bytes + KSX_SECURE_BLOCK_KEY_OFFSET_AT, static_cast<uint32_t>(keyAtOffset));
    storeU32(bytes + KSX_SECURE_BLOCK_KEY_LENGTH_AT, static_cast<uint32_t>(keyBytes.size()));
    storeU32(bytes + KSX_SECURE_BLOCK_CERTIFICATE_LENGTH_AT,
             static_cast<uint32_t>(certificate.size()));
    std::memcpy(bytes + KSX_SECURE_BLOCK_CERTIFICATE_AT, certificate.data(), certificate.size());
    std::memcpy(bytes + keyAtOffset, keyBytes.data(), keyBytes.size());
    // Wipes this function's copy of the key; the block keeps the key until KSX_FreeSecureBlock.
    OPENSSL_cleanse(keyBytes.data(), keyBytes.size());
    *block = bytes;
    *length = static_cast<uint32_t>(size);
    return 0;
  });
}

KSX_EXPORT void KSX_FreeSecureBlock(uint8_t* block) {
  if (block == nullptr) return;
  // The wipe length is taken from the block's first field, so the block must come from
  // KSX_GetSecureBlock with that field unchanged.
  const uint32_t size = zel::shared::loadU32(block);
  OPENSSL_cleanse(block, size);
  std::free(block);
}

KSX_EXPORT int32_t KSX_GetSecurityCtrl(const char* applicationId, char* buffer, uint32_t size) {
  return guarded<int32_t>(-1, [&] {
    if (applicationId == nullptr || buffer == nullptr || size == 0) return -1;
    // The buffer is made an empty string first, so every later failure leaves it empty.
    buffer[0] = '\0';
    const auto name = authorityName(applicationId);
    if (!name) return -1;
    // Longer names are cut to size - 1 bytes and always terminated: with size 8, a 14-byte name
    // gives its first 7 bytes and a NUL.
    const size_t length = std::min<size_t>(name->size(), size - 1);
    std::memcpy(buffer, name->data(), length);
    buffer[length] = '\0';
    return 0;
  });
}
