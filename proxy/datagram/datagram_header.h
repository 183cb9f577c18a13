// The datagrams of the view link of a UDP or IPX session. Each datagram is at
// most 512 bytes: a 4-byte header, then, for data datagrams, a fragment of a
// message.
//
//   0  u8  type (below)
//   1  u8  sequence number of a data datagram, else 0
//   2  u8  acknowledgement: the sender's last sequence number received in
//          order (0xFF before the first)
//   3  u8  flags of a data datagram (kMore, kFirst, kSealed, kCompressed),
//          else 0
//   4  ... fragment: at most 508 bytes, or 492 and a 16-byte signature when
//          sealed
//
// Control datagrams are exactly the four header bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zel::proxy::datagram {

inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kMaxDatagram = 512;
inline constexpr size_t kMaxFragment = kMaxDatagram - kHeaderSize;  // 508
inline constexpr size_t kSignatureSize = 16;
inline constexpr size_t kMaxSealedFragment = kMaxFragment - kSignatureSize;  // 492
// A receive takes at most this many bytes; a longer datagram is cut and
// then refused by its length.
inline constexpr size_t kReceiveSize = 1500;
// The acknowledgement and sequence value that stands for "none yet".
inline constexpr uint8_t kNoSequence = 0xFF;
// A message is put together in this many bytes at most.
inline constexpr size_t kMaxMessage = 32768;

namespace type {
inline constexpr uint8_t kConnect = 1;
inline constexpr uint8_t kConnected = 2;
inline constexpr uint8_t kEnd = 3;
inline constexpr uint8_t kDisconnected = 4;
inline constexpr uint8_t kEndAcknowledged = 5;
inline constexpr uint8_t kData = 6;
inline constexpr uint8_t kAck = 7;
inline constexpr uint8_t kDuplicateAck = 8;
inline constexpr uint8_t kProbe = 9;
inline constexpr uint8_t kProbeAnswer = 10;
inline constexpr uint8_t kReset = 11;
inline constexpr uint8_t kResetAcknowledged = 12;
}  // namespace type

namespace flag {
inline constexpr uint8_t kMore = 0x01;
inline constexpr uint8_t kFirst = 0x02;
inline constexpr uint8_t kSealed = 0x04;
inline constexpr uint8_t kCompressed = 0x08;
}  // namespace flag

struct Header {
  uint8_t type = 0;
  uint8_t sequence = 0;
  uint8_t ack = 0;
  uint8_t flags = 0;
};

// A datagram as it is checked at the socket: its header, and the fragment
// of a data datagram.
struct Datagram {
  Header header;
  std::span<const uint8_t> fragment;
};

enum class Refusal {
  kNone,
  kShort,        // fewer than four bytes
  kLong,         // more than 512 bytes
  kUnknownType,  // 0, or 13 and above
  kBadLength,    // a control datagram with bytes after its header
};

// Checks one received datagram: nothing when it is refused, and why in
// `refusal`. Every accepted data datagram's fragment lies inside `bytes`.
std::optional<Datagram> decodeDatagram(std::span<const uint8_t> bytes, Refusal* refusal = nullptr);

// A control datagram: types 7 to 10 carry the acknowledgement, the others 0
// in bytes 1 to 3.
std::array<uint8_t, kHeaderSize> controlDatagram(uint8_t type, uint8_t ack = 0);

// Writes the header of a data datagram at `out` (four bytes).
void writeDataHeader(uint8_t* out, uint8_t sequence, uint8_t ack, uint8_t flags);

// The distance from `from` forward to `to`, modulo 256.
inline uint8_t ahead(uint8_t from, uint8_t to) {
  return static_cast<uint8_t>(to - from);
}

}  // namespace zel::proxy::datagram
