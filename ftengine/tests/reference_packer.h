// A deliberately plain packer and unpacker written straight from the token
// rules, used as the oracles the real coders are compared against. They keep
// everything in memory; the packer returns the tokens, so tests can also
// check where blocks were cut, and the unpacker rebuilds every string from
// its chain of (character, previous code), one character at a time.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace zel::ftengine::testing {

struct Token {
  std::uint16_t code;
  bool hasCharacter;
  std::uint8_t character;
};

inline std::vector<Token> referenceTokens(std::span<const std::uint8_t> input, bool text) {
  std::vector<Token> tokens;
  std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> known;
  std::uint32_t next = 1;
  std::size_t pos = 0;
  while (true) {
    if (next == 65536) {
      known.clear();
      next = 1;
    }
    std::uint32_t current = 0;
    std::uint32_t count = 0;
    bool end = false;
    bool haveByte = false;
    std::uint8_t byte = 0;
    while (count < 2048) {
      while (pos < input.size() && text && input[pos] == 13)
        ++pos;
      if (pos == input.size()) {
        end = true;
        break;
      }
      byte = input[pos];
      auto it = known.find({current, byte});
      if (it == known.end()) {
        known[{current, byte}] = next++;
        haveByte = true;
        ++pos;
        break;
      }
      current = it->second;
      ++count;
      ++pos;
    }
    tokens.push_back({static_cast<std::uint16_t>(current), haveByte, byte});
    if (end) break;
  }
  return tokens;
}

inline std::vector<std::uint8_t> tokenBytes(const std::vector<Token>& tokens) {
  std::vector<std::uint8_t> out;
  for (const Token& t : tokens) {
    out.push_back(static_cast<std::uint8_t>(t.code));
    out.push_back(static_cast<std::uint8_t>(t.code >> 8));
    if (t.hasCharacter) out.push_back(t.character);
  }
  return out;
}

enum class ReferenceStatus { Ok, BadCode, Truncated };

struct ReferenceUnpacked {
  ReferenceStatus status = ReferenceStatus::Ok;
  std::vector<std::uint8_t> bytes;  // everything before the fault
};

inline ReferenceUnpacked referenceUnpack(std::span<const std::uint8_t> stream, bool text) {
  ReferenceUnpacked out;
  std::vector<std::uint16_t> previous(65536);
  std::vector<std::uint16_t> length(65536);
  std::vector<std::uint8_t> character(65536);
  auto put = [&](std::uint8_t byte) {
    if (text && byte == 10) out.bytes.push_back(13);
    out.bytes.push_back(byte);
  };
  std::uint32_t next = 1;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    if (pos + 1 == stream.size()) {
      out.status = ReferenceStatus::Truncated;
      break;
    }
    const std::uint32_t code = stream[pos] | (std::uint32_t{stream[pos + 1]} << 8);
    pos += 2;
    if (next == 65536) next = 1;
    if (code >= next) {
      out.status = ReferenceStatus::BadCode;
      break;
    }
    std::vector<std::uint8_t> reversed;
    for (std::uint32_t c = code; c != 0; c = previous[c])
      reversed.push_back(character[c]);
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it)
      put(*it);
    if (length[code] == 2048 || pos == stream.size()) continue;
    const std::uint8_t byte = stream[pos++];
    previous[next] = static_cast<std::uint16_t>(code);
    character[next] = byte;
    length[next] = static_cast<std::uint16_t>(length[code] + 1);
    ++next;
    put(byte);
  }
  return out;
}

}  // namespace zel::ftengine::testing
