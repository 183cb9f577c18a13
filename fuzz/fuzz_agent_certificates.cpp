// The reference agent's side of certificate security takes the console's
// certificate request and wrapped requests apart. The input goes to both:
// as a negotiation request carrying a certificate request from byte 4, and
// as a wrapped request; neither may read past it, and a refused request is
// answered with one of the agent's verdicts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "certlib/ksx_crypto.h"
#include "refagent/agent_certificates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// An agent with a certificate of its own authority, made once in a
// temporary folder that is removed again at once.
std::unique_ptr<zel::refagent::AgentCertificates> makeAgent() {
  namespace certlib = zel::certlib;
  const fs::path folder =
      fs::temp_directory_path() / ("zel-fuzz-agent-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::time_t now = std::time(nullptr);
  certlib::Key authorityKey = certlib::makeKey();
  certlib::Certificate authority = certlib::makeCertificate(
      "Fuzz", authorityKey.get(), nullptr, authorityKey.get(), now - 3600, now + 3600, true);
  certlib::Key key = certlib::makeKey();
  certlib::Certificate own = certlib::makeCertificate(
      "AGENT", key.get(), authority.get(), authorityKey.get(), now - 3600, now + 3600, false);
  certlib::writeCertificate(folder / "authority.pem", authority.get());
  certlib::writeCertificate(folder / "agent.pem", own.get());
  certlib::writePrivateKey(folder / "agent.key", key.get());
  auto agent = zel::refagent::AgentCertificates::load(folder / "agent.pem", folder / "agent.key",
                                                      folder / "authority.pem");
  fs::remove_all(folder);
  if (!agent) std::abort();
  return agent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<zel::refagent::AgentCertificates> agent = makeAgent();
  const std::vector<uint8_t> bytes(data, data + size);

  std::vector<uint8_t> request{0, 2, 4, 0};
  request.insert(request.end(), bytes.begin(), bytes.end());
  zel::refagent::AgentProfile profile;
  profile.securityType = 4;
  const std::vector<uint8_t> answer = agent->answerCertificateRequest(profile, request);
  if (answer.size() < 4) std::abort();
  const uint16_t verdict = static_cast<uint16_t>(answer[2] | (answer[3] << 8));
  if (verdict != 0 && verdict != 0xFFF5 && verdict != 0xFFF6) std::abort();

  uint16_t slot = 0;
  if (const auto plain = agent->unwrap(bytes, slot)) {
    if (plain->size() > bytes.size()) std::abort();
  }
  return 0;
}
