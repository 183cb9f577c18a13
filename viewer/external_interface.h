// What other local processes may ask of a running viewer, through its local
// endpoint (a Unix socket of its own; see external_endpoint.h):
//
//   address query (0x658)   the asker sends a block of 100 bytes whose first
//                           32-bit word is 1; the viewer answers with the
//                           block filled in:
//                             0  u32  request (1)
//                             4  u32  answered (1)
//                             8  u32  not used
//                            12  char[81] the agent address, zero-terminated
//                            96  u32  the frame's window id
//                           A block whose first word is not 1 comes back
//                           unchanged.
//   tool activation (0x659) the parameter names a tool: 0 remote control,
//                           1 chat, 2 reboot, 3 file transfer, 4 remote
//                           execute; the viewer brings it to the front or
//                           starts it.
//
// A request on the wire: u32 message, u32 first parameter (the asker's
// process id), u32 second parameter (the tool index), then for the address
// query the 100-byte block. Answers: the block, or for tool activation one
// u32 (0). All numbers little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zel::viewer {

inline constexpr size_t kAddressQuerySize = 100;
inline constexpr size_t kAddressQueryTextOffset = 12;
inline constexpr size_t kAddressQueryTextLimit = 80;
inline constexpr size_t kAddressQueryFrameOffset = 96;
inline constexpr size_t kRequestHeaderSize = 12;
using AddressQueryBlock = std::array<uint8_t, kAddressQuerySize>;

// Fills the block as the viewer answers an address query.
void answerAddressQuery(AddressQueryBlock& block, std::string_view address, uint32_t frameWindow);

}  // namespace zel::viewer
