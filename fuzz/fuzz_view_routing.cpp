// Routes arbitrary bytes as a body received on the view link and checks that
// every part of the answer lies inside the body, and that the body's head
// alone (what a body read straight into its node is routed by) tells whether
// it goes whole to a channel, and to which.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "proxy/view_routing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> body(data, size);
  zel::proxy::RoutedBody routed = zel::proxy::routeViewBody(body);
  if (!routed.body.empty() &&
      (routed.body.data() < data || routed.body.data() + routed.body.size() > data + size)) {
    std::abort();
  }
  if (routed.channel < 0 || routed.channel > 6) std::abort();
  size_t textBytes = routed.machineName.size() + routed.userName.size();
  for (const auto& record : routed.records)
    textBytes += record.text.size();
  if (textBytes > size) std::abort();
  if (size >= zel::proxy::kRoutingHeadSize) {
    using Kind = zel::proxy::RoutedBody::Kind;
    zel::proxy::RoutedBody head =
        zel::proxy::routeViewBody(body.first(zel::proxy::kRoutingHeadSize));
    const bool whole = routed.kind == Kind::kChannel && routed.body.size() == size;
    if ((head.kind == Kind::kChannel) != whole) std::abort();
    if (whole && head.channel != routed.channel) std::abort();
  }
  return 0;
}
