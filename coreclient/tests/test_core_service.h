// A core service for tests and the demo: an HTTPS server on a loopback
// address that answers the StartRemoteControl web method with a configured
// result and secret, after NTLM authentication of the caller through the
// project's security layer (accounts from the file NTLM_USER_FILE names).
// Its certificate comes from a test authority made at start; caFile() names
// that authority's certificate for the client to trust. It serves one
// connection at a time on a thread of its own, and can misbehave in the ways
// a broken or hostile server does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zel::coreclient::testing {

enum class Misbehaviour {
  kNone,
  kNoAnswer,          // reads the authenticated request and never answers
  kStatus500,         // a SOAP fault with status 500
  kSecond401,         // refuses the authenticated request once more
  kMalformedXml,      // status 200 with a body that is not well-formed
  kHostileXml,        // a document type with nested entities
  kWrongCertificate,  // presents a certificate that signs itself
  kSlowBytes,         // a valid answer, one byte every 50 ms
  kEndlessHeaders,    // header lines without end
  kHugeBody,          // a body of 100 MB
  kHugeSecret,        // a secret of 100,000 characters
  kBadStatusLine,     // "HTTP/1.1 2000 OK"
  kCutOff,            // half an answer, then the connection drops without TLS's close
  kNoNtlm,            // offers only Basic authentication
};

struct CoreServiceOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
  int32_t result = 0;
  std::string secret = "issued-key";
  Misbehaviour misbehaviour = Misbehaviour::kNone;
  // The names the certificate is for.
  std::vector<std::string> certificateNames = {"localhost", "127.0.0.1"};
  bool chunked = false;             // bodies in chunks
  bool interimContinue = false;     // "100 Continue" before each answer
  bool closeAfterFirst401 = false;  // the first refusal closes the connection
  int maxProtocol = 0;              // e.g. TLS1_1_VERSION for an old server; 0: any
  std::string onlyUser;             // "DOMAIN\\user": the one account taken; empty: any
};

// One authenticated request that the service answered (or, misbehaving, would have).
struct CoreServiceCall {
  std::string user;  // "DOMAIN\user"
  std::string target;
  std::vector<std::string> head;  // the request line and header lines
  std::string sni;                // the host name the client named in TLS
};

class TestCoreService {
 public:
  explicit TestCoreService(CoreServiceOptions options);
  ~TestCoreService();
  TestCoreService(const TestCoreService&) = delete;
  TestCoreService& operator=(const TestCoreService&) = delete;

  // Listens and starts serving; false with the reason in `error`.
  bool start(std::string* error = nullptr);

  uint16_t port() const { return port_; }
  // "address:port", as the "CoreServer" setting names it.
  std::string serverName() const;
  // The PEM file of the test authority (removed with the service).
  const std::string& caFile() const { return caFile_; }
  std::vector<CoreServiceCall> calls() const;
  size_t connections() const { return connections_; }

 private:
  struct Session;
  void serve();
  void serveConnection(int fd);

  CoreServiceOptions options_;
  struct Tls;
  std::unique_ptr<Tls> tls_;
  std::string directory_;
  std::string caFile_;
  int listener_ = -1;
  int stop_ = -1;
  uint16_t port_ = 0;
  std::atomic<size_t> connections_{0};
  mutable std::mutex lock_;
  std::vector<CoreServiceCall> calls_;
  std::thread thread_;
};

const char* misbehaviourName(Misbehaviour misbehaviour);

}  // namespace zel::coreclient::testing
