/*
 * Plans a message's fragments as offset and length pairs of at most one fragment limit each, with
 * flags marking the first piece and every piece that more follow.
 */
#include "proxy/datagram/fragmenter.h"

#include <algorithm>

#include "proxy/datagram/datagram_header.h"

namespace zel::proxy::datagram {

std::vector<FragmentPlan> planFragments(size_t messageLength, bool sealed) {
  const size_t most = sealed ? kMaxSealedFragment : kMaxFragment;
  std::vector<FragmentPlan> plans;
  plans.reserve((messageLength + most - 1) / most);
  for (size_t offset = 0; offset < messageLength; offset += most) {
    FragmentPlan plan;
    plan.offset = offset;
    plan.length = std::min(most, messageLength - offset);
    if (offset == 0) plan.flags |= flag::kFirst;
    // A message exactly twice the limit yields two plans, kFirst|kMore then none; a message within
    // one limit yields one plan with kFirst alone.
    if (offset + plan.length < messageLength) plan.flags |= flag::kMore;
    plans.push_back(plan);
  }
  return plans;
}

}  // namespace zel::proxy::datagram
