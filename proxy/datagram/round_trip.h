// The round trip of a datagram link as its acknowledgements show it: a
// smoothed mean and its variation, each sample weighed in as TCP does (an
// eighth into the mean, a quarter into the variation). Only datagrams sent
// once give samples, since the acknowledgement of a datagram sent twice does
// not say which copy it answers.
//
// Not thread-safe: the send window keeps it.
#pragma once

#include <chrono>

namespace zel::proxy::datagram {

class RoundTrip {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // No sample yet.
  void restart();
  void sample(Duration measured);

  bool measured() const { return measured_; }
  Duration smoothed() const { return smoothed_; }
  // How long an answer may take before the datagram counts as lost: the
  // smoothed round trip and four times its variation, `unmeasured` before
  // the first sample.
  Duration answerTime(Duration unmeasured) const;

 private:
  bool measured_ = false;
  Duration smoothed_{};
  Duration variation_{};
};

}  // namespace zel::proxy::datagram
