/*
 * Makes P-256 EC keys and X.509 v3 certificates with OpenSSL at run time. TestAuthority builds a
 * self-signed CA certificate when constructed, issue() signs server certificates with that root,
 * and selfSigned() makes a server certificate signed by its own key. All three go through
 * makeCertificate, which sets a random serial, the validity window and a CN, adds either CA or
 * server extensions, and signs with SHA-256. A failure shows up as an empty Key or Certificate
 * rather than an error, so callers test valid() or the pointers.
 */
#include "coreclient/tests/test_certificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace zel::coreclient::testing {

namespace {

Key newKey() {
  // EVP_PKEY_Q_keygen returns null on failure, so the Key may be empty and every caller checks it.
  return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// inet_pton returns 1 only for a complete address. The 16-byte buffer fits IPv6, the larger form.
// The answer chooses between IP: and DNS: entries.
bool isAddress(const std::string& name) {
  unsigned char ignored[16];
  return ::inet_pton(AF_INET, name.c_str(), ignored) == 1 ||
         ::inet_pton(AF_INET6, name.c_str(), ignored) == 1;
}

// value is OpenSSL's configuration text, such as "critical,CA:TRUE". Setting issuer and subject in
// the context lets "hash" compute the subject key identifier.
bool addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) return false;
  const bool ok = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

// A certificate with `subject` for `key`, signed by `signer` (itself when
// `issuer` is null), valid from a day ago for a year.
Certificate makeCertificate(const std::string& subject, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* signer, const std::vector<std::string>& names,
                            bool authority) {
  Certificate certificate(X509_new());
  if (!certificate || !key) return nullptr;
  X509* c = certificate.get();
  // The stored version is zero-based, so 2 means X.509 v3, which is needed to carry extensions.
  X509_set_version(c, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof(serial));
  // Clearing the top bit keeps the 16-byte serial a positive integer.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(c), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 365L * 24 * 3600);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1, 0);
  // With no issuer the subject name is also the issuer name, which makes the certificate
  // self-issued.
  X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signedBy = issuer != nullptr ? issuer : c;
  bool ok = true;
  if (authority) {
    ok = addExtension(c, signedBy, NID_basic_constraints, "critical,CA:TRUE") &&
         addExtension(c, signedBy, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         addExtension(c, signedBy, NID_subject_key_identifier, "hash");
  } else {
    std::string alternatives;
    for (const std::string& entry : names) {
      if (!alternatives.empty()) alternatives += ",";
      alternatives += (isAddress(entry) ? "IP:" : "DNS:") + entry;
    }
    ok = addExtension(c, signedBy, NID_basic_constraints, "critical,CA:FALSE") &&
         addExtension(c, signedBy, NID_key_usage, "critical,digitalSignature") &&
         addExtension(c, signedBy, NID_ext_key_usage, "serverAuth") &&
         (alternatives.empty() || addExtension(c, signedBy, NID_subject_alt_name, alternatives));
  }
  // signer is the issuer's key, while key is the subject's; for a self-signed certificate they are
  // the same key.
  if (!ok || X509_sign(c, signer, EVP_sha256()) == 0) return nullptr;
  return certificate;
}

}  // namespace

// If key generation fails, the certificate stays null and valid() reports false.
TestAuthority::TestAuthority(const std::string& name) {
  root_.key = newKey();
  if (root_.key) {
    root_.certificate = makeCertificate(name, root_.key.get(), nullptr, root_.key.get(), {}, true);
  }
}

Credential TestAuthority::issue(const std::vector<std::string>& names) const {
  Credential issued;
  issued.key = newKey();
  if (!valid() || !issued.key) return issued;
  // The first name also becomes the CN, or "server" when there are none. If the authority is not
  // valid, the returned credential has a key but no certificate.
  issued.certificate = makeCertificate(names.empty() ? "server" : names.front(), issued.key.get(),
                                       root_.certificate.get(), root_.key.get(), names, false);
  return issued;
}

std::string TestAuthority::certificatePem() const {
  if (!valid()) return {};
  BIO* memory = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(memory, root_.certificate.get());
  char* data = nullptr;
  // data points into the BIO's own buffer, so the string copies it before BIO_free releases it.
  const long size = BIO_get_mem_data(memory, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(memory);
  return pem;
}

Credential selfSigned(const std::vector<std::string>& names) {
  Credential own;
  own.key = newKey();
  if (!own.key) return own;
  own.certificate = makeCertificate(names.empty() ? "server" : names.front(), own.key.get(),
                                    nullptr, own.key.get(), names, false);
  return own;
}

}  // namespace zel::coreclient::testing
