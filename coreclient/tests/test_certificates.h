// Certificates made at test time: a certificate authority of its own and
// server certificates it issues (or that issue themselves) for given host
// names and IP addresses, so that no key material lives in the repository.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace zel::coreclient::testing {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

struct Credential {
  Key key;
  Certificate certificate;
};

class TestAuthority {
 public:
  explicit TestAuthority(const std::string& name = "Core Service Test CA");

  bool valid() const { return root_.key && root_.certificate; }
  // A server certificate for `names` (host names, or IPv4/IPv6 addresses).
  Credential issue(const std::vector<std::string>& names) const;
  // The authority's certificate in PEM form, for a client to trust.
  std::string certificatePem() const;

 private:
  Credential root_;
};

// A certificate for `names` that signs itself: what a stranger presents.
Credential selfSigned(const std::vector<std::string>& names);

}  // namespace zel::coreclient::testing
