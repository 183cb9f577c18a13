/*
 * Runs a one-thread HTTPS server that imitates the core service's StartRemoteControl SOAP method,
 * for client tests and the demo program. start() makes a fresh CA and server certificate, writes
 * the CA to a temporary folder, sets up the TLS context and NTLM acceptor credentials, binds the
 * listener and launches serve() on its own thread. serve() takes one connection at a time, and
 * serveConnection runs the TLS handshake and the NTLM exchange through 401 answers. It then
 * records each authenticated request in calls_ under lock_ and answers as the options and
 * misbehaviour choose. Each TLS call gets stop_ and a deadline, and the destructor signals stop_,
 * joins, and removes the folder.
 */
#include "coreclient/tests/test_core_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "coreclient/tests/test_certificates.h"
#include "coreclient/tls_io.h"
#include "platform/security/ntlm.h"

namespace zel::coreclient::testing {

namespace {

using namespace std::chrono_literals;

// 256 KiB bounds both the buffered request stream and any single Content-Length.
constexpr size_t kRequestLimit = 256 * 1024;
// Deadline given to each TLS call, counted afresh for every call.
constexpr auto kIdleLimit = 60s;

// Escapes the characters that could end the element or start markup, so the text stays text. For
// example, "a<b" becomes "a&lt;b".
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Because the secret is escaped, a secret "a&b" goes out as "a&amp;b" and a client decodes it back
// to "a&b".
std::string answerEnvelope(int32_t result, std::string_view secret) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>"
         "<StartRemoteControlResponse xmlns=\"http://tempuri.org/\">"
         "<StartRemoteControlResult>" +
         std::to_string(result) + "</StartRemoteControlResult><secret>" + escaped(secret) +
         "</secret></StartRemoteControlResponse></soap:Body></soap:Envelope>";
}

constexpr const char* kFault =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
    "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Server was unable to process "
    "request.</faultstring></soap:Fault></soap:Body></soap:Envelope>";

// Each entity repeats the previous one ten times, so d stands for 10,000 characters. e names an
// external file. A reader that refuses any DOCTYPE rejects the whole answer.
constexpr const char* kHostile =
    "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY a \"aaaaaaaaaa\">"
    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
    "<StartRemoteControlResponse xmlns=\"http://tempuri.org/\">"
    "<StartRemoteControlResult>0</StartRemoteControlResult><secret>&d;&e;</secret>"
    "</StartRemoteControlResponse></soap:Body></soap:Envelope>";

// head[0] is the request line; each later entry is one header line.
struct Request {
  std::vector<std::string> head;
  std::string body;

  // A name matches only when the colon sits right after it, compared without case, so
  // "Content-Length-X" does not match "Content-Length". Leading spaces of the value are dropped
  // and trailing ones kept. An absent header gives "", the same as an empty value.
  std::string header(std::string_view name) const {
    for (size_t i = 1; i < head.size(); ++i) {
      const size_t colon = head[i].find(':');
      if (colon != name.size() || strncasecmp(head[i].c_str(), name.data(), name.size()) != 0) {
        continue;
      }
      std::string value = head[i].substr(colon + 1);
      while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
      return value;
    }
    return {};
  }
};

// Finds only the exact "<name>" and "</name>". An element with attributes or a prefix yields "",
// and the text comes back raw with entities not decoded.
std::string elementText(const std::string& xml, const std::string& name) {
  const size_t open = xml.find("<" + name + ">");
  const size_t close = xml.find("</" + name + ">");
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  const size_t from = open + name.size() + 2;
  return xml.substr(from, close - from);
}

}  // namespace

// Shared by all connections: each Session's SSL is made from context, and acceptor contexts are
// made from accepting.
struct TestCoreService::Tls {
  SSL_CTX* context = nullptr;
  std::shared_ptr<security::NtlmCredentials> accepting;
  ~Tls() {
    if (context != nullptr) SSL_CTX_free(context);
  }
};

// One accepted connection: its TLS session and its NTLM state.
struct TestCoreService::Session {
  // fd is not owned here; serve() closes it after serveConnection returns. stop is the service's
  // eventfd.
  int fd;
  int stop;
  SSL* ssl = nullptr;
  // Bytes read but not yet consumed, which may include the start of the next request on a
  // kept-alive connection.
  std::string pending;
  std::unique_ptr<security::NtlmContext> ntlm;
  bool authenticated = false;
  std::string user;

  Session(int socket, int stopFd) : fd(socket), stop(stopFd) {}
  ~Session() {
    if (ssl != nullptr) SSL_free(ssl);
  }

  // Computed again for each call, so a connection lasts as long as every single step finishes
  // within 60 s.
  Clock::time_point soon() const { return Clock::now() + kIdleLimit; }

  // SSL_write may take fewer bytes than offered, so the loop continues until all are written or a
  // call fails.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const TlsCall written = runTls(
          ssl, fd, [&] { return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())); },
          soon(), stop);
      if (written.result <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(written.result));
    }
    return true;
  }

  // More bytes of the request stream; false at its end.
  bool more() {
    char buffer[16 * 1024];
    const TlsCall read = runTls(
        ssl, fd, [&] { return SSL_read(ssl, buffer, sizeof(buffer)); }, soon(), stop);
    if (read.result <= 0) return false;
    pending.append(buffer, static_cast<size_t>(read.result));
    // Past 256 KiB buffered, this reports false and the request ends as if the stream had closed.
    return pending.size() <= kRequestLimit;
  }

  std::optional<Request> request() {
    size_t end;
    // Only a CRLF blank line ends the head.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!more()) return std::nullopt;
    }
    Request request;
    std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    // Using <= keeps a last line that has no CRLF after it; an empty head yields one empty line.
    for (size_t at = 0; at <= head.size();) {
      size_t next = head.find("\r\n", at);
      if (next == std::string::npos) next = head.size();
      request.head.push_back(head.substr(at, next - at));
      at = next + 2;
    }
    // A missing header gives "", which strtoul reads as 0, so the body is empty.
    const size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
    if (length > kRequestLimit) return std::nullopt;
    while (pending.size() < length) {
      if (!more()) return std::nullopt;
    }
    request.body = pending.substr(0, length);
    pending.erase(0, length);
    return request;
  }

  // Waits until the client goes away or the service stops.
  void waitForTheEnd() {
    // Reads and discards until the peer closes, a call fails or times out, or stop fires. Clearing
    // keeps more() from tripping the request limit.
    while (more())
      pending.clear();
  }
};

TestCoreService::TestCoreService(CoreServiceOptions options)
    : options_(std::move(options)), tls_(std::make_unique<Tls>()) {}

// Writing to the eventfd wakes serve()'s poll and any TLS call watching stop_, so join returns.
// The thread exists only after a successful start().
TestCoreService::~TestCoreService() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(stop_, &one, sizeof(one));
    thread_.join();
  }
  if (listener_ >= 0) ::close(listener_);
  if (stop_ >= 0) ::close(stop_);
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

// IPv6 goes in brackets so the port stays separable: "::1" with port 8443 gives "[::1]:8443".
std::string TestCoreService::serverName() const {
  const bool ipv6 = options_.address.find(':') != std::string::npos;
  return (ipv6 ? "[" + options_.address + "]" : options_.address) + ":" + std::to_string(port_);
}

// Copied under the lock because the serving thread appends to calls_.
std::vector<CoreServiceCall> TestCoreService::calls() const {
  std::lock_guard lock(lock_);
  return calls_;
}

bool TestCoreService::start(std::string* error) {
  std::string ignored;
  // why refers either to the caller's string or to a local, so error may be null.
  std::string& why = error != nullptr ? *error : ignored;
  TestAuthority authority;
  // kWrongCertificate serves a certificate that the CA written below did not sign, while the CA
  // file is still written as usual.
  Credential credential = options_.misbehaviour == Misbehaviour::kWrongCertificate
                              ? selfSigned(options_.certificateNames)
                              : authority.issue(options_.certificateNames);
  if (!authority.valid() || !credential.certificate) {
    why = "cannot make the certificates";
    return false;
  }
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "zel-core-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why = "cannot make a folder for the CA file";
    return false;
  }
  directory_ = pattern;
  caFile_ = directory_ + "/test-ca.pem";
  std::ofstream(caFile_) << authority.certificatePem();

  tls_->context = SSL_CTX_new(TLS_server_method());
  // The context keeps its own references to the certificate and key, so credential going out of
  // scope at the end of start() leaves TLS working.
  if (tls_->context == nullptr ||
      SSL_CTX_use_certificate(tls_->context, credential.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(tls_->context, credential.key.get()) != 1) {
    why = "cannot set up TLS";
    return false;
  }
  // A nonzero maxProtocol caps the version, allows versions down to TLS 1.0, and drops the
  // security level to 0 so old ciphers are offered.
  if (options_.maxProtocol != 0) {
    SSL_CTX_set_min_proto_version(tls_->context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(tls_->context, options_.maxProtocol);
    SSL_CTX_set_cipher_list(tls_->context, "DEFAULT:@SECLEVEL=0");
  }
  tls_->accepting = security::NtlmCredentials::acquire(security::Role::kAcceptor, "", "", "", &why);
  if (!tls_->accepting) return false;

  sockaddr_storage address{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  // The text is tried as IPv4, then IPv6; host names are not resolved.
  if (::inet_pton(AF_INET, options_.address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(options_.port);
    length = sizeof(*v4);
  } else if (::inet_pton(AF_INET6, options_.address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(options_.port);
    length = sizeof(*v6);
  } else {
    why = "not an address: " + options_.address;
    return false;
  }
  listener_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  // Port 0 lets the kernel choose a port; getsockname reads back the real address, so port_
  // reports the chosen port.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    why = std::string("cannot listen: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) {
    why = "no event descriptor";
    return false;
  }
  // Started last, once every member serve() reads is set. The lambda captures this, which the
  // destructor's join keeps valid.
  thread_ = std::thread([this] { serve(); });
  return true;
}

void TestCoreService::serve() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
    // poll waits without a timeout; EINTR retries and any other error ends serving.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // A stop request wins over a waiting connection.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // Counts every accepted connection, including those whose handshake fails.
    ++connections_;
    // Connections are served one after another: a second client waits in the backlog of 8 until
    // the first ends.
    serveConnection(fd);
    ::close(fd);
    // Clears this thread's OpenSSL error queue, so errors from one connection do not carry into
    // the next.
    ERR_clear_error();
  }
}

void TestCoreService::serveConnection(int fd) {
  Session session(fd, stop_);
  session.ssl = SSL_new(tls_->context);
  if (session.ssl == nullptr || !attachSocket(session.ssl, fd)) return;
  SSL* ssl = session.ssl;
  // The handshake is bounded by the 60 s deadline and by stop_.
  if (runTls(
          ssl, fd, [ssl] { return SSL_accept(ssl); }, session.soon(), stop_)
          .result != 1) {
    return;
  }
  const std::string keep = "Connection: keep-alive\r\n";
  // bare401 has no closing blank line, so each use appends a Connection header and the final CRLF.
  const std::string bare401 =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\n"
      "Content-Length: 0\r\n";
  // closeAfterFirst401 closes only on the first request without NTLM; later refusals keep the
  // connection alive.
  bool firstRefusal = true;
  while (std::optional<Request> request = session.request()) {
    if (!session.authenticated) {
      const std::string authorization = request->header("Authorization");
      // no-ntlm offers only Basic, on every request, so the session never authenticates.
      if (options_.misbehaviour == Misbehaviour::kNoNtlm) {
        session.send(
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"core\"\r\n"
            "Content-Length: 0\r\n\r\n");
        continue;
      }
      // rfind at position 0 tests for the prefix "NTLM ".
      if (authorization.rfind("NTLM ", 0) != 0) {
        const bool close = firstRefusal && options_.closeAfterFirst401;
        firstRefusal = false;
        session.send(bare401 + (close ? "Connection: close\r\n\r\n" : keep + "\r\n"));
        if (close) return;
        continue;
      }
      const auto token = QByteArray::fromBase64(QByteArray::fromStdString(authorization.substr(5)));
      // A context is made only when none exists, so the client's next token continues the same
      // exchange. The exchange therefore only completes if the client stays on this connection.
      if (!session.ntlm) session.ntlm = security::NtlmContext::acceptor(tls_->accepting);
      security::StepResult step = session.ntlm->step(std::span(
          reinterpret_cast<const uint8_t*>(token.data()), static_cast<size_t>(token.size())));
      // The reply token goes back base64-encoded in a 401 that keeps the connection open.
      if (step.status == security::StepStatus::kContinue) {
        session.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM " +
                     QByteArray(reinterpret_cast<const char*>(step.token.data()),
                                static_cast<qsizetype>(step.token.size()))
                         .toBase64()
                         .toStdString() +
                     "\r\nContent-Length: 0\r\n" + keep + "\r\n");
        continue;
      }
      if (step.status == security::StepStatus::kFailed) {
        // Dropping the context makes the next attempt start a fresh exchange.
        session.ntlm.reset();
        session.send(bare401 + keep + "\r\n");
        continue;
      }
      // onlyUser, when set, admits just that peer name; anyone else is refused like a failed step.
      if (!options_.onlyUser.empty() && session.ntlm->peerName() != options_.onlyUser) {
        session.ntlm.reset();
        session.send(bare401 + keep + "\r\n");
        continue;
      }
      // Authentication holds for the rest of the connection, so later requests skip NTLM.
      session.authenticated = true;
      session.user = session.ntlm->peerName();
    }
    {
      // Recorded before the misbehaviour is applied, so even unanswered requests appear in calls_.
      // The SNI name is "" when the client sent none.
      std::lock_guard lock(lock_);
      const char* sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
      calls_.push_back({session.user, elementText(request->body, "target"), request->head,
                        sni != nullptr ? sni : ""});
    }
    if (options_.interimContinue) session.send("HTTP/1.1 100 Continue\r\n\r\n");
    std::string body = answerEnvelope(options_.result, options_.secret);
    std::string status = "200 OK";
    switch (options_.misbehaviour) {
      // Holds the connection without replying until the client leaves, a read times out, or stop
      // fires.
      case Misbehaviour::kNoAnswer:
        session.waitForTheEnd();
        return;
      case Misbehaviour::kStatus500:
        status = "500 Internal Server Error";
        body = kFault;
        break;
      case Misbehaviour::kSecond401:
        // An already authenticated request is refused anyway, and the connection stays open for
        // another try.
        session.send(bare401 + keep + "\r\n");
        continue;
      case Misbehaviour::kMalformedXml:
        // The closing tag does not match <secret> and the envelope is never closed, so the XML is
        // not well-formed.
        body =
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<soap:Body><StartRemoteControlResponse xmlns=\"http://tempuri.org/\">"
            "<StartRemoteControlResult>0</StartRemoteControlResult><secret>key</secrt>";
        break;
      case Misbehaviour::kHostileXml:
        body = kHostile;
        break;
      case Misbehaviour::kHugeSecret:
        // A secret of 100,000 characters.
        body = answerEnvelope(options_.result, std::string(100000, 'k'));
        break;
      case Misbehaviour::kBadStatusLine:
        // A four-digit status in an otherwise normal answer.
        status = "2000 OK";
        break;
      case Misbehaviour::kEndlessHeaders: {
        session.send("HTTP/1.1 200 OK\r\n");
        // Header lines keep going until a send fails, that is, until the client closes, a write
        // times out, or stop fires.
        for (uint64_t n = 0; session.send("X-Filler-" + std::to_string(n) + ": more\r\n"); ++n) {
        }
        return;
      }
      case Misbehaviour::kHugeBody: {
        session.send(
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000000\r\n\r\n");
        const std::string block(64 * 1024, 'x');
        // Announces 100,000,000 bytes and sends up to 1600 blocks of 65,536 bytes, stopping early
        // if a send fails.
        for (int n = 0; n < 1600 && session.send(block); ++n) {
        }
        session.waitForTheEnd();
        return;
      }
      default:
        break;
    }
    std::string head =
        "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\n" + keep;
    std::string answer;
    if (options_.chunked) {
      answer = head + "Transfer-Encoding: chunked\r\n\r\n";
      // The body goes out in 100-byte chunks with hex sizes. For example, 250 bytes give "64",
      // "64" and "32", then "0".
      for (size_t at = 0; at < body.size(); at += 100) {
        const std::string piece = body.substr(at, 100);
        char size[16];
        std::snprintf(size, sizeof(size), "%zx", piece.size());
        answer += std::string(size) + "\r\n" + piece + "\r\n";
      }
      answer += "0\r\n\r\n";
    } else {
      answer = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    if (options_.misbehaviour == Misbehaviour::kCutOff) {
      // Sends only the first half; a 600-byte answer yields 300 bytes.
      session.send(answer.substr(0, answer.size() / 2));
      // Gone without TLS's close notification.
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    if (options_.misbehaviour == Misbehaviour::kSlowBytes) {
      // One byte every 50 ms, so a 600-byte answer takes about 30 s. A nonzero poll result means
      // stop_ fired and the connection is dropped.
      for (char c : answer) {
        if (!session.send(std::string_view(&c, 1))) return;
        pollfd stop{stop_, POLLIN, 0};
        if (::poll(&stop, 1, 50) != 0) return;
      }
      continue;
    }
    // A failed send ends the connection.
    if (!session.send(answer)) return;
  }
}

// These are the names the program's --misbehave option accepts; "?" answers a value outside the
// enumeration.
const char* misbehaviourName(Misbehaviour misbehaviour) {
  switch (misbehaviour) {
    case Misbehaviour::kNone:
      return "none";
    case Misbehaviour::kNoAnswer:
      return "no-answer";
    case Misbehaviour::kStatus500:
      return "status-500";
    case Misbehaviour::kSecond401:
      return "second-401";
    case Misbehaviour::kMalformedXml:
      return "malformed-xml";
    case Misbehaviour::kHostileXml:
      return "hostile-xml";
    case Misbehaviour::kWrongCertificate:
      return "wrong-certificate";
    case Misbehaviour::kSlowBytes:
      return "slow-bytes";
    case Misbehaviour::kEndlessHeaders:
      return "endless-headers";
    case Misbehaviour::kHugeBody:
      return "huge-body";
    case Misbehaviour::kHugeSecret:
      return "huge-secret";
    case Misbehaviour::kBadStatusLine:
      return "bad-status-line";
    case Misbehaviour::kCutOff:
      return "cut-off";
    case Misbehaviour::kNoNtlm:
      return "no-ntlm";
  }
  return "?";
}

}  // namespace zel::coreclient::testing
