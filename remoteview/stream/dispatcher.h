// Cuts a batch of display orders (one received message, or the output of a
// compressed container) into orders and runs each on its surfaces.
//
// The length of each order comes from the order table; orders whose length
// depends on session state report it themselves. An unknown code below 182
// ends the batch, one at 182 or above is skipped by its u16 length at offset
// 1; codes 138 and 164 end the batch after their effect; a length of 0 ends
// it; an order longer than what remains runs with the bytes present and ends
// the batch. An order too short to hold its fixed fields is not run.
//
// A batch holds the drawing mutex while it runs, but a long one lets go of
// it between orders every 20 ms of drawing, after showing what it drew and
// sending the upstream records waiting.
#pragma once

#include <cstdint>
#include <span>

namespace zel::remoteview {

class ViewSession;

// Runs the orders of `batch`. `held` says that the caller already holds the
// drawing mutex (a container's output inside a batch).
void dispatchBatch(ViewSession& session, std::span<const uint8_t> batch, bool held);

}  // namespace zel::remoteview
