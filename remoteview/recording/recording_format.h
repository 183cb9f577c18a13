// The session recording file: what a remote-control session received and
// sent, with its timing, and pictures of the screen taken as it went, so a
// player can start at any time without running the whole recording.
//
// All numbers are little-endian.
//
// File header (32 bytes; a later version may make it longer, and a reader
// skips what it does not know up to the header size):
//    0  8  "ZELSREC" followed by byte 0x1A
//    8  2  format version (kFormatVersion)
//   10  2  header size in bytes (32 to 4096)
//   12  4  keyframe interval the recorder used, in milliseconds
//   16  8  when the recording started, in milliseconds since 1970 (UTC)
//   24  8  reserved, 0
//
// Then records, each written whole with one write, so a file cut short (a
// crash, a full disk) still plays up to its last complete record:
//    0  4  milliseconds since the start (never smaller than the last record's)
//    4  1  kind (RecordKind)
//    5  3  reserved, 0
//    8  4  payload length n
//   12  n  payload
//   12+n 4 CRC-32 (the zlib polynomial) of bytes 0 .. 12+n-1 of the record
//
// Payloads:
//   Orders (1): one display-order message as the agent sent it, 1 to 65,535
//     bytes.
//   SessionMessage (2): byte 0 the level (0 information, 1 warning, 2 error),
//     then the text in UTF-8 (at most 4,096 bytes).
//   Input (3): one upstream message the viewer sent the agent (keyboard,
//     mouse and session records), 1 to 65,535 bytes.
//   Keyframe (4): the screen as it was before the records of the same time:
//     u16 width, u16 height (1 to 8,192 each), then a zlib stream of
//     width x height pixels of 4 bytes (blue, green, red, 0), top row first.
//   End (5): no payload; the recorder closed the file. Nothing follows it.
// Records of other kinds are skipped by their length, so a later version may
// add kinds that an older player passes over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::remoteview::recording {

inline constexpr uint8_t kMagic[8] = {'Z', 'E', 'L', 'S', 'R', 'E', 'C', 0x1A};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kMaxHeaderSize = 4096;
inline constexpr size_t kRecordOverhead = 16;  // the record's fields besides its payload
inline constexpr size_t kMaxMessage = 65535;
inline constexpr size_t kMaxText = 4096;
inline constexpr int kMaxKeyframeSide = 8192;
// A keyframe's compressed pixels are never larger than this.
inline constexpr size_t kMaxKeyframePayload = size_t(64) << 20;

enum class RecordKind : uint8_t {
  Orders = 1,
  SessionMessage = 2,
  Input = 3,
  Keyframe = 4,
  End = 5,
};

enum class MessageLevel : uint8_t { Information = 0, Warning = 1, Error = 2 };

struct FileHeader {
  uint16_t version = kFormatVersion;
  uint32_t keyframeIntervalMs = 0;
  uint64_t startedUnixMs = 0;
};

// The file header's bytes.
std::vector<uint8_t> encodeHeader(const FileHeader& header);
// Appends one whole record to `out`.
void appendRecord(std::vector<uint8_t>& out, RecordKind kind, uint32_t atMs,
                  std::span<const uint8_t> payload);
std::vector<uint8_t> sessionMessagePayload(MessageLevel level, std::string_view text);

// One record found by the reader: where its payload lies in the file.
struct RecordEntry {
  uint32_t atMs = 0;
  RecordKind kind = RecordKind::Orders;
  uint64_t offset = 0;  // of the payload
  uint32_t size = 0;
};

// Why the reader stopped.
enum class ReadEnd {
  Closed,    // at the end record
  CutShort,  // the file ends without an end record (perhaps inside a record)
  Damaged,   // a record failed its checks; the records before it are kept
  NotARecording,
};

struct RecordingIndex {
  FileHeader header;
  // Every record that passed its checks, in file order; unknown kinds and
  // the end record are not listed.
  std::vector<RecordEntry> records;
  ReadEnd end = ReadEnd::NotARecording;
  // Bytes up to the end of the last good record (where reading stopped).
  uint64_t goodBytes = 0;
  uint32_t durationMs = 0;
  // Indexes into `records` of the keyframes, in time order.
  std::vector<size_t> keyframes;
};

// Checks the header and every record (lengths, CRC, times that never go
// back, each kind's payload rules) and lists the records up to the first
// one that fails.
RecordingIndex readRecording(std::span<const uint8_t> file);

// A session message record's payload, or nothing when it breaks the rules.
struct SessionMessage {
  MessageLevel level = MessageLevel::Information;
  std::string text;
};
std::optional<SessionMessage> decodeSessionMessage(std::span<const uint8_t> payload);

// A keyframe's pixels (0x00RRGGBB, top row first), or nothing when its
// payload is malformed: a bad size, a zlib stream that is damaged or does
// not hold exactly width x height pixels.
struct KeyframePixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
std::optional<KeyframePixels> decodeKeyframe(std::span<const uint8_t> payload);
// The payload for pixels (0x00RRGGBB, top row first); empty for a size out of
// range.
std::vector<uint8_t> encodeKeyframe(int width, int height, std::span<const uint32_t> pixels);

std::string_view readEndText(ReadEnd end);

}  // namespace zel::remoteview::recording
