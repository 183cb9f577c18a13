// The session-parameter record (upstream code 4, 67 bytes) that tells the
// agent about the viewer's display, names, packet size and options.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zel::remoteview {

inline constexpr size_t kSessionParamsSize = 67;

struct SessionParamsInput {
  int planes = 1;
  int bitsPerPixel = 32;
  bool force16 = false;
  bool display640x350 = false;
  std::string computerName;
  std::string userName;
  int32_t protocolType = 3;
  uint32_t maxPacketSize = 0;  // 0: no limit from the registry
  bool suppressWallpaper = false;
  uint8_t colourDepth = 255;
  uint8_t jpegQuality = 0;
  uint8_t lockout = 0;
  uint8_t blankScreen = 0;
};

std::array<uint8_t, kSessionParamsSize> buildSessionParams(const SessionParamsInput& in);

// The check value at offset 61: a CRC-16 (polynomial 0x1021, not reflected,
// starting at 0) over bytes 0..60.
uint16_t sessionParamsCheck(std::span<const uint8_t> bytes);

// The largest packet the viewer accepts on a transport of `protocolType`.
uint16_t packetLimitFor(int32_t protocolType);

}  // namespace zel::remoteview
