// The agent's side of the file-transfer messages, written from the agent's
// view of each layout: reading the console's requests (every length checked
// before a field is read) and building the agent's answers. Shares no code
// with the console's encoders.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel::refagent::ft {

using Bytes = std::vector<uint8_t>;
using View = std::span<const uint8_t>;

// Opcodes; an answer carries its request's opcode plus kReply.
enum Op : uint8_t {
  kOpen = 1,
  kClose = 2,
  kEnum = 3,
  kDelete = 4,
  kRename = 5,
  kMkdir = 6,
  kExec = 7,
  kExecStatus = 8,
  kGet = 9,
  kSend = 10,
  kNotify = 11,
  kNotifyCancel = 12,
  kCopy = 13,
  kIcon = 14,
  kAttrib = 15,
  kChange = 16,
  kFind = 17,
  kFolderSize = 18,
  kData = 19,
  kStatus = 20,
  kKeepAlive = 21,
  kDriveInfo = 22,
};
inline constexpr uint8_t kReply = 0x80;
inline constexpr uint8_t kOpCount = 23;

inline constexpr size_t kHeader = 15;
inline constexpr size_t kDataHeader = 23;
inline constexpr int32_t kLast = 0;
inline constexpr int32_t kMore = -2;
inline constexpr int32_t kCancelled = -3;
inline constexpr uint32_t kCompress = 2;
inline constexpr uint32_t kText = 4;

// Win32 codes the agent answers with.
inline constexpr int32_t kInvalidFunction = 1;
inline constexpr int32_t kFileNotFound = 2;
inline constexpr int32_t kPathNotFound = 3;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kNotReady = 21;
inline constexpr int32_t kCrcError = 23;
inline constexpr int32_t kNotSupported = 50;
inline constexpr int32_t kFileExists = 80;
inline constexpr int32_t kInvalidParameter = 87;
inline constexpr int32_t kDiskFull = 112;
inline constexpr int32_t kDirNotEmpty = 145;
inline constexpr int32_t kAlreadyExists = 183;
int32_t win32Of(int error);

// Little-endian fields of a message.
uint16_t load16(View m, size_t at);
uint32_t load32(View m, size_t at);
uint64_t load64(View m, size_t at);
void store16(Bytes& m, size_t at, uint16_t v);
void store32(Bytes& m, size_t at, uint32_t v);
void store64(Bytes& m, size_t at, uint64_t v);

// The header of a message from the console, when its length field is its
// size and it holds at least the header.
struct Header {
  uint8_t op = 0;
  uint32_t session = 0;
  int32_t status = 0;  // a request's parameter
  uint32_t ref = 0;
};
std::optional<Header> readHeader(View m);

// A path with its count at 15 and the text at 17 (delete, mkdir, exec,
// icon, folder size, drive info): the count includes the NUL.
std::optional<std::string> pathAt17(View m);
// Two NUL-terminated paths under one count at 15 (rename, copy).
std::optional<std::pair<std::string, std::string>> twoPaths(View m);
// A second parameter at 15 and a path counted at 19 (enum, get, notify,
// attrib).
std::optional<std::string> pathAt21(View m, uint32_t& second);

// The upload's file description.
struct FileDescription {
  uint32_t flags = 0;
  uint32_t consoleTag = 0;
  uint32_t attributes = 0;
  uint64_t size = 0;
  uint64_t creationTime = 0;
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
  std::string path;
};
std::optional<FileDescription> readFileDescription(View m);

// A message of length bytes with its header written.
Bytes message(uint8_t op, size_t length, uint32_t session, int32_t status, uint32_t ref);

// The CRC-16 of a data block's payload (polynomial 0x1021, register from 1).
uint16_t crc16(View payload);

}  // namespace zel::refagent::ft
