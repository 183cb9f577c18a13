// The agent's request link over UDP: each request datagram is answered with
// one datagram to its sender, with the same answers as on TCP. The reply
// plans of the request kinds apply (a late answer comes after its delay;
// silence, a broken frame or a disconnect all mean no answer here), and the
// agent can be told to send foreign datagrams instead of answers.
//
// Threads: one thread reads and answers; stop() ends it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "refagent/agent_profile.h"

namespace zel::refagent {

// A UDP socket bound to `address` and `port` with the socket `flags` added
// (SOCK_NONBLOCK); -1 on failure.
int bindUdp(const std::string& address, uint16_t port, int flags);

class AgentDatagramLink {
 public:
  // Gives the answer to a request and how to deliver it.
  using Answerer =
      std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request, ReplyPlan& plan)>;
  explicit AgentDatagramLink(Answerer answerer) : answerer_(std::move(answerer)) {}
  ~AgentDatagramLink();
  AgentDatagramLink(const AgentDatagramLink&) = delete;
  AgentDatagramLink& operator=(const AgentDatagramLink&) = delete;

  bool bind(const std::string& address, uint16_t port);
  void start();
  void stop();

  // The next `count` requests get, instead of their answer, a datagram that
  // answers nothing.
  void sendForeign(int count) { foreignPending_.store(count); }
  uint32_t requests() const { return requests_.load(); }

 private:
  void run();

  Answerer answerer_;
  int fd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
  std::atomic<int> foreignPending_{0};
  std::atomic<uint32_t> requests_{0};
};

}  // namespace zel::refagent
