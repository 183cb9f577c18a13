#include "coreclient/tls_connection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace zel::coreclient {

namespace {

std::string tlsError(const char* what) {
  std::string text = what;
  if (const unsigned long code = ERR_peek_last_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof(buffer));
    text += std::string(": ") + buffer;
  }
  ERR_clear_error();
  return text;
}

bool isAddress(const std::string& host) {
  in6_addr ignored;
  return ::inet_pton(AF_INET, host.c_str(), &ignored) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
}

// A connected non-blocking socket to one of the host's addresses, or -1.
int connectTcp(const Endpoint& endpoint, Clock::time_point deadline, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(endpoint.port);
  if (const int failed = ::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found);
      failed != 0) {
    *error = "cannot resolve " + endpoint.host + ": " + ::gai_strerror(failed);
    return -1;
  }
  int connected = -1;
  *error = "cannot connect to " + endpoint.authority();
  for (addrinfo* at = found; at != nullptr && connected < 0; at = at->ai_next) {
    const int fd =
        ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    bool ok = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS && waitReady(fd, POLLOUT, deadline)) {
      int status = 0;
      socklen_t length = sizeof(status);
      ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) == 0 && status == 0;
    }
    if (ok) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      connected = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  return connected;
}

// The system's certificate authorities, looked up by subject in the hashed
// certificate directory when a chain needs them (reading the whole bundle
// file for every call would cost more than the call). SSL_CERT_DIR and
// SSL_CERT_FILE name other places, as for every OpenSSL program.
bool trustTheSystemStore(SSL_CTX* context) {
  const char* directory = std::getenv(X509_get_default_cert_dir_env());
  if (SSL_CTX_load_verify_dir(
          context, directory != nullptr ? directory : X509_get_default_cert_dir()) != 1) {
    return false;
  }
  const char* file = std::getenv(X509_get_default_cert_file_env());
  return file == nullptr || *file == 0 || SSL_CTX_load_verify_file(context, file) == 1;
}

SSL_CTX* newClientContext(const TlsOptions& options, std::string* error) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) {
    *error = tlsError("cannot create the TLS context");
    return nullptr;
  }
  bool ok = true;
  if (options.allowLegacy) {
    // The administrator allows an old server: older protocols and the
    // ciphers they need.
    ok = SSL_CTX_set_min_proto_version(context, TLS1_VERSION) == 1 &&
         SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0") == 1;
  } else {
    ok = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1;
  }
  if (ok) ok = trustTheSystemStore(context);
  if (ok && !options.caFile.empty() &&
      SSL_CTX_load_verify_locations(context, options.caFile.c_str(), nullptr) != 1) {
    *error = tlsError(("cannot load the CA file " + options.caFile).c_str());
    SSL_CTX_free(context);
    return nullptr;
  }
  if (!ok) {
    *error = tlsError("cannot set up the TLS context");
    SSL_CTX_free(context);
    return nullptr;
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  return context;
}

// What the context was made from: the options and the CA file's state.
struct ContextKey {
  TlsOptions options;
  std::filesystem::file_time_type caFileTime;
  uintmax_t caFileSize = 0;

  bool operator==(const ContextKey& other) const {
    return options.caFile == other.options.caFile &&
           options.allowLegacy == other.options.allowLegacy && caFileTime == other.caFileTime &&
           caFileSize == other.caFileSize;
  }
};

ContextKey keyOf(const TlsOptions& options) {
  ContextKey key{options, {}, 0};
  if (!options.caFile.empty()) {
    std::error_code ignored;
    key.caFileTime = std::filesystem::last_write_time(options.caFile, ignored);
    key.caFileSize = std::filesystem::file_size(options.caFile, ignored);
  }
  return key;
}

// The client context is made once and shared by the calls of the process
// (loading trust anchors costs more than a call); it is made again when the
// settings or the CA file change. Connections hold it while they live.
std::shared_ptr<SSL_CTX> clientContext(const TlsOptions& options, std::string* error) {
  static std::mutex lock;
  static ContextKey madeFrom;
  static std::shared_ptr<SSL_CTX> made;
  const ContextKey key = keyOf(options);
  std::lock_guard hold(lock);
  if (!made || !(key == madeFrom)) {
    SSL_CTX* context = newClientContext(options, error);
    if (context == nullptr) return nullptr;
    made = std::shared_ptr<SSL_CTX>(context, SSL_CTX_free);
    madeFrom = key;
  }
  return made;
}

// Names the server for SNI and for the certificate check.
bool nameTheServer(SSL* ssl, const std::string& host) {
  if (isAddress(host)) {
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
  }
  return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

}  // namespace

std::unique_ptr<TlsConnection> TlsConnection::open(const Endpoint& endpoint,
                                                   const TlsOptions& options,
                                                   Clock::time_point deadline, std::string* error) {
  std::unique_ptr<TlsConnection> connection(new TlsConnection());
  connection->context_ = clientContext(options, error);
  if (!connection->context_) return nullptr;
  connection->socket_ = connectTcp(endpoint, deadline, error);
  if (connection->socket_ < 0) return nullptr;
  connection->ssl_ = SSL_new(connection->context_.get());
  SSL* ssl = connection->ssl_;
  if (ssl == nullptr || !attachSocket(ssl, connection->socket_) ||
      !nameTheServer(ssl, endpoint.host)) {
    *error = tlsError("cannot set up the TLS session");
    return nullptr;
  }
  const TlsCall handshake = runTls(
      ssl, connection->socket_, [ssl] { return SSL_connect(ssl); }, deadline);
  if (handshake.result != 1) {
    const long verified = SSL_get_verify_result(ssl);
    *error = verified != X509_V_OK ? std::string("the server's certificate is not accepted: ") +
                                         X509_verify_cert_error_string(verified)
                                   : tlsError("the TLS handshake failed");
    return nullptr;
  }
  return connection;
}

TlsConnection::~TlsConnection() {
  if (ssl_ != nullptr) {
    // One close notification, without waiting for the server's.
    if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (socket_ >= 0) {
    // Closed at once: no lingering in the kernel for unsent bytes.
    const linger now{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
    ::close(socket_);
  }
  ERR_clear_error();
}

bool TlsConnection::send(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
    const TlsCall written = runTls(
        ssl_, socket_, [&] { return SSL_write(ssl_, bytes.data(), chunk); }, deadline);
    if (written.result <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written.result));
  }
  return true;
}

ptrdiff_t TlsConnection::receive(std::span<uint8_t> into, Clock::time_point deadline) {
  const int room = static_cast<int>(std::min<size_t>(into.size(), 1 << 20));
  const TlsCall read = runTls(
      ssl_, socket_, [&] { return SSL_read(ssl_, into.data(), room); }, deadline);
  if (read.result > 0) return read.result;
  ERR_clear_error();
  return read.error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

}  // namespace zel::coreclient
