// The certificate and key work of the certificate library on OpenSSL:
// certificates in X.509 (DER on the wire, PEM in files), keys of any type
// OpenSSL signs with (the test authority makes P-256 keys), signatures over
// SHA-256. Used by the library's operations, by the zelksx tool and by the
// reference agent.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel::certlib {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Certificate certificateFromDer(std::span<const uint8_t> der);
std::vector<uint8_t> certificateToDer(X509* certificate);
// A private key in DER (PKCS #8 or the key type's own form).
Key privateKeyFromDer(std::span<const uint8_t> der);
std::vector<uint8_t> privateKeyToDer(EVP_PKEY* key);

// Every certificate of a PEM file; empty when it cannot be read.
std::vector<Certificate> readCertificates(const std::filesystem::path& file);
Key readPrivateKey(const std::filesystem::path& file);
// Writes PEM, readable by the owner only (a key must never be open to others).
bool writeCertificate(const std::filesystem::path& file, X509* certificate);
bool writePrivateKey(const std::filesystem::path& file, EVP_PKEY* key);

// The common name of the holder or of the issuer; empty when there is none.
std::string subjectName(X509* certificate);
std::string issuerName(X509* certificate);
// The validity period in seconds since 1970 (UTC).
std::optional<std::pair<int64_t, int64_t>> validity(X509* certificate);

// The SHA-256 signature of `data` with `key`; nothing on failure.
std::optional<std::vector<uint8_t>> sign(EVP_PKEY* key, std::span<const uint8_t> data);
bool verifySignature(EVP_PKEY* key, std::span<const uint8_t> data,
                     std::span<const uint8_t> signature);
// Whether `certificate` names `issuer` as its issuer, carries its signature
// made with `issuerKey`, and is valid at `now`.
bool verifyIssued(X509* certificate, X509* issuer, EVP_PKEY* issuerKey, std::time_t now);
// Whether `key` is the private key of `certificate`.
bool keyMatches(X509* certificate, EVP_PKEY* key);

// A new P-256 key.
Key makeKey();
// A certificate for `subject` with `key`'s public key, issued by `issuer`
// (null: self-issued, an authority) and signed with `issuerKey`, valid from
// `from` to `to`.
Certificate makeCertificate(const std::string& subject, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuerKey, std::time_t from, std::time_t to, bool authority);

}  // namespace zel::certlib
