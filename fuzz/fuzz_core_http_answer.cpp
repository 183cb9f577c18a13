// The core service client's reader of HTTP answers: any bytes from the
// server, whole and in pieces of a size the input's first byte chooses, must
// give the same outcome without a crash or a read past the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "coreclient/http_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zel::coreclient::HttpAnswerReader;
  if (size == 0) {
    (void)zel::coreclient::parseHttpAnswer({});
    return 0;
  }
  const size_t piece = 1 + data[0] % 64;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  const auto whole = zel::coreclient::parseHttpAnswer(stream);
  HttpAnswerReader reader;
  for (size_t at = 0; at < stream.size() && reader.state() == HttpAnswerReader::State::kReading;
       at += piece) {
    reader.take(stream.subspan(at, std::min(piece, stream.size() - at)));
  }
  if (reader.state() == HttpAnswerReader::State::kReading) reader.end();
  const bool complete = reader.state() == HttpAnswerReader::State::kComplete;
  if (complete != whole.has_value()) std::abort();
  if (complete) {
    const auto& answer = reader.answer();
    if (answer.body != whole->body || answer.status != whole->status) std::abort();
    if (answer.body.size() > zel::coreclient::kBodyLimit) std::abort();
    if (answer.headers.size() > zel::coreclient::kHeaderLimit) std::abort();
    (void)answer.values("WWW-Authenticate");
  }
  return 0;
}
