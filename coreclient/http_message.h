// HTTP/1.1 as the web method uses it: the POST request, and a reader of the
// server's answer that takes the bytes as they come, in pieces of any size.
// The reader skips interim answers (status 1xx), takes "Content-Length",
// chunked and close-delimited bodies, and refuses what no honest server
// sends: a bad status line, more than kHeaderLimit headers, header sections
// and chunk framing larger than kHeadLimit, a body larger than kBodyLimit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coreclient/endpoint.h"

namespace zel::coreclient {

inline constexpr size_t kHeaderLimit = 30;
inline constexpr size_t kHeadLimit = 16 * 1024;
inline constexpr size_t kBodyLimit = 64 * 1024;

// The POST request for `body`, with "Authorization: NTLM <token>" when
// `ntlmToken` (base64) is not empty.
std::string postRequest(const Endpoint& endpoint, std::string_view body,
                        std::string_view ntlmToken);

struct HttpAnswer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The server keeps the connection open for another request.
  bool keepAlive = true;

  // Values of the headers named `name` (compared without case), in order.
  std::vector<std::string_view> values(std::string_view name) const;
};

class HttpAnswerReader {
 public:
  enum class State { kReading, kComplete, kMalformed };

  // Takes the next bytes of the stream; stops taking at the end of the
  // answer. Returns the state after them; bytes after a complete answer are
  // not looked at.
  State take(std::span<const uint8_t> bytes);
  // The stream ended (the server closed the connection): completes a body
  // that runs to the end, anything else unfinished is malformed.
  State end();
  State state() const { return state_; }
  // The answer, once complete.
  const HttpAnswer& answer() const { return answer_; }

 private:
  enum class Part {
    kStatusLine,
    kHeaderLine,
    kFixedBody,
    kChunkSize,
    kChunkData,
    kChunkEnd,
    kTrailerLine,
    kBodyToEnd,
    kDone
  };

  bool takeByte(uint8_t byte);
  bool lineEnded();
  bool statusLine(std::string_view line);
  bool headerLine(std::string_view line);
  bool headEnded();
  bool chunkSizeLine(std::string_view line);
  bool appendBody(uint8_t byte);

  State state_ = State::kReading;
  Part part_ = Part::kStatusLine;
  std::string line_;
  size_t headBytes_ = 0;  // of the header sections and the chunk framing
  size_t trailers_ = 0;
  uint64_t remaining_ = 0;  // of the fixed body or the current chunk
  HttpAnswer answer_;
};

// The answer in `bytes` (a whole stream up to the server's end); nothing
// when it is malformed or unfinished.
std::optional<HttpAnswer> parseHttpAnswer(std::span<const uint8_t> bytes);

}  // namespace zel::coreclient
