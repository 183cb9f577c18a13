// TLS over a non-blocking socket with deadlines, shared by the client and the
// test core service: a BIO that never raises SIGPIPE (a library must not
// kill its host process when a server goes away), and the loop that carries
// an OpenSSL call through its WANT_READ / WANT_WRITE answers until it
// finishes, fails or runs out of time.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <functional>

namespace zel::coreclient {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` (poll flags); false at the deadline,
// at an error, or when `stopFd` (when not -1) becomes readable.
bool waitReady(int fd, short events, Clock::time_point deadline, int stopFd = -1);

// Gives `ssl` a BIO over the connected non-blocking socket `fd`, which
// sends with MSG_NOSIGNAL. The socket stays the caller's.
bool attachSocket(SSL* ssl, int fd);

struct TlsCall {
  int result = 0;              // what the call returned
  int error = SSL_ERROR_NONE;  // SSL_get_error for a result <= 0
};

// Runs `call` (SSL_connect, SSL_accept, SSL_read, SSL_write, ...) until it
// neither wants to read nor to write.
TlsCall runTls(SSL* ssl, int fd, const std::function<int()>& call, Clock::time_point deadline,
               int stopFd = -1);

}  // namespace zel::coreclient
