// The core service client's messages without a network: the endpoint rule,
// the request, the reading of HTTP answers in pieces of any size, and the
// reading of the SOAP answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "coreclient/endpoint.h"
#include "coreclient/http_message.h"
#include "coreclient/soap_message.h"

namespace zel::coreclient {
namespace {

// Makes no copy, so the span is valid only while the string lives. A temporary passed in lasts to
// the end of the full expression that uses the span.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The table pins the rules. An empty name means localhost:443, and brackets around an IPv6 host
// are dropped from host. A port must be digits in 1..65535. Spaces, CR/LF, a slash, an unclosed
// bracket and a 257-character name are all refused.
TEST(CoreEndpoint, NamesPortsAndWhatIsNoHost) {
  struct Case {
    std::string name;
    std::optional<std::string> host;
    uint16_t port;
  };
  const Case cases[] = {
      {"", "localhost", 443},
      {"core.lab", "core.lab", 443},
      {"core.lab:8443", "core.lab", 8443},
      {"10.1.2.3", "10.1.2.3", 443},
      {"[::1]:8443", "::1", 8443},
      {"[fe80::1]", "fe80::1", 443},
      {"core.lab:", std::nullopt, 0},
      {"core.lab:0", std::nullopt, 0},
      {"core.lab:65536", std::nullopt, 0},
      {"core.lab:80x", std::nullopt, 0},
      {":443", std::nullopt, 0},
      {"core lab", std::nullopt, 0},
      {"core.lab\r\nX-Injected: 1", std::nullopt, 0},
      {"core.lab/path", std::nullopt, 0},
      {"[::1", std::nullopt, 0},
      {std::string(257, 'a'), std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::optional<Endpoint> endpoint = endpointFor(c.name);
    // ASSERT stops at the first mismatch, so c.host is never dereferenced when the case expects no
    // endpoint.
    ASSERT_EQ(endpoint.has_value(), c.host.has_value()) << c.name;
    if (!endpoint) continue;
    EXPECT_EQ(endpoint->host, *c.host) << c.name;
    EXPECT_EQ(endpoint->port, c.port) << c.name;
    EXPECT_EQ(endpoint->path, "/korvane/Quillary/Core/ssl/remotecontrol/RemoteControlService.asmx");
  }
  EXPECT_EQ(endpointFor("core.lab")->url(),
            "https://core.lab:443/korvane/Quillary/Core/ssl/remotecontrol/"
            "RemoteControlService.asmx");
  // authority() puts the brackets back around an IPv6 host, so the port stays separable from the
  // address's own colons.
  EXPECT_EQ(endpointFor("[::1]:8443")->authority(), "[::1]:8443");
}

// The expected head is compared byte for byte, including which headers have a space after the
// colon. Its Content-Length must equal the envelope's size.
TEST(CoreRequest, LinesHeadersAndEnvelope) {
  const Endpoint endpoint = *endpointFor("core.lab:8443");
  const std::string envelope = requestEnvelope("10.0.0.5 & <agent>");
  const std::string request = postRequest(endpoint, envelope, "TlRMTVNTUAAB");
  const std::string expectedHead =
      "POST /korvane/Quillary/Core/ssl/remotecontrol/RemoteControlService.asmx HTTP/1.1\r\n"
      "Host:core.lab:8443\r\n"
      "Connection:Keep-Alive\r\n"
      "SOAPAction:\"http://tempuri.org/StartRemoteControl\"\r\n"
      "Content-Type: text/xml; charset=utf-8\r\n"
      "Content-Length:" +
      std::to_string(envelope.size()) +
      "\r\n"
      "Authorization: NTLM TlRMTVNTUAAB\r\n\r\n";
  EXPECT_EQ(request, expectedHead + envelope);
  // An empty token leaves the Authorization header out altogether, so a request can go out with no
  // credentials.
  EXPECT_EQ(postRequest(endpoint, envelope, "").find("Authorization"), std::string::npos);

  for (const char* part : {"xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"",
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
                           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"",
                           "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"",
                           "<soap:Body>", "<StartRemoteControl xmlns=\"http://tempuri.org/\">",
                           "<target>10.0.0.5 &amp; &lt;agent&gt;</target>"}) {
    EXPECT_NE(envelope.find(part), std::string::npos) << part << " in " << envelope;
  }
}

// Status line plus one header; each case adds its own framing headers and the blank line.
const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";

TEST(CoreHttpAnswer, BodiesAndInterimAnswers) {
  struct Case {
    const char* name;
    std::string stream;
    int status;
    std::string body;
    bool keepAlive;
  };
  // The cases cover a Content-Length body, a 100 interim answer that is skipped, and chunks with
  // an extension and a trailer. They also cover a body that runs to the end of the stream (not
  // kept alive) and Connection: close. Further cases are HTTP/1.0, closed unless it says
  // Keep-Alive, and bare LF line ends.
  const Case cases[] = {
      {"length", kHead + "Content-Length: 5\r\n\r\nhello", 200, "hello", true},
      {"interim first", "HTTP/1.1 100 Continue\r\n\r\n" + kHead + "Content-Length: 2\r\n\r\nok",
       200, "ok", true},
      {"chunked",
       kHead + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n"
               "Trailer: 1\r\n\r\n",
       200, "hello world", true},
      {"to the end", kHead + "\r\nall of it", 200, "all of it", false},
      {"closing", kHead + "Connection: close\r\nContent-Length: 0\r\n\r\n", 200, "", false},
      {"1.0", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", 200, "x", false},
      {"1.0 kept", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx", 200,
       "x", true},
      {"refusal",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\nContent-Length: 3\r\n\r\n"
       "no!",
       401, "no!", true},
      {"no reason", "HTTP/1.1 500\r\nContent-Length: 0\r\n\r\n", 500, "", true},
      {"bare line ends", "HTTP/1.1 200 OK\nContent-Length: 1\n\nz", 200, "z", true},
  };
  for (const Case& c : cases) {
    // Whole, and one byte at a time.
    std::optional<HttpAnswer> whole = parseHttpAnswer(bytesOf(c.stream));
    ASSERT_TRUE(whole) << c.name;
    EXPECT_EQ(whole->status, c.status) << c.name;
    EXPECT_EQ(whole->body, c.body) << c.name;
    EXPECT_EQ(whole->keepAlive, c.keepAlive) << c.name;
    HttpAnswerReader reader;
    for (uint8_t byte : bytesOf(c.stream))
      reader.take(std::span(&byte, 1));
    // Only the "to the end" case is still reading here: without a length, the reader cannot know
    // the body is over until end() reports the end of the stream.
    if (reader.state() == HttpAnswerReader::State::kReading) reader.end();
    ASSERT_EQ(reader.state(), HttpAnswerReader::State::kComplete) << c.name;
    EXPECT_EQ(reader.answer().body, c.body) << c.name;
  }
  // cases[7] is the refusal; asking with a lowercase name shows that header lookup ignores case.
  std::optional<HttpAnswer> refusal = parseHttpAnswer(bytesOf(cases[7].stream));
  EXPECT_EQ(refusal->values("www-authenticate"), std::vector<std::string_view>{"NTLM"});
}

// headers30 has 29 X- lines plus Content-Length, 30 header lines in all, and must parse. The "31
// headers" case carries more lines than that and must not.
TEST(CoreHttpAnswer, WhatNoHonestServerSends) {
  std::string headers31 = kHead;
  for (int i = 0; i < 30; ++i)
    headers31 += "X-" + std::to_string(i) + ": y\r\n";
  std::string headers30 = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 29; ++i)
    headers30 += "X-" + std::to_string(i) + ": y\r\n";
  ASSERT_TRUE(parseHttpAnswer(bytesOf(headers30 + "Content-Length: 0\r\n\r\n")));
  struct Case {
    const char* name;
    std::string stream;
  };
  // Every case must make parseHttpAnswer return nothing. Statuses 099, 601 and 2000 are refused
  // while 100, 200, 401 and 500 pass above. A chunk size of hex 10001 is 65,537 bytes and is
  // refused. "chunk without end" declares 2 bytes but sends 3 before the CRLF. "endless interim"
  // is 1000 interim answers with no final one.
  const Case cases[] = {
      {"empty", ""},
      {"31 headers", headers31 + "Content-Length: 0\r\n\r\n"},
      {"long header", kHead + "X: " + std::string(20000, 'a') + "\r\n\r\n"},
      {"status 99", "HTTP/1.1 099 Low\r\nContent-Length: 0\r\n\r\n"},
      {"status 601", "HTTP/1.1 601 High\r\nContent-Length: 0\r\n\r\n"},
      {"status 2000", "HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n"},
      {"status letters", "HTTP/1.1 2x0 OK\r\n\r\n"},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n"},
      {"HTTP/2", "HTTP/2.0 200 OK\r\n\r\n"},
      {"body too big", kHead + "Content-Length: 70000\r\n\r\n"},
      {"negative length", kHead + "Content-Length: -1\r\n\r\n"},
      {"two lengths", kHead + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy"},
      {"length and chunks", kHead + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"gzip", kHead + "Transfer-Encoding: gzip\r\n\r\n"},
      {"short body", kHead + "Content-Length: 9\r\n\r\nshort"},
      {"chunk too big", kHead + "Transfer-Encoding: chunked\r\n\r\n10001\r\n"},
      {"chunk size not hex", kHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"},
      {"chunk without end", kHead + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n"},
      {"chunks unfinished", kHead + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"},
      {"header without colon", kHead + "Nonsense\r\n\r\n"},
      {"folded header", kHead + " folded: x\r\n\r\n"},
      {"NUL in header", kHead + std::string("X: a\0b\r\n\r\n", 10)},
      {"endless interim",
       [] {
         std::string s;
         for (int i = 0; i < 1000; ++i)
           s += "HTTP/1.1 100 Continue\r\n\r\n";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parseHttpAnswer(bytesOf(c.stream))) << c.name;
  }
  // A body without a length ends with the stream, but not past the limit.
  EXPECT_FALSE(parseHttpAnswer(bytesOf(kHead + "\r\n" + std::string(kBodyLimit + 1, 'b'))));
}

// Wraps inner in a SOAP 1.1 envelope and body. prolog goes before the root element and carries the
// DOCTYPE cases.
std::string answer(const std::string& inner, const std::string& prolog = "") {
  return prolog +
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         inner + "</soap:Body></soap:Envelope>";
}

// The response element takes space as its default namespace, so passing another namespace tests
// that the reader checks it.
std::string response(const std::string& fields, const std::string& space = "http://tempuri.org/") {
  return answer("<StartRemoteControlResponse xmlns=\"" + space + "\">" + fields +
                "</StartRemoteControlResponse>");
}

TEST(CoreSoapAnswer, ResultAndSecret) {
  struct Case {
    const char* name;
    std::string body;
    int32_t result;
    std::string secret;
  };
  // Prefixes may be anything bound to the right namespaces. Header content and unknown elements
  // are skipped, and entities and character references are decoded ("&#65;" becomes "A"). Spaces
  // around the result are ignored, a nonzero result needs no secret, and UTF-8 bytes pass
  // unchanged.
  const Case cases[] = {
      {"plain",
       response("<StartRemoteControlResult>0</StartRemoteControlResult><secret>k3y</secret>"), 0,
       "k3y"},
      {"declaration, header, escapes, other fields",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header><x/>"
       "</s:Header><s:Body><r:StartRemoteControlResponse xmlns:r=\"http://tempuri.org/\">"
       "<r:extra><deep/></r:extra><r:secret>a&amp;b&#65;</r:secret>"
       "<r:StartRemoteControlResult> 0 </r:StartRemoteControlResult>"
       "</r:StartRemoteControlResponse></s:Body></s:Envelope>",
       0, "a&bA"},
      {"refusal without secret",
       response("<StartRemoteControlResult>-7</StartRemoteControlResult>"), -7, ""},
      {"UTF-8 secret",
       response("<StartRemoteControlResult>0</StartRemoteControlResult><secret>schl\xc3\xbcssel"
                "</secret>"),
       0, "schl\xc3\xbcssel"},
  };
  for (const Case& c : cases) {
    std::optional<SoapAnswer> read = parseSoapAnswer(bytesOf(c.body));
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->result, c.result) << c.name;
    EXPECT_EQ(read->secret, c.secret) << c.name;
  }
}

TEST(CoreSoapAnswer, WhatIsNoAnswer) {
  const std::string result0 = "<StartRemoteControlResult>0</StartRemoteControlResult>";
  struct Case {
    const char* name;
    std::string body;
  };
  // Every case must fail. A result of 0 needs a secret, and the result must fit int32_t, so
  // 99999999999 is refused. The SOAP 1.2 envelope and a secret longer than kSecretLimit are
  // refused. Any DOCTYPE is refused, even one that declares a harmless entity, and so is an
  // undeclared entity reference.
  const Case cases[] = {
      {"empty", ""},
      {"not XML", "HTTP error"},
      {"unfinished", response(result0 + "<secret>k</secret>").substr(0, 150)},
      {"fault", answer("<soap:Fault><faultcode>soap:Server</faultcode></soap:Fault>")},
      {"no result", response("<secret>k</secret>")},
      {"result 0 without secret", response(result0)},
      {"result not a number", response("<StartRemoteControlResult>zero</StartRemoteControlResult>"
                                       "<secret>k</secret>")},
      {"result too large",
       response("<StartRemoteControlResult>99999999999</StartRemoteControlResult>"
                "<secret>k</secret>")},
      {"other namespace", response(result0 + "<secret>k</secret>", "urn:other")},
      {"SOAP 1.2",
       "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/>"
       "</e:Envelope>"},
      {"secret too long",
       response(result0 + "<secret>" + std::string(kSecretLimit + 1, 's') + "</secret>")},
      {"element in secret", response(result0 + "<secret><b>k</b></secret>")},
      {"trailing garbage", response(result0 + "<secret>k</secret>") + "<more>"},
      {"document type", answer("", "<!DOCTYPE x [<!ENTITY k \"v\">]>")},
      {"entity expansion",
       "<!DOCTYPE soap:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>" +
           response(result0 + "<secret>&b;</secret>")},
      {"external entity", "<!DOCTYPE soap:Envelope [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                              response(result0 + "<secret>&e;</secret>")},
      {"undeclared entity", response(result0 + "<secret>&e;</secret>")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parseSoapAnswer(bytesOf(c.body))) << c.name;
  }
}

}  // namespace
}  // namespace zel::coreclient
