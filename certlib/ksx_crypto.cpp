/*
 * Wraps OpenSSL for the certificate library: it moves certificates and private keys between DER
 * bytes, PEM files and owning handles, reads common names and validity periods, signs and verifies
 * data, checks that one certificate was issued by another, and makes P-256 keys and v3
 * certificates. Local helpers are shared across these paths: digestFor picks the digest for
 * signing, verifying and certificate signing alike, privateFile gives both PEM writers an
 * owner-only file, and commonName serves both name lookups. Failures come back as an empty vector
 * or string, nullopt, a null handle or false.
 */
#include "certlib/ksx_crypto.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace zel::certlib {

namespace {

// Lets a Bio own its BIO so every early return frees it; for a privateFile result, freeing it also
// closes the file.
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// Frees the digest context on each return path of sign and verifySignature, the failing ones
// included.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// Copies the first common-name entry into a 256-byte buffer, so longer names come back cut to 255
// bytes; a null name or a missing entry (a negative length) gives an empty string.
std::string commonName(X509_NAME* name) {
  if (name == nullptr) return {};
  char text[256] = {};
  const int length = X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof(text));
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// Keys whose signature scheme has its own digest take none from the caller.
const EVP_MD* digestFor(EVP_PKEY* key) {
  // Ed25519 and Ed448 hash the whole message inside the signature scheme and must be given a null
  // digest; every other key type, such as the P-256 keys makeKey creates, gets SHA-256.
  const int id = EVP_PKEY_get_base_id(key);
  return id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
}

// Opens `file` for writing, created or emptied, readable by the owner only.
Bio privateFile(const std::filesystem::path& file) {
  // The 0600 mode given to open applies only when the file is new, and O_CLOEXEC keeps the
  // descriptor out of any program this process later executes.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // Narrows an existing file that has wider permissions, which the mode given to open would leave
  // as it was.
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return nullptr;
  }
  // On success fdopen owns the descriptor and closing the stream closes it; on failure the
  // descriptor is still ours, hence the close.
  FILE* stream = ::fdopen(fd, "w");
  if (stream == nullptr) {
    ::close(fd);
    return nullptr;
  }
  // BIO_CLOSE makes freeing the BIO close the stream; if no BIO is made, the stream is closed here
  // so it does not leak.
  Bio bio(BIO_new_fp(stream, BIO_CLOSE));
  if (!bio) std::fclose(stream);
  return bio;
}

// ASN1_TIME_set rewrites the field in place and returns it, or null when it fails.
bool setTime(ASN1_TIME* field, std::time_t when) {
  return ASN1_TIME_set(field, when) != nullptr;
}

}  // namespace

// d2i_X509 takes its length as a long, so input above INT32_MAX is refused to keep that length
// exact even where long has 32 bits; empty input is refused outright.
Certificate certificateFromDer(std::span<const uint8_t> der) {
  if (der.empty() || der.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  const unsigned char* at = der.data();
  // d2i_X509 advances `at` past the bytes it parsed; the check below compares it with the end, so
  // a valid certificate followed by even one extra byte gives null.
  Certificate certificate(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
  // Trailing bytes are not part of a certificate.
  if (certificate && at != der.data() + der.size()) return nullptr;
  return certificate;
}

// With a null output pointer i2d_X509 allocates the encoding itself; it is copied out and the
// OpenSSL buffer released.
std::vector<uint8_t> certificateToDer(X509* certificate) {
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(certificate, &bytes);
  if (length <= 0) return {};
  std::vector<uint8_t> der(bytes, bytes + length);
  OPENSSL_free(bytes);
  return der;
}

// d2i_AutoPrivateKey works out the key type from the encoding, so RSA, EC and other keys all load
// through this one call.
Key privateKeyFromDer(std::span<const uint8_t> der) {
  if (der.empty() || der.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  const unsigned char* at = der.data();
  return Key(d2i_AutoPrivateKey(nullptr, &at, static_cast<long>(der.size())));
}

std::vector<uint8_t> privateKeyToDer(EVP_PKEY* key) {
  unsigned char* bytes = nullptr;
  const int length = i2d_PrivateKey(key, &bytes);
  if (length <= 0) return {};
  std::vector<uint8_t> der(bytes, bytes + length);
  // Wipes OpenSSL's copy of the key before freeing it; the returned vector still holds the key,
  // and wiping it is the caller's task.
  OPENSSL_clear_free(bytes, static_cast<size_t>(length));
  return der;
}

std::vector<Certificate> readCertificates(const std::filesystem::path& file) {
  std::vector<Certificate> certificates;
  Bio bio(BIO_new_file(file.c_str(), "r"));
  if (!bio) return certificates;
  // Reads PEM blocks until one fails, at the end of the file or at a block that is not a
  // certificate; the certificates read before it are kept.
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    certificates.emplace_back(certificate);
  }
  return certificates;
}

Key readPrivateKey(const std::filesystem::path& file) {
  Bio bio(BIO_new_file(file.c_str(), "r"));
  if (!bio) return nullptr;
  // Only the first private key in the file is read; no passphrase callback or password is passed.
  return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

bool writeCertificate(const std::filesystem::path& file, X509* certificate) {
  Bio bio = privateFile(file);
  // An existing file is emptied and rewritten, not appended to.
  return bio && PEM_write_bio_X509(bio.get(), certificate) == 1;
}

bool writePrivateKey(const std::filesystem::path& file, EVP_PKEY* key) {
  Bio bio = privateFile(file);
  // The key is written without a cipher or passphrase.
  return bio &&
         PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

std::string subjectName(X509* certificate) {
  return commonName(X509_get_subject_name(certificate));
}

std::string issuerName(X509* certificate) {
  return commonName(X509_get_issuer_name(certificate));
}

// ASN1_TIME_to_tm yields a UTC broken-down time and timegm reads it as UTC, so the local time zone
// does not shift the results.
std::optional<std::pair<int64_t, int64_t>> validity(X509* certificate) {
  std::tm from{};
  std::tm to{};
  if (ASN1_TIME_to_tm(X509_get0_notBefore(certificate), &from) != 1 ||
      ASN1_TIME_to_tm(X509_get0_notAfter(certificate), &to) != 1) {
    return std::nullopt;
  }
  return std::make_pair(static_cast<int64_t>(timegm(&from)), static_cast<int64_t>(timegm(&to)));
}

std::optional<std::vector<uint8_t>> sign(EVP_PKEY* key, std::span<const uint8_t> data) {
  DigestContext context(EVP_MD_CTX_new());
  // The one-shot EVP_DigestSign used below, rather than update and final, is what Ed25519 and
  // Ed448 keys require.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, digestFor(key), nullptr, key) != 1) {
    return std::nullopt;
  }
  // The first call, with a null buffer, only reports the largest signature size; the second writes
  // the signature and sets the real length, which for ECDSA can be shorter (a P-256 signature is
  // at most 72 bytes but often 70 or 71), hence the resize.
  size_t length = 0;
  if (EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()) != 1) {
    return std::nullopt;
  }
  std::vector<uint8_t> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) != 1) {
    return std::nullopt;
  }
  signature.resize(length);
  return signature;
}

bool verifySignature(EVP_PKEY* key, std::span<const uint8_t> data,
                     std::span<const uint8_t> signature) {
  if (key == nullptr) return false;
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digestFor(key), nullptr, key) != 1) {
    return false;
  }
  // Only a result of 1 means valid; a mismatch (0) and errors (negative) both become false.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(),
                          data.size()) == 1;
}

bool verifyIssued(X509* certificate, X509* issuer, EVP_PKEY* issuerKey, std::time_t now) {
  if (certificate == nullptr || issuer == nullptr || issuerKey == nullptr) return false;
  // X509_check_issued compares names and key identifiers; then X509_verify checks the signature
  // with issuerKey, which is not taken from `issuer`; the dates are checked last.
  if (X509_check_issued(issuer, certificate) != X509_V_OK) return false;
  if (X509_verify(certificate, issuerKey) != 1) return false;
  std::time_t when = now;
  // X509_cmp_time returns -1 for a time before `when`, 1 for one after and 0 on error, so `now`
  // must lie strictly inside the period and an unreadable date fails.
  return X509_cmp_time(X509_get0_notBefore(certificate), &when) < 0 &&
         X509_cmp_time(X509_get0_notAfter(certificate), &when) > 0;
}

bool keyMatches(X509* certificate, EVP_PKEY* key) {
  // X509_check_private_key compares the certificate's public key with the public half of `key`.
  return certificate != nullptr && key != nullptr && X509_check_private_key(certificate, key) == 1;
}

Key makeKey() {
  // Looks the curve up by name; null on failure.
  return Key(EVP_EC_gen("P-256"));
}

Certificate makeCertificate(const std::string& subject, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuerKey, std::time_t from, std::time_t to, bool authority) {
  Certificate certificate(X509_new());
  // Version field value 2 means X.509 v3, which the extensions added below require.
  if (!certificate || X509_set_version(certificate.get(), 2) != 1) return nullptr;
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof(serial)) != 1) return nullptr;
  // Clearing the top bit keeps the 16-byte serial positive as a DER INTEGER, leaving 127 random
  // bits.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
  const bool serialSet =
      number != nullptr &&
      BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get())) != nullptr;
  BN_free(number);
  if (!serialSet) return nullptr;
  X509_NAME* name = X509_get_subject_name(certificate.get());
  // Length -1 means the string is NUL-terminated; loc -1 appends and set 0 starts a new entry. The
  // subject must exist before the issuer name is taken from it below.
  if (X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1,
                                 0) != 1) {
    return nullptr;
  }
  // A null issuer makes the certificate self-issued: its issuer name is its own subject, set just
  // above.
  X509_NAME* issuerNameField =
      issuer != nullptr ? X509_get_subject_name(issuer) : X509_get_subject_name(certificate.get());
  if (X509_set_issuer_name(certificate.get(), issuerNameField) != 1 ||
      !setTime(X509_getm_notBefore(certificate.get()), from) ||
      !setTime(X509_getm_notAfter(certificate.get()), to) ||
      X509_set_pubkey(certificate.get(), key) != 1) {
    return nullptr;
  }
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The issuer certificate, or the certificate itself when self-issued, is the context extensions
  // would draw issuer data from.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate.get(), certificate.get(),
                 nullptr, nullptr, 0);
  // An authority may sign certificates and revocation lists; an end certificate may only sign
  // data. Both extensions are critical.
  const char* constraints = authority ? "critical,CA:TRUE" : "critical,CA:FALSE";
  const char* usage = authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature";
  for (const auto& [nid, value] :
       {std::pair{NID_basic_constraints, constraints}, std::pair{NID_key_usage, usage}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) return nullptr;
    // X509_add_ext copies the extension, so it is freed here whether or not adding worked.
    const int added = X509_add_ext(certificate.get(), extension, -1);
    X509_EXTENSION_free(extension);
    if (added != 1) return nullptr;
  }
  // X509_sign returns the signature length, so zero or less is failure; digestFor gives Ed keys a
  // null digest here too.
  if (X509_sign(certificate.get(), issuerKey, digestFor(issuerKey)) <= 0) return nullptr;
  return certificate;
}

}  // namespace zel::certlib
