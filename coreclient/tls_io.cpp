/*
 * Runs OpenSSL sessions over non-blocking sockets through a BIO that calls send and recv directly,
 * passing MSG_NOSIGNAL on writes so a closed peer gives an error instead of SIGPIPE. attachSocket
 * puts the BIO on a session; the socket stays the caller's, since the BIO is set not to close it.
 * runTls then repeats one SSL call, and whenever OpenSSL wants to read or write, it waits in
 * waitReady until the socket is ready, the deadline passes or stopFd becomes readable.
 */
#include "coreclient/tls_io.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

namespace zel::coreclient {

namespace {

int socketWrite(BIO* bio, const char* data, int size) {
  // Only EAGAIN, EWOULDBLOCK and EINTR set the retry flag, so SSL_get_error reports a wait and
  // runTls polls; any other failure returns -1 and ends the call as an error.
  BIO_clear_retry_flags(bio);
  const ssize_t sent =
      ::send(BIO_get_fd(bio, nullptr), data, static_cast<size_t>(size), MSG_NOSIGNAL);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_write(bio);
  }
  return static_cast<int>(sent);
}

int socketRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  // A return of 0 from recv passes through as the peer's end of stream.
  const ssize_t got = ::recv(BIO_get_fd(bio, nullptr), data, static_cast<size_t>(size), 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_read(bio);
  }
  return static_cast<int>(got);
}

int socketPuts(BIO* bio, const char* text) {
  return socketWrite(bio, text, static_cast<int>(std::char_traits<char>::length(text)));
}

// The plain socket BIO's controls (descriptor, flush, EOF) are what this one
// needs; only reading and writing differ. Made once, freed with the module.
class QuietSocketMethod {
 public:
  QuietSocketMethod() {
    const BIO_METHOD* plain = BIO_s_socket();
    method_ = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                           "socket without SIGPIPE");
    if (method_ == nullptr) return;
    BIO_meth_set_write(method_, socketWrite);
    BIO_meth_set_read(method_, socketRead);
    BIO_meth_set_puts(method_, socketPuts);
    // Control, create and destroy come from the plain socket method, so BIO_set_fd and BIO_get_fd
    // work as they do there; if BIO_meth_new fails, get() is null and attachSocket returns false.
    BIO_meth_set_ctrl(method_, BIO_meth_get_ctrl(plain));
    BIO_meth_set_create(method_, BIO_meth_get_create(plain));
    BIO_meth_set_destroy(method_, BIO_meth_get_destroy(plain));
  }
  ~QuietSocketMethod() { BIO_meth_free(method_); }
  QuietSocketMethod(const QuietSocketMethod&) = delete;
  QuietSocketMethod& operator=(const QuietSocketMethod&) = delete;

  const BIO_METHOD* get() const { return method_; }

 private:
  BIO_METHOD* method_ = nullptr;
};

const BIO_METHOD* quietSocketMethod() {
  static const QuietSocketMethod method;
  return method.get();
}

}  // namespace

bool waitReady(int fd, short events, Clock::time_point deadline, int stopFd) {
  while (true) {
    // The wait is recomputed each round and capped at 60 s per poll: with 90 s left, poll waits 60
    // s, then 30 s, then the deadline check returns false.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    const int ready =
        ::poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (stopFd >= 0 && fds[1].revents != 0) return false;
    // An error or hang-up is for the next call to find out.
    if (fds[0].revents != 0) return true;
  }
}

bool attachSocket(SSL* ssl, int fd) {
  const BIO_METHOD* method = quietSocketMethod();
  if (method == nullptr) return false;
  BIO* bio = BIO_new(method);
  if (bio == nullptr) return false;
  BIO_set_fd(bio, fd, BIO_NOCLOSE);
  SSL_set_bio(ssl, bio, bio);
  return true;
}

TlsCall runTls(SSL* ssl, int fd, const std::function<int()>& call, Clock::time_point deadline,
               int stopFd) {
  while (true) {
    // Cleared first so SSL_get_error judges only this call.
    ERR_clear_error();
    TlsCall outcome;
    outcome.result = call();
    if (outcome.result > 0) return outcome;
    outcome.error = SSL_get_error(ssl, outcome.result);
    short events = 0;
    if (outcome.error == SSL_ERROR_WANT_READ) events = POLLIN;
    if (outcome.error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
    if (events == 0) return outcome;
    // A deadline or stop while waiting is reported as SSL_ERROR_SYSCALL with result -1.
    if (!waitReady(fd, events, deadline, stopFd)) {
      outcome.error = SSL_ERROR_SYSCALL;
      outcome.result = -1;
      return outcome;
    }
  }
}

}  // namespace zel::coreclient
