/*
 * Makes one SOAP call to a core server over TLS, answering an HTTP 401 with an NTLM handshake.
 * callCoreService resolves the endpoint and gives an Exchange the request envelope. The Exchange
 * connects and posts once without a token; on a 401 it runs the negotiate, challenge and
 * authenticate messages on one connection. Every failing step leaves its reason in the Exchange's
 * failure text, which becomes the outcome's failure. Only a 200 whose body parses as the SOAP
 * answer fills the result and secret.
 */
#include "coreclient/core_call.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <optional>

#include "coreclient/endpoint.h"
#include "coreclient/http_message.h"
#include "coreclient/soap_message.h"
#include "coreclient/tls_connection.h"
#include "platform/security/ntlm.h"

namespace zel::coreclient {

namespace {

// The NTLM token a 401 answer offers: present and empty for a bare "NTLM"
// (the server asks for the negotiate message), nothing when the server does
// not offer NTLM or sends a token that is not base64.
std::optional<std::vector<uint8_t>> ntlmOffer(const HttpAnswer& answer) {
  // Only the first header whose scheme is NTLM counts; later headers are not looked at, even when
  // its token fails to decode.
  for (std::string_view value : answer.values("WWW-Authenticate")) {
    const size_t space = value.find(' ');
    const std::string_view scheme = value.substr(0, space);
    // Schemes are compared without case over exactly four characters, so ntlm matches and
    // Negotiate is skipped.
    if (scheme.size() != 4 || QByteArray(scheme.data(), 4).toUpper() != "NTLM") continue;
    std::string_view token;
    if (space != std::string_view::npos) token = value.substr(space + 1);
    while (!token.empty() && token.front() == ' ')
      token.remove_prefix(1);
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(token.data(), static_cast<qsizetype>(token.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QByteArray& bytes = *decoded;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  return std::nullopt;
}

std::string base64(const std::vector<uint8_t>& token) {
  return QByteArray(reinterpret_cast<const char*>(token.data()),
                    static_cast<qsizetype>(token.size()))
      .toBase64()
      .toStdString();
}

std::shared_ptr<security::NtlmCredentials> credentialsFor(const CallCredentials& given,
                                                          std::string* error) {
  using security::Role;
  // With nothing given, an empty user, domain and password are passed on as they are.
  if (given.user.empty() && given.password.empty() && given.domain.empty()) {
    return security::NtlmCredentials::acquire(Role::kInitiator, "", "", "", error);
  }
  std::string_view user = given.user;
  std::string_view domain = given.domain;
  // A user written as corp\ann with no domain splits into domain corp and user ann. When a domain
  // is given, the user name is kept whole.
  if (domain.empty()) {
    if (const size_t slash = user.find('\\'); slash != std::string_view::npos) {
      domain = user.substr(0, slash);
      user.remove_prefix(slash + 1);
    }
  }
  if (user.empty()) {
    *error = "a password or domain without a user name";
    return nullptr;
  }
  return security::NtlmCredentials::acquire(Role::kInitiator, user, domain, given.password, error);
}

class Exchange {
 public:
  Exchange(Endpoint endpoint, std::string envelope, const GateSettings& settings)
      : endpoint_(std::move(endpoint)), envelope_(std::move(envelope)), settings_(settings) {
    options_.caFile = settings.caFile;
    // Whether legacy TLS is allowed is decided for this endpoint's host.
    options_.allowLegacy = settings.legacyTlsAllowed(endpoint_.host);
  }

  bool connect() {
    // A failed open writes its reason to failure_. A second call replaces the earlier connection.
    connection_ = TlsConnection::open(endpoint_, options_, Clock::now() + settings_.connectTimeout,
                                      &failure_);
    return connection_ != nullptr;
  }

  // Sends the request (with an NTLM token when given) on the open
  // connection and reads its whole answer within the answer time-out.
  std::optional<HttpAnswer> ask(std::string_view ntlmToken) {
    // One deadline covers the send and every read, so the whole answer must arrive within
    // answerTimeout, not just each piece.
    const Clock::time_point deadline = Clock::now() + settings_.answerTimeout;
    // Needs an open connection: callers reach ask only after connect has succeeded.
    if (!connection_->send(postRequest(endpoint_, envelope_, ntlmToken), deadline)) {
      failure_ = "the request could not be sent";
      return std::nullopt;
    }
    HttpAnswerReader reader;
    std::array<uint8_t, 16 * 1024> buffer;
    while (reader.state() == HttpAnswerReader::State::kReading) {
      const ptrdiff_t got = connection_->receive(buffer, deadline);
      if (got < 0) {
        failure_ = Clock::now() >= deadline ? "no complete answer in time"
                                            : "the connection failed while reading the answer";
        return std::nullopt;
      }
      // A read of zero is the peer closing, and is passed to the reader as the end of the stream.
      if (got == 0) {
        reader.end();
      } else {
        reader.take(std::span(buffer.data(), static_cast<size_t>(got)));
      }
    }
    if (reader.state() != HttpAnswerReader::State::kComplete) {
      failure_ = "the answer is not HTTP";
      return std::nullopt;
    }
    return reader.answer();
  }

  // The request again, after a 401: NTLM's three messages.
  std::optional<HttpAnswer> authenticate(const HttpAnswer& refusal,
                                         const CallCredentials& credentials) {
    std::optional<std::vector<uint8_t>> offer = ntlmOffer(refusal);
    if (!offer) {
      failure_ = "the server asks for an authentication other than NTLM";
      return std::nullopt;
    }
    auto ntlm = credentialsFor(credentials, &failure_);
    if (!ntlm) return std::nullopt;
    security::ContextRequest request;
    request.replayDetection = false;
    request.target = "HTTP@" + endpoint_.host;
    std::unique_ptr<security::NtlmContext> context =
        security::NtlmContext::initiator(std::move(ntlm), request);
    if (!context) {
      failure_ = "no NTLM context";
      return std::nullopt;
    }
    // The first step takes no input and must yield the negotiate token to send.
    security::StepResult negotiate = context->step({});
    if (negotiate.status != security::StepStatus::kContinue || negotiate.token.empty()) {
      failure_ = "NTLM: " + negotiate.error;
      return std::nullopt;
    }
    // The handshake needs one connection throughout.
    if (!refusal.keepAlive && !connect()) return std::nullopt;
    std::optional<HttpAnswer> challenge = ask(base64(negotiate.token));
    if (!challenge) return std::nullopt;
    // Any answer other than another 401 is returned as is, and the caller judges its status.
    if (challenge->status != 401) return challenge;
    std::optional<std::vector<uint8_t>> challengeToken = ntlmOffer(*challenge);
    // The third message goes on the same connection and ask never reconnects, so a challenge on a
    // connection the server will close is refused.
    if (!challengeToken || challengeToken->empty() || !challenge->keepAlive) {
      failure_ = "the server sent no NTLM challenge on a kept-alive connection";
      return std::nullopt;
    }
    security::StepResult authenticate = context->step(*challengeToken);
    // Continue and done are both accepted here, as long as a token was produced.
    if (authenticate.status == security::StepStatus::kFailed || authenticate.token.empty()) {
      failure_ = "NTLM: " + authenticate.error;
      return std::nullopt;
    }
    // The caller checks whatever status this answer has, so a second 401 ends as a status failure.
    return ask(base64(authenticate.token));
  }

  const std::string& failure() const { return failure_; }

 private:
  Endpoint endpoint_;
  std::string envelope_;
  const GateSettings& settings_;
  TlsOptions options_;
  std::unique_ptr<TlsConnection> connection_;
  std::string failure_;
};

}  // namespace

CallOutcome callCoreService(std::string_view coreServer, std::string_view target,
                            const CallCredentials& credentials, const GateSettings& settings) {
  CallOutcome outcome;
  std::optional<Endpoint> endpoint = endpointFor(coreServer);
  if (!endpoint) {
    outcome.failure = "the core server's name is not a host name";
    return outcome;
  }
  Exchange exchange(std::move(*endpoint), requestEnvelope(target), settings);
  std::optional<HttpAnswer> answer;
  // When connect fails, answer stays empty and the failure text is the open's.
  if (exchange.connect()) answer = exchange.ask({});
  // Only one authentication round is tried.
  if (answer && answer->status == 401) answer = exchange.authenticate(*answer, credentials);
  if (!answer) {
    outcome.failure = exchange.failure();
    return outcome;
  }
  if (answer->status != 200) {
    outcome.failure = "the server answered with status " + std::to_string(answer->status);
    return outcome;
  }
  std::optional<SoapAnswer> soap = parseSoapAnswer(
      std::span(reinterpret_cast<const uint8_t*>(answer->body.data()), answer->body.size()));
  if (!soap) {
    outcome.failure = "the answer is not the web method's";
    return outcome;
  }
  outcome.result = soap->result;
  outcome.secret = std::move(soap->secret);
  outcome.answered = true;
  return outcome;
}

}  // namespace zel::coreclient
