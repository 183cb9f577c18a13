// The host's side of a paste: asks the synchroniser that owns the agent's
// announcement for one transfer through a socket pair, reads the data
// header the agent answered and then the announced bytes. Every read waits
// at most kIdleTimeoutMs; a transfer larger than the limit is refused.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace zel::clipboard {

class RemoteFetch {
 public:
  static constexpr int kIdleTimeoutMs = 35000;

  RemoteFetch(uint32_t owner, uint32_t sizeLimit) : owner_(owner), sizeLimit_(sizeLimit) {}

  // The whole data of `format` behind `headroom` bytes left to the caller
  // (not cleared: a picture's file header goes there); nullopt when the
  // agent has none or the transfer fails. Read straight into the array that
  // is handed on, which is neither cleared first nor copied after.
  std::optional<QByteArray> data(uint32_t format, size_t headroom = 0) const;
  // Streams the agent's file `path` to `sink` piece by piece; false when the
  // file could not be read whole (or `sink` returned false).
  bool file(const std::string& path,
            const std::function<bool(std::span<const uint8_t>)>& sink) const;

 private:
  // Opens a transfer; the reading end and the announced size, or nullopt.
  std::optional<std::pair<int, uint32_t>> open(uint32_t format, const std::string& path,
                                               bool file) const;

  const uint32_t owner_;
  const uint32_t sizeLimit_;
};

}  // namespace zel::clipboard
