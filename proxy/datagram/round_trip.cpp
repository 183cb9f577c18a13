/*
 * Keeps a smoothed round trip and its variation: restart clears both, sample folds in each
 * measurement, and answerTime reads them, giving the caller's value until the first sample.
 */
#include "proxy/datagram/round_trip.h"

namespace zel::proxy::datagram {

void RoundTrip::restart() {
  measured_ = false;
  smoothed_ = {};
  variation_ = {};
}

void RoundTrip::sample(Duration measured) {
  if (measured < Duration::zero()) measured = Duration::zero();
  if (!measured_) {
    smoothed_ = measured;
    variation_ = measured / 2;
    measured_ = true;
    return;
  }
  const Duration deviation = smoothed_ > measured ? smoothed_ - measured : measured - smoothed_;
  // The variation is updated before the mean, against the old mean: after two 20 ms samples, 36 ms
  // deviates by 16, so the variation goes from 7.5 to 9.625 and the mean to 22.
  variation_ += (deviation - variation_) / 4;
  smoothed_ += (measured - smoothed_) / 8;
}

RoundTrip::Duration RoundTrip::answerTime(Duration unmeasured) const {
  return measured_ ? smoothed_ + 4 * variation_ : unmeasured;
}

}  // namespace zel::proxy::datagram
