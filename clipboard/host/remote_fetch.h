// The host's side of a paste: asks the synchroniser that owns the agent's
// announcement for one transfer through a socket pair, reads the data
// header the agent answered and then the announced bytes (a file's contents
// go into the staged file without passing through the host). Every wait
// ends after kIdleTimeoutMs without progress; a transfer larger than the
// limit is refused.
#pragma once

#include <QByteArray>
#include <cstdint>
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
  // Fetches the agent's file `path` into `file` (which stays the caller's):
  // it is handed to the synchroniser, which writes the contents into it as
  // they come; the transfer's socket ends when they are all there or the
  // transfer failed. False when the file did not get its announced size.
  bool file(const std::string& path, int file) const;

 private:
  // Opens a transfer (with `file` handed over when >= 0); the reading end
  // and the announced size, or nullopt.
  std::optional<std::pair<int, uint32_t>> open(uint32_t format, const std::string& path, bool file,
                                               int into = -1) const;

  const uint32_t owner_;
  const uint32_t sizeLimit_;
};

}  // namespace zel::clipboard
