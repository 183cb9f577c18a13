// Certificate security of a process with the real certificate library and
// a test authority: initialisation and its reports, the certificate
// request, the agent's acceptance with its failures (code 1 for a bad
// signature, code 2 for a certificate outside the authority), the expired
// console certificate replaced, and wrapped requests and replies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "certlib/ksx_crypto.h"
#include "certlib/ksx_settings.h"
#include "certlib/test_authority.h"
#include "platform/registry/registry.h"
#include "shared/byte_order.h"
#include "transport/certificate_security.h"

namespace zel::transport {
namespace {

namespace fs = std::filesystem;
using block::Element;
using Bytes = std::vector<uint8_t>;

struct Report {
  uint32_t flags;
  uint32_t number;
  std::string argument;
  bool operator==(const Report&) const = default;
};

// An agent's credentials, made by the test authority, and its side of the
// signed blocks.
struct TestAgent {
  certlib::Certificate certificate;
  certlib::Key key;
  Bytes der;

  static TestAgent issued(const fs::path& folder, const std::string& machine, int days) {
    certlib::IssuedFiles files;
    EXPECT_EQ(certlib::issueAgent(folder, machine, days, &files), "");
    TestAgent agent;
    auto certificates = certlib::readCertificates(files.certificate);
    EXPECT_EQ(certificates.size(), 1u);
    agent.certificate = std::move(certificates.front());
    agent.key = certlib::readPrivateKey(files.privateKey);
    agent.der = certlib::certificateToDer(agent.certificate.get());
    return agent;
  }

  Bytes signedList(const Element& list) const {
    Bytes out;
    EXPECT_TRUE(block::serialize(
        list, out, [&](std::span<const uint8_t> form) { return certlib::sign(key.get(), form); }));
    return out;
  }

  // The acceptance: for the console's slot `slot`, with the agent's
  // certificate under the agent's id `ownId`, then the rights and flags.
  Bytes acceptance(uint16_t slot, uint16_t ownId, uint32_t rights, uint8_t flags) const {
    Bytes grant(7, 0);
    shared::storeU32(grant.data() + 2, rights);
    grant[6] = flags;
    return signedList(
        Element::signedList(slot, {Element::certificate(ownId, der), Element::raw(grant)}));
  }
};

class CertificateSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("zel-cert-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    registry::deleteKey(registry::Hive::kLocalMachine, certlib::kSettingsKey);
    setenv("ZEL_LINK_COMPANION_DIR", KSX_DIRECTORY, 1);
  }
  void TearDown() override {
    unsetenv("ZEL_LINK_COMPANION_DIR");
    fs::remove_all(folder_);
  }

  void makeAuthority(int consoleDays = 365) {
    ASSERT_EQ(certlib::makeAuthority(folder_, "Lab"), "");
    ASSERT_EQ(certlib::issueConsole(folder_, consoleDays), "");
  }

  bool initialize(CertificateSecurity& security) {
    return security.initialize([&](uint32_t flags, uint32_t number, std::string_view argument) {
      reports_.push_back({flags, number, std::string(argument)});
    });
  }

  // Initialises and sends the certificate request: the console's reserved slot.
  uint16_t requestSent(CertificateSecurity& security) {
    const auto request = security.certificateRequest();
    EXPECT_TRUE(request);
    if (!request) return 0;
    const auto parsed = block::parse(*request);
    EXPECT_TRUE(parsed && parsed->size() == 1);
    const Element* certificate = parsed->front().child(block::element_type::kCertificate);
    return certificate != nullptr ? certificate->slot : 0;
  }

  fs::path folder_;
  std::vector<Report> reports_;
};

TEST_F(CertificateSecurityTest, InitialisationReportsEachStep) {
  const Report trying{0x40, 55, ""};
  {
    SCOPED_TRACE("no library");
    setenv("ZEL_LINK_COMPANION_DIR", folder_.c_str(), 1);
    CertificateSecurity security;
    EXPECT_FALSE(initialize(security));
    EXPECT_EQ(reports_, (std::vector<Report>{trying, {0x10, 49, ""}}));
    // A failure is final: no second attempt, nothing reported.
    setenv("ZEL_LINK_COMPANION_DIR", KSX_DIRECTORY, 1);
    EXPECT_FALSE(initialize(security));
    EXPECT_EQ(reports_.size(), 2u);
  }
  {
    SCOPED_TRACE("no authority");
    reports_.clear();
    CertificateSecurity security;
    EXPECT_FALSE(initialize(security));
    EXPECT_EQ(reports_, (std::vector<Report>{trying, {0x10, 56, ""}}));
  }
  {
    SCOPED_TRACE("no console certificate");
    reports_.clear();
    ASSERT_EQ(certlib::makeAuthority(folder_, "Lab"), "");
    CertificateSecurity security;
    EXPECT_FALSE(initialize(security));
    EXPECT_EQ(reports_, (std::vector<Report>{trying, {0x10, 54, "Lab"}}));
  }
  {
    SCOPED_TRACE("ready");
    reports_.clear();
    ASSERT_EQ(certlib::issueConsole(folder_, 365), "");
    CertificateSecurity security;
    EXPECT_TRUE(initialize(security));
    EXPECT_TRUE(initialize(security));
    EXPECT_EQ(reports_, (std::vector<Report>{trying, {0x40, 50, "Lab"}}));
    EXPECT_EQ(security.authority(), "Lab");
  }
}

TEST_F(CertificateSecurityTest, RequestAcceptanceAndWrappedExchange) {
  makeAuthority();
  const TestAgent agent = TestAgent::issued(folder_, "PC7", 30);
  CertificateSecurity security;
  ASSERT_TRUE(initialize(security));

  // The request: slot 0, the console's certificate under a reserved slot,
  // an empty bytes element, signed with the console's key.
  const auto request = security.certificateRequest();
  ASSERT_TRUE(request);
  const auto parsed = block::parse(*request);
  ASSERT_TRUE(parsed);
  const Element& list = parsed->front();
  EXPECT_EQ(list.slot, 0);
  ASSERT_EQ(list.children.size(), 2u);
  const Element& mine = list.children[0];
  ASSERT_EQ(mine.type, block::element_type::kCertificate);
  EXPECT_TRUE(list.children[1].bytes.empty());
  const auto console = certlib::certificateFromDer(mine.bytes);
  ASSERT_TRUE(console);
  EXPECT_EQ(certlib::subjectName(console.get()), "console");
  certlib::Key consoleKey(X509_get_pubkey(console.get()));
  EXPECT_TRUE(certlib::verifySignature(consoleKey.get(), list.signedForm, list.signature));

  // The agent accepts: its certificate is learnt into the reserved slot.
  const Acceptance accepted = security.acceptance(agent.acceptance(mine.slot, 77, 0xF1, 0x05));
  ASSERT_EQ(accepted.failure, BlockFailure::kNone);
  EXPECT_EQ(accepted.rights, 0xF1u);
  EXPECT_EQ(accepted.userSecurity, 0x05);
  EXPECT_EQ(accepted.slot, mine.slot);

  // A wrapped request: the session's slot in the header, the agent's id in
  // the signed list, the console's signature.
  const Bytes plain{0x00, 0x03};
  const auto wrapped = security.wrap(accepted.slot, plain);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ((*wrapped)[0], 0);
  EXPECT_EQ((*wrapped)[1], 8);
  EXPECT_EQ(shared::loadU16(wrapped->data() + 2), accepted.slot);
  EXPECT_EQ(shared::loadU16(wrapped->data() + 4), 0);
  EXPECT_EQ(shared::loadU16(wrapped->data() + 6), wrapped->size() - 8);
  const auto inner = block::parse(std::span<const uint8_t>(*wrapped).subspan(8));
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->front().slot, 77);
  EXPECT_TRUE(certlib::verifySignature(consoleKey.get(), inner->front().signedForm,
                                       inner->front().signature));
  EXPECT_EQ(inner->front().children.at(0).bytes, plain);

  // The agent's wrapped reply gives the plain reply; a spoilt one nothing.
  Bytes reply{0x80, 8, 77, 0, 0, 0, 0, 0};
  const Bytes body =
      agent.signedList(Element::signedList(accepted.slot, {Element::raw({0x80, 3, 0, 0})}));
  shared::storeU16(reply.data() + 6, static_cast<uint16_t>(body.size()));
  reply.insert(reply.end(), body.begin(), body.end());
  EXPECT_EQ(security.unwrap(reply), (Bytes{0x80, 3, 0, 0}));
  Bytes spoilt = reply;
  spoilt.back() ^= 1;
  EXPECT_FALSE(security.unwrap(spoilt));
  Bytes cut = reply;
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(security.unwrap(cut));
  EXPECT_FALSE(security.wrap(0, plain));
  EXPECT_FALSE(security.wrap(999, plain));
}

TEST_F(CertificateSecurityTest, RefusedAcceptances) {
  // An impostor authority of the same name, then the real one.
  const fs::path impostorFolder = folder_ / "impostor";
  ASSERT_EQ(certlib::makeAuthority(impostorFolder, "Lab"), "");
  const TestAgent outsider = TestAgent::issued(impostorFolder, "EVIL", 30);
  makeAuthority();
  const TestAgent agent = TestAgent::issued(folder_, "PC7", 30);
  const TestAgent expired = TestAgent::issued(folder_, "OLD", -1);
  const TestAgent other = TestAgent::issued(folder_, "PC8", 30);
  CertificateSecurity security;
  ASSERT_TRUE(initialize(security));

  struct Case {
    const char* name;
    std::function<Bytes(uint16_t slot)> block;
    BlockFailure expected;
  };
  const std::vector<Case> cases{
      {"signature spoilt",
       [&](uint16_t slot) {
         Bytes bytes = agent.acceptance(slot, 5, 1, 0);
         bytes.back() ^= 0x40;
         return bytes;
       },
       BlockFailure::kSignature},
      {"signed by another agent than the certificate's",
       [&](uint16_t slot) {
         Bytes grant(7, 0);
         return other.signedList(
             Element::signedList(slot, {Element::certificate(5, agent.der), Element::raw(grant)}));
       },
       BlockFailure::kSignature},
      {"certificate of another authority",
       [&](uint16_t slot) { return outsider.acceptance(slot, 5, 1, 0); },
       BlockFailure::kCertificate},
      {"expired certificate", [&](uint16_t slot) { return expired.acceptance(slot, 5, 1, 0); },
       BlockFailure::kCertificate},
      {"no certificate for an unknown slot",
       [&](uint16_t slot) {
         return agent.signedList(Element::signedList(slot, {Element::raw(Bytes(7, 0))}));
       },
       BlockFailure::kMalformed},
      {"no rights",
       [&](uint16_t slot) {
         return agent.signedList(Element::signedList(slot, {Element::certificate(5, agent.der)}));
       },
       BlockFailure::kMalformed},
      {"not a block",
       [](uint16_t) {
         return Bytes{1, 2, 3};
       },
       BlockFailure::kMalformed},
  };
  for (const Case& c : cases) {
    const uint16_t slot = requestSent(security);
    EXPECT_EQ(security.acceptance(c.block(slot)).failure, c.expected) << c.name;
  }

  // Once known, a slot's certificate checks every later list: another
  // agent's signature on it is refused with code 1.
  const uint16_t slot = requestSent(security);
  ASSERT_EQ(security.acceptance(agent.acceptance(slot, 5, 1, 0)).failure, BlockFailure::kNone);
  Bytes grant(7, 0);
  EXPECT_EQ(security
                .acceptance(other.signedList(
                    Element::signedList(slot, {Element::raw(grant), Element::raw(grant)})))
                .failure,
            BlockFailure::kSignature);
  EXPECT_EQ(security
                .acceptance(agent.signedList(
                    Element::signedList(slot, {Element::raw(grant), Element::raw(grant)})))
                .failure,
            BlockFailure::kNone);
}

TEST_F(CertificateSecurityTest, AnExpiredConsoleCertificateIsReplacedBeforeTheNextRequest) {
  makeAuthority(1);
  std::time_t now = std::time(nullptr);
  CertificateSecurity security;
  security.setClock([&] { return now; });
  ASSERT_TRUE(initialize(security));
  const auto first = block::parse(*security.certificateRequest());
  ASSERT_TRUE(first);
  const Bytes old = first->front().children.at(0).bytes;

  now += 3 * 24 * 60 * 60;
  ASSERT_EQ(certlib::issueConsole(folder_, 365), "");
  const auto request = security.certificateRequest();
  ASSERT_TRUE(request);
  const auto second = block::parse(*request);
  const Bytes fresh = second->front().children.at(0).bytes;
  EXPECT_NE(fresh, old);
  const auto expected = certlib::readCertificates(folder_ / "console" / "console.pem");
  EXPECT_EQ(fresh, certlib::certificateToDer(expected.at(0).get()));

  // No fresh certificate to be had: no request.
  now += 400 * 24 * 60 * 60;
  EXPECT_FALSE(security.certificateRequest());
}

TEST_F(CertificateSecurityTest, ToolsNegotiatingAtOnceShareTheCacheSafely) {
  makeAuthority();
  const TestAgent agent = TestAgent::issued(folder_, "PC7", 30);
  CertificateSecurity security;
  ASSERT_TRUE(initialize(security));
  std::vector<std::thread> tools;
  std::atomic<int> accepted{0};
  for (int t = 0; t < 4; ++t) {
    tools.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        const uint16_t slot = requestSent(security);
        const Acceptance result = security.acceptance(agent.acceptance(slot, 5, 1, 0));
        if (result.failure == BlockFailure::kNone) ++accepted;
        security.wrap(result.slot, Bytes{0, 3});
      }
    });
  }
  for (std::thread& tool : tools)
    tool.join();
  // Slots of other tools may have been evicted by the time an answer came;
  // the answer then brings its certificate into a new slot.
  EXPECT_EQ(accepted.load(), 40);
  security.inspectCache([](const CertificateCache& cache) {
    size_t used = 0;
    for (const auto& entry : cache.slots())
      used += entry.state != CertificateCache::State::kFree ? 1 : 0;
    EXPECT_LE(used, CertificateCache::kPeerSlots);
  });
}

}  // namespace
}  // namespace zel::transport
