// Timings and limits of the proxy. The shipped defaults are fixed; tests may
// shorten them through environment variables that nothing else sets:
//   ZEL_RELAY_IDLE_EXIT_MS       idle time with no session before the proxy exits
//   ZEL_RELAY_REAP_MS            quiet time after which dead holders are looked for
//   ZEL_RELAY_REPLY_TIMEOUT_MS   how long the request link waits for an agent reply
//   ZEL_RELAY_VIEW_WAIT_MS       one wait of the view link for the agent (15 s)
//   ZEL_RELAY_KEEPALIVE_MS       the keep-alive interval of the view link (10 s)
//   ZEL_RELAY_VIEW_DEAD_MS       silence after which the view link is dead (40,001 ms)
//   ZEL_RELAY_FLOW_WAIT_MS       the flow-control wait step (400 ms)
//   ZEL_RELAY_NODE_LIMIT         message nodes a session may hold (64)
//   ZEL_RELAY_NT_LIMIT_MS        how long one NT authentication may run (30 s)
//   ZEL_RELAY_DATAGRAM_RESEND_MS the datagram link's retransmission period (4 s)
//   ZEL_RELAY_DATAGRAM_PROBE_MS  the datagram link's quiet time before a probe (10 s)
#pragma once

#include <cstdint>

namespace zel::proxy {

struct ViewTimings {
  uint32_t waitMs = 15000;
  uint32_t keepAliveMs = 10000;
  uint32_t deadMs = 40001;
  // Reading a frame's body may wait this many times in a row.
  uint32_t bodyWaits = 3;
  // The view port is connected within this limit, inside the 10 s a client
  // waits for the answer of its request.
  uint32_t connectMs = 8000;
  // A send the agent does not take within this limit breaks the link, so the
  // proxy never hangs on an agent that stopped reading.
  uint32_t sendMs = 20000;
};

struct FlowSettings {
  uint32_t waitStepMs = 400;
  uint32_t drainLimitMs = 5000;
  // Message nodes of one session (65,547 bytes each): beyond this many the
  // view thread stops reading from the agent until a holder catches up...
  uint32_t nodeLimit = 64;
  // ...except while a send request is being carried out, up to this many, so
  // that an agent waiting for the proxy to read before it reads itself cannot
  // lock both out.
  uint32_t sendingNodeLimit = 255;
};

// The datagram link of UDP and IPX sessions.
struct DatagramTimings {
  // A send waiting for a slot retransmits every unacknowledged datagram
  // after each period, and gives up after kSlotPeriods of them or the limit.
  uint32_t resendMs = 4000;
  // A datagram sent again, or reported missing by the agent, goes again
  // after the measured round trip allows for its answer, but never sooner
  // than this.
  uint32_t resendFloorMs = 50;
  uint32_t slotLimitMs = 60000;
  // A connected link silent this long sends a probe; kProbeLimit probes in
  // a row without an answer lose it.
  uint32_t probeMs = 10000;
  // Each connect and disconnect datagram waits this long for its answer.
  uint32_t answerMs = 2000;
};

struct RelaySettings {
  uint32_t idleExitMs = 30000;
  uint32_t reapIntervalMs = 10000;
  uint32_t connectTimeoutMs = 10000;
  // 0: the standard reply time-outs (10 s, 40 s for NT token chunks).
  uint32_t replyTimeoutMs = 0;
  // NT authentication runs on the thread that answers every session's
  // requests, and the agent paces it (an answer token may come a byte per
  // reply). Its client stops waiting for the result after 30 s, so the
  // exchange ends there and the proxy serves on.
  uint32_t ntExchangeMs = 30000;
  ViewTimings view;
  FlowSettings flow;
  DatagramTimings datagram;

  // The defaults, with the test variables above applied when they hold a
  // decimal number from 1 to 3,600,000.
  static RelaySettings fromEnvironment();
};

}  // namespace zel::proxy
