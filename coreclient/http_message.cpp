/*
 * Builds the web method's POST request and reads the server's HTTP/1.x answer as a byte-by-byte
 * state machine. take hands each byte to takeByte. takeByte either gathers a line of the head or
 * chunk framing into line_, handing it to lineEnded at LF, or appends the byte to the body. part_
 * records where in the answer the reader stands, and state_ leaves kReading once, for complete or
 * malformed, after which no byte is taken. headEnded chooses how the body ends: chunked, by
 * Content-Length, empty for 204 and 304, or at the close, which only end() can finish.
 */
#include "coreclient/http_message.h"

#include <strings.h>

#include <charconv>

#include "coreclient/soap_message.h"

namespace zel::coreclient {

namespace {

// Header names and tokens compare without case; they hold no NUL.
bool sameText(std::string_view a, std::string_view b) {
  // strncasecmp stops at a NUL, so the sizes are compared first; header bytes never hold a NUL.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// A token character of a header name.
bool nameCharacter(char c) {
  // Visible ASCII without the HTTP separators; space, DEL and bytes above 127 are refused.
  return c > ' ' && c < 127 && c != ':' && c != '(' && c != ')' && c != ',' && c != ';' &&
         c != '"' && c != '/' && c != '[' && c != ']' && c != '?' && c != '=' && c != '{' &&
         c != '}' && c != '@' && c != '\\';
}

// Compares each comma-separated item, trimmed, without case: "Upgrade, Keep-Alive" holds
// "keep-alive", and an empty list holds nothing.
bool hasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (sameText(trimmed(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::string postRequest(const Endpoint& endpoint, std::string_view body,
                        std::string_view ntlmToken) {
  std::string request = "POST " + endpoint.path + " HTTP/1.1\r\n";
  request += "Host:" + endpoint.authority() + "\r\n";
  // NTLM authenticates the connection, so the negotiate and authenticate requests must travel on
  // the same one.
  request += "Connection:Keep-Alive\r\n";
  request += "SOAPAction:\"" + std::string(kSoapAction) + "\"\r\n";
  request += "Content-Type: text/xml; charset=utf-8\r\n";
  request += "Content-Length:" + std::to_string(body.size()) + "\r\n";
  if (!ntlmToken.empty()) request += "Authorization: NTLM " + std::string(ntlmToken) + "\r\n";
  request += "\r\n";
  request += body;
  return request;
}

std::vector<std::string_view> HttpAnswer::values(std::string_view name) const {
  std::vector<std::string_view> found;
  for (const auto& [key, value] : headers) {
    if (sameText(key, name)) found.push_back(value);
  }
  return found;
}

HttpAnswerReader::State HttpAnswerReader::take(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    // Stops at the end of this answer, leaving the rest of the piece unread.
    if (state_ != State::kReading) break;
    if (!takeByte(byte)) state_ = State::kMalformed;
  }
  return state_;
}

HttpAnswerReader::State HttpAnswerReader::end() {
  if (state_ != State::kReading) return state_;
  // Only a body that runs to the close ends well at the close; keepAlive is cleared because the
  // connection is gone.
  if (part_ == Part::kBodyToEnd) {
    part_ = Part::kDone;
    answer_.keepAlive = false;
    state_ = State::kComplete;
  } else {
    state_ = State::kMalformed;
  }
  return state_;
}

bool HttpAnswerReader::takeByte(uint8_t byte) {
  switch (part_) {
    case Part::kStatusLine:
    case Part::kHeaderLine:
    case Part::kChunkSize:
    case Part::kChunkEnd:
    case Part::kTrailerLine:
      // The count runs over the whole answer, LFs included, so many short chunks or interim
      // answers also reach the limit.
      if (++headBytes_ > kHeadLimit) return false;
      if (byte == '\n') return lineEnded();
      // Header bytes are text: no NUL and no other control but tab and CR.
      if (byte == 0 || (byte < ' ' && byte != '\t' && byte != '\r')) return false;
      line_.push_back(static_cast<char>(byte));
      return true;
    case Part::kFixedBody:
      if (!appendBody(byte)) return false;
      // remaining_ is never 0 on entry, because headEnded completes at once for a zero length.
      if (--remaining_ == 0) {
        part_ = Part::kDone;
        state_ = State::kComplete;
      }
      return true;
    case Part::kChunkData:
      if (!appendBody(byte)) return false;
      // The chunk's closing CRLF follows and is read as an empty line in kChunkEnd.
      if (--remaining_ == 0) part_ = Part::kChunkEnd;
      return true;
    case Part::kBodyToEnd:
      return appendBody(byte);
    case Part::kDone:
      return true;
  }
  return false;
}

bool HttpAnswerReader::appendBody(uint8_t byte) {
  if (answer_.body.size() >= kBodyLimit) return false;
  answer_.body.push_back(static_cast<char>(byte));
  return true;
}

bool HttpAnswerReader::lineEnded() {
  std::string line;
  line.swap(line_);
  // Only one CR right before the LF is dropped; a CR elsewhere is refused, so a bare CR cannot act
  // as a line end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find('\r') != std::string::npos) return false;
  switch (part_) {
    case Part::kStatusLine:
      return statusLine(line);
    case Part::kHeaderLine:
      return line.empty() ? headEnded() : headerLine(line);
    case Part::kChunkSize:
      return chunkSizeLine(line);
    case Part::kChunkEnd:
      if (!line.empty()) return false;
      part_ = Part::kChunkSize;
      return true;
    case Part::kTrailerLine:
      if (line.empty()) {
        part_ = Part::kDone;
        state_ = State::kComplete;
        return true;
      }
      // Trailer fields count against the header limit and are not kept.
      return ++trailers_ + answer_.headers.size() <= kHeaderLimit;
    default:
      return false;
  }
}

bool HttpAnswerReader::statusLine(std::string_view line) {
  // "HTTP/1.x NNN reason"
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[8] != ' ' ||
      (line[7] != '0' && line[7] != '1')) {
    return false;
  }
  int status = 0;
  // The characters at 9..11 must all be digits and give 100..600; a reason phrase must be preceded
  // by one space.
  auto [at, error] = std::from_chars(line.data() + 9, line.data() + 12, status);
  if (error != std::errc() || at != line.data() + 12 || status < 100 || status > 600) {
    return false;
  }
  if (line.size() > 12 && line[12] != ' ') return false;
  // Resetting drops an interim answer's headers. HTTP/1.0 starts out closing, 1.1 keeping the
  // connection open.
  answer_ = HttpAnswer{};
  answer_.status = status;
  answer_.keepAlive = line[7] == '1';
  part_ = Part::kHeaderLine;
  return true;
}

bool HttpAnswerReader::headerLine(std::string_view line) {
  // Folded continuation lines are obsolete and refused.
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, colon);
  for (char c : name) {
    if (!nameCharacter(c)) return false;
  }
  if (answer_.headers.size() >= kHeaderLimit) return false;
  answer_.headers.emplace_back(std::string(name), std::string(trimmed(line.substr(colon + 1))));
  return true;
}

bool HttpAnswerReader::headEnded() {
  // headBytes_ is not reset, so interim answers count against kHeadLimit together with the final
  // head.
  if (answer_.status < 200) {
    // An interim answer: the real one follows.
    part_ = Part::kStatusLine;
    return true;
  }
  // Later tokens win: in "close, keep-alive" the close clears keepAlive and the keep-alive sets it
  // again.
  for (std::string_view value : answer_.values("Connection")) {
    if (hasToken(value, "close")) answer_.keepAlive = false;
    if (hasToken(value, "keep-alive")) answer_.keepAlive = true;
  }
  const std::vector<std::string_view> encodings = answer_.values("Transfer-Encoding");
  const std::vector<std::string_view> lengths = answer_.values("Content-Length");
  if (!encodings.empty()) {
    // Only "chunked" alone, and never together with a length.
    if (encodings.size() != 1 || !sameText(trimmed(encodings[0]), "chunked") || !lengths.empty()) {
      return false;
    }
    part_ = Part::kChunkSize;
    return true;
  }
  // 204 and 304 never carry a body, even when a Content-Length is given; that length is still
  // checked but is not read.
  const bool noBody = answer_.status == 204 || answer_.status == 304;
  if (!lengths.empty()) {
    uint64_t length = 0;
    // Every value must be a plain decimal equal to the first: "10" twice passes, "10" and "12"
    // fail, and so does "10, 10" in one header.
    for (size_t i = 0; i < lengths.size(); ++i) {
      const std::string_view text = lengths[i];
      uint64_t value = 0;
      auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (text.empty() || error != std::errc() || at != text.data() + text.size()) return false;
      // Repeated lengths must agree.
      if (i > 0 && value != length) return false;
      length = value;
    }
    if (length > kBodyLimit) return false;
    remaining_ = length;
  } else if (!noBody) {
    part_ = Part::kBodyToEnd;
    return true;
  }
  if (noBody || remaining_ == 0) {
    part_ = Part::kDone;
    state_ = State::kComplete;
  } else {
    part_ = Part::kFixedBody;
  }
  return true;
}

bool HttpAnswerReader::chunkSizeLine(std::string_view line) {
  // Hex digits, then possibly extensions after ";".
  const std::string_view digits = trimmed(line.substr(0, line.find(';')));
  uint64_t size = 0;
  auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
  if (digits.empty() || error != std::errc() || at != digits.data() + digits.size()) return false;
  // Subtracting from the limit cannot overflow, and body.size() never exceeds kBodyLimit, so the
  // subtraction cannot wrap below zero; e.g. 60 KiB read leaves room for a chunk of at most 4 KiB.
  if (size > kBodyLimit - answer_.body.size()) return false;
  if (size == 0) {
    // The zero chunk ends the data; trailers and the empty line that ends the answer follow.
    part_ = Part::kTrailerLine;
  } else {
    remaining_ = size;
    part_ = Part::kChunkData;
  }
  return true;
}

std::optional<HttpAnswer> parseHttpAnswer(std::span<const uint8_t> bytes) {
  HttpAnswerReader reader;
  // The buffer's end counts as the server's close, so only a close-delimited body can end here
  // without being complete already.
  if (reader.take(bytes) == HttpAnswerReader::State::kReading) reader.end();
  if (reader.state() != HttpAnswerReader::State::kComplete) return std::nullopt;
  return reader.answer();
}

}  // namespace zel::coreclient
