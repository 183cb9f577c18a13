// Result codes of the file-transfer engine. 0 is success (and, in a data block
// or a stream reply, "last message"); negative values are the engine's own
// codes; positive values are Win32 error codes from the local file system or
// sent by the agent.
#pragma once

#include <cstdint>

#include "ftengine/zelcopy.h"

namespace zel::ftengine {

inline constexpr std::int32_t FT_OK = 0;
// The engine's own codes (FTERR_...), FT_WIN32_INVALID_HANDLE and
// FT_WAIT_TIMEOUT are those of the library's interface.

// The symbolic name of one of the engine's own codes ("FTERR_CRC"), "FT_OK"
// for 0, or nullptr for any other value (a Win32 code).
const char* statusName(std::int32_t status);

}  // namespace zel::ftengine
