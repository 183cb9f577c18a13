#include "remoteview/session/session_params.h"

#include <algorithm>
#include <cstring>

namespace zel::remoteview {
namespace {

// Names travel from 20-byte buffers.
constexpr size_t kNameLimit = 19;
constexpr size_t kNamesField = 50;

void put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

}  // namespace

uint16_t packetLimitFor(int32_t protocolType) {
  switch (protocolType) {
    case 1:
      return 1008;
    case 2:
      return 2048;
    case 3:
      return 32768;
    case 4:
      return 1456;
    default:
      return 546;
  }
}

uint16_t sessionParamsCheck(std::span<const uint8_t> bytes) {
  uint32_t c = 0;
  for (uint8_t b : bytes) {
    // The table entry for the top byte, computed bit by bit.
    uint32_t t = c & 0xFF00;
    for (int bit = 0; bit < 8; ++bit)
      t = (t & 0x8000) ? (t << 1) ^ 0x1021 : t << 1;
    c = (t ^ b ^ (c << 8)) & 0xFFFF;
  }
  return uint16_t(c);
}

std::array<uint8_t, kSessionParamsSize> buildSessionParams(const SessionParamsInput& in) {
  std::array<uint8_t, kSessionParamsSize> r{};
  r[0] = 4;
  uint8_t planes = uint8_t(in.planes);
  uint8_t bits = uint8_t(in.bitsPerPixel);
  if (in.force16 && in.planes * in.bitsPerPixel >= 5) {
    planes = 1;
    bits = 4;
  }
  if (in.display640x350) std::swap(planes, bits);
  r[1] = planes;
  r[2] = bits;
  const std::string computer = in.computerName.substr(0, kNameLimit);
  const size_t userRoom = 48 - computer.size();
  const std::string user = in.userName.substr(0, std::min(kNameLimit, userRoom));
  std::memcpy(&r[3], computer.data(), computer.size());
  std::memcpy(&r[3 + computer.size() + 1], user.data(), user.size());
  static_assert(3 + kNamesField == 53);
  uint16_t packet = packetLimitFor(in.protocolType);
  if (in.maxPacketSize != 0 && in.maxPacketSize < packet) packet = uint16_t(in.maxPacketSize);
  put16(&r[53], packet);
  put16(&r[55], uint16_t(7 + (in.suppressWallpaper ? 8 : 0)));
  r[60] = 3;
  put16(&r[61], sessionParamsCheck(std::span<const uint8_t>(r.data(), 61)));
  r[63] = in.colourDepth;
  r[64] = in.jpegQuality;
  r[65] = in.lockout;
  r[66] = in.blankScreen;
  return r;
}

}  // namespace zel::remoteview
