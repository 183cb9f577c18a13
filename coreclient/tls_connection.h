// A client connection to the core server: TCP to the endpoint's host and
// port, then TLS 1.2 or later with the server's certificate verified against
// the system's trust store (and an optional CA file) and its name checked
// against the host (sent as SNI when it is a name). Every step ends at its
// deadline.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "coreclient/endpoint.h"
#include "coreclient/tls_io.h"

namespace zel::coreclient {

struct TlsOptions {
  std::string caFile;        // trusted besides the system's store when not empty
  bool allowLegacy = false;  // TLS 1.0 and 1.1 too
};

class TlsConnection {
 public:
  // A connection whose handshake finished before `deadline`; null otherwise,
  // with the reason in `error`.
  static std::unique_ptr<TlsConnection> open(const Endpoint& endpoint, const TlsOptions& options,
                                             Clock::time_point deadline, std::string* error);
  ~TlsConnection();
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  bool send(std::string_view bytes, Clock::time_point deadline);
  // Bytes read (more than 0), 0 when the server closed the connection
  // cleanly, -1 at a failure or the deadline.
  ptrdiff_t receive(std::span<uint8_t> into, Clock::time_point deadline);

 private:
  TlsConnection() = default;

  std::shared_ptr<SSL_CTX> context_;
  int socket_ = -1;
  SSL* ssl_ = nullptr;
};

}  // namespace zel::coreclient
