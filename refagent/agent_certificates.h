// The agent's side of certificate security (security type 4): it checks the
// console's certificate request against its authority, answers with its own
// certificate and the rights it grants, or with "certificate not valid"
// (0xFFF5) or "no certificate received" (0xFFF6); afterwards it takes
// wrapped requests and wraps its replies. Its signed-block reading and
// writing are its own, written from the agent's side of the format.
//
// Thread-safe: every connection of the agent shares one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "certlib/ksx_crypto.h"
#include "refagent/agent_profile.h"

namespace zel::refagent {

struct CertificateCounters {
  uint32_t requestsAccepted = 0;
  uint32_t requestsRefused = 0;
  uint32_t wrappedRequests = 0;  // that verified
  uint32_t wrappedRefused = 0;
};

class AgentCertificates {
 public:
  // The agent's certificate and key and the authority's certificate, PEM
  // files; null with `error` set when any cannot be read.
  static std::unique_ptr<AgentCertificates> load(const std::filesystem::path& certificate,
                                                 const std::filesystem::path& privateKey,
                                                 const std::filesystem::path& authority,
                                                 std::string* error = nullptr);

  // The authority's name, which the agent names in its "use type 4" answer.
  std::string authorityName() const;

  // The answer to a negotiation that offers type 4 with the console's
  // certificate request from byte 4.
  std::vector<uint8_t> answerCertificateRequest(const AgentProfile& profile,
                                                const std::vector<uint8_t>& request);

  static bool isWrapped(const std::vector<uint8_t>& request);
  // The plain request inside a wrapped one, and the slot of its console;
  // nothing when it does not verify.
  std::optional<std::vector<uint8_t>> unwrap(const std::vector<uint8_t>& request, uint16_t& slot);
  std::vector<uint8_t> wrap(uint16_t slot, const std::vector<uint8_t>& plain);

  CertificateCounters counters() const;

 private:
  struct Console {
    certlib::Certificate certificate;
    certlib::Key key;
    uint16_t consoleId = 0;  // the console's id for this agent's certificate
  };

  std::vector<uint8_t> signedList(uint16_t slot, const std::vector<uint8_t>& children) const;

  certlib::Certificate certificate_;
  certlib::Key key_;
  certlib::Certificate authority_;
  std::vector<uint8_t> der_;

  mutable std::mutex mutex_;
  std::map<uint16_t, Console> consoles_;  // by this agent's id
  uint16_t lastId_ = 0x100;
  CertificateCounters counters_;
};

}  // namespace zel::refagent
