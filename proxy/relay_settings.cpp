#include "proxy/relay_settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace zel::proxy {

namespace {

void override(const char* variable, uint32_t& value) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return;
  uint32_t parsed = 0;
  const char* end = text + std::strlen(text);
  auto [last, error] = std::from_chars(text, end, parsed);
  if (error != std::errc() || last != end || parsed == 0 || parsed > 3600000) return;
  value = parsed;
}

}  // namespace

RelaySettings RelaySettings::fromEnvironment() {
  RelaySettings settings;
  override("ZEL_RELAY_IDLE_EXIT_MS", settings.idleExitMs);
  override("ZEL_RELAY_REAP_MS", settings.reapIntervalMs);
  override("ZEL_RELAY_REPLY_TIMEOUT_MS", settings.replyTimeoutMs);
  override("ZEL_RELAY_VIEW_WAIT_MS", settings.view.waitMs);
  override("ZEL_RELAY_KEEPALIVE_MS", settings.view.keepAliveMs);
  override("ZEL_RELAY_VIEW_DEAD_MS", settings.view.deadMs);
  override("ZEL_RELAY_FLOW_WAIT_MS", settings.flow.waitStepMs);
  override("ZEL_RELAY_NODE_LIMIT", settings.flow.nodeLimit);
  override("ZEL_RELAY_NT_LIMIT_MS", settings.ntExchangeMs);
  override("ZEL_RELAY_DATAGRAM_RESEND_MS", settings.datagram.resendMs);
  override("ZEL_RELAY_DATAGRAM_PROBE_MS", settings.datagram.probeMs);
  if (settings.flow.nodeLimit > settings.flow.sendingNodeLimit) {
    settings.flow.nodeLimit = settings.flow.sendingNodeLimit;
  }
  return settings;
}

}  // namespace zel::proxy
