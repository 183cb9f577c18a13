/*
 * Encodes and decodes the session recording file. encodeHeader and appendRecord build the bytes a
 * writer sends out, and sessionMessagePayload and encodeKeyframe build the payloads. readRecording
 * walks a whole file once and returns an index of payload offsets, which decodeSessionMessage and
 * decodeKeyframe read later. Both the reader and decodeKeyframe check payloads through
 * payloadAllowed, so a payload listed in the index has already passed its size checks. The CRC and
 * the zeroed reserved bytes tie the reader to appendRecord's layout, so the two must change
 * together.
 */
#include "remoteview/recording/recording_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "shared/byte_order.h"

namespace zel::remoteview::recording {
namespace {

using shared::loadU16;
using shared::loadU32;
using shared::storeU16;
using shared::storeU32;

// Reads the 8-byte field as two 32-bit halves, low half first, matching storeU64.
uint64_t loadU64(const uint8_t* p) {
  return uint64_t(loadU32(p)) | (uint64_t(loadU32(p + 4)) << 32);
}

void storeU64(uint8_t* p, uint64_t v) {
  storeU32(p, uint32_t(v));
  storeU32(p + 4, uint32_t(v >> 32));
}

// Seeded with zlib's initial value, so the result equals a plain crc32 over the same bytes.
uint32_t crcOf(const uint8_t* p, size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt; records stay far below its limit.
  return uint32_t(crc32(crc, p, uInt(n)));
}

// Each kind's payload rules. A record that fails them ends reading as Damaged.
bool payloadAllowed(RecordKind kind, std::span<const uint8_t> payload) {
  switch (kind) {
    case RecordKind::Orders:
    case RecordKind::Input:
      return !payload.empty() && payload.size() <= kMaxMessage;
    case RecordKind::SessionMessage:
      // Delegates to the decoder, so the reader and later decoding agree on what a valid message
      // is.
      return decodeSessionMessage(payload).has_value();
    case RecordKind::Keyframe: {
      // Only the 4-byte size prefix is checked here; the zlib stream is checked only when
      // decodeKeyframe inflates it.
      if (payload.size() < 4 || payload.size() > kMaxKeyframePayload) return false;
      const int w = loadU16(payload.data()), h = loadU16(payload.data() + 2);
      return w >= 1 && h >= 1 && w <= kMaxKeyframeSide && h <= kMaxKeyframeSide;
    }
    case RecordKind::End:
      return payload.empty();
  }
  // Reached for kind bytes outside the enum, for example 9, which pass so that readRecording can
  // skip them by their length.
  return true;  // a kind of a later version, skipped
}

// True for 1 to 5. Any other byte, 0 included, is a kind that readRecording steps over without
// listing it.
bool knownKind(uint8_t kind) {
  return kind >= uint8_t(RecordKind::Orders) && kind <= uint8_t(RecordKind::End);
}

}  // namespace

std::vector<uint8_t> encodeHeader(const FileHeader& header) {
  // Zero-filled, so bytes 24 to 31, the reserved field, stay 0.
  std::vector<uint8_t> out(kHeaderSize, 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  storeU16(out.data() + 8, header.version);
  // Always written as 32; a reader uses this field to skip a longer header.
  storeU16(out.data() + 10, uint16_t(kHeaderSize));
  storeU32(out.data() + 12, header.keyframeIntervalMs);
  storeU64(out.data() + 16, header.startedUnixMs);
  return out;
}

void appendRecord(std::vector<uint8_t>& out, RecordKind kind, uint32_t atMs,
                  std::span<const uint8_t> payload) {
  const size_t start = out.size();
  // A record takes 16 bytes plus its payload, for example 26 for a 10-byte payload. The zero fill
  // leaves bytes 5 to 7 at 0, which readRecording requires.
  out.resize(start + kRecordOverhead + payload.size(), 0);
  uint8_t* r = out.data() + start;
  storeU32(r, atMs);
  r[4] = uint8_t(kind);
  storeU32(r + 8, uint32_t(payload.size()));
  if (!payload.empty()) std::memcpy(r + 12, payload.data(), payload.size());
  // The CRC covers the time, kind, reserved bytes, length and payload, and is stored right after
  // the payload.
  storeU32(r + 12 + payload.size(), crcOf(r, 12 + payload.size()));
}

std::vector<uint8_t> sessionMessagePayload(MessageLevel level, std::string_view text) {
  // Cut to kMaxText bytes, so decodeSessionMessage, which rejects longer text, accepts what is
  // written.
  text = text.substr(0, kMaxText);
  std::vector<uint8_t> out(1 + text.size());
  out[0] = uint8_t(level);
  std::memcpy(out.data() + 1, text.data(), text.size());
  return out;
}

std::optional<SessionMessage> decodeSessionMessage(std::span<const uint8_t> payload) {
  // A one-byte payload is accepted and yields empty text.
  if (payload.empty() || payload.size() > 1 + kMaxText) return std::nullopt;
  // Levels above 2 are rejected rather than cast to a value the enum does not name.
  if (payload[0] > uint8_t(MessageLevel::Error)) return std::nullopt;
  SessionMessage m;
  m.level = MessageLevel(payload[0]);
  m.text.assign(reinterpret_cast<const char*>(payload.data() + 1), payload.size() - 1);
  return m;
}

RecordingIndex readRecording(std::span<const uint8_t> file) {
  RecordingIndex index;
  // A file that is too short or has the wrong magic leaves end at NotARecording and every other
  // field at its default.
  if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
    return index;
  }
  const uint16_t headerSize = loadU16(file.data() + 10);
  index.header.version = loadU16(file.data() + 8);
  // Version 0 and header sizes outside 32 to 4096 are also treated as not a recording.
  if (index.header.version == 0 || headerSize < kHeaderSize || headerSize > kMaxHeaderSize) {
    return index;
  }
  index.header.keyframeIntervalMs = loadU32(file.data() + 12);
  index.header.startedUnixMs = loadU64(file.data() + 16);
  // From here on, a file that stops inside the declared header, or before any End record, reports
  // CutShort.
  index.end = ReadEnd::CutShort;
  if (file.size() < headerSize) return index;
  // Reading starts after the declared header size, so fields that a longer header adds are
  // skipped.
  uint64_t at = headerSize;
  index.goodBytes = at;
  uint32_t lastMs = 0;
  while (true) {
    const uint64_t left = file.size() - at;
    if (left < kRecordOverhead) {
      index.end = ReadEnd::CutShort;
      break;
    }
    const uint8_t* r = file.data() + at;
    const uint32_t atMs = loadU32(r);
    const uint8_t kind = r[4];
    const uint32_t size = loadU32(r + 8);
    // Compared with what is left rather than by summing at + 16 + size, so a huge length cannot
    // overflow. For example, 20 bytes left and a size of 5 gives 5 > 4: a record cut short.
    if (size > left - kRecordOverhead) {
      index.end = ReadEnd::CutShort;
      break;
    }
    const std::span<const uint8_t> payload(r + 12, size);
    // Any failed check stops reading. The records before it stay listed, and goodBytes stays at
    // the end of the last record that passed.
    if (loadU32(r + 12 + size) != crcOf(r, 12 + size) || r[5] != 0 || r[6] != 0 || r[7] != 0 ||
        atMs < lastMs || !payloadAllowed(RecordKind(kind), payload)) {
      index.end = ReadEnd::Damaged;
      break;
    }
    lastMs = atMs;
    // Steps over 16 bytes plus the payload to the next record.
    at += kRecordOverhead + size;
    index.goodBytes = at;
    // The duration is the time of the last good record, the End record included.
    index.durationMs = atMs;
    if (kind == uint8_t(RecordKind::End)) {
      index.end = ReadEnd::Closed;
      break;
    }
    // Unknown kinds still advance goodBytes and durationMs but are not listed.
    if (!knownKind(kind)) continue;
    // Pushed before the entry, so the stored index points at this keyframe within records.
    if (kind == uint8_t(RecordKind::Keyframe)) index.keyframes.push_back(index.records.size());
    // The payload starts 12 bytes after the record's start.
    index.records.push_back({atMs, RecordKind(kind), uint64_t(r + 12 - file.data()), size});
  }
  return index;
}

std::optional<KeyframePixels> decodeKeyframe(std::span<const uint8_t> payload) {
  if (!payloadAllowed(RecordKind::Keyframe, payload)) return std::nullopt;
  KeyframePixels k;
  k.width = loadU16(payload.data());
  k.height = loadU16(payload.data() + 2);
  // For example, 320 x 240 gives 76,800 pixels. The prefix check bounds this to 8192 x 8192.
  const size_t count = size_t(k.width) * size_t(k.height);
  // Inflated a piece at a time, so a small payload that claims a large
  // picture costs no more memory than what it really holds.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(payload.data() + 4);
  z.avail_in = uInt(payload.size() - 4);
  uint8_t chunk[65536];
  size_t partial = 0;  // bytes of an unfinished pixel at the start of `chunk`
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = chunk + partial;
    z.avail_out = uInt(sizeof chunk - partial);
    result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    // Counts the bytes in chunk, including the partial-pixel bytes carried over from the last
    // round.
    const size_t have = sizeof chunk - z.avail_out;
    // No new output, no stream end and no input left means the stream is truncated. result stays
    // Z_OK, so complete below is false.
    if (have == partial && result == Z_OK && z.avail_in == 0) break;  // ends early
    // For example, have = 10 gives 2 whole pixels, and the 2 remaining bytes move to the front of
    // chunk for the next round.
    const size_t whole = have / 4;
    // A stream that expands past width x height pixels is refused before the extra pixels are
    // stored.
    if (k.pixels.size() + whole > count) {
      result = Z_DATA_ERROR;
      break;
    }
    // The mask clears the fourth byte, so each pixel reads 0x00RRGGBB whatever the stream held
    // there.
    for (size_t i = 0; i < whole; ++i)
      k.pixels.push_back(loadU32(chunk + i * 4) & 0x00FFFFFFu);
    partial = have % 4;
    std::memmove(chunk, chunk + whole * 4, partial);
  }
  // Success needs the stream's end, no input left after it and no leftover partial pixel.
  const bool complete = result == Z_STREAM_END && z.avail_in == 0 && partial == 0;
  // Reached on every path after a successful inflateInit, so zlib's state is released.
  inflateEnd(&z);
  // A stream that ends short of width x height pixels is refused here.
  if (!complete || k.pixels.size() != count) return std::nullopt;
  return k;
}

std::vector<uint8_t> encodeKeyframe(int width, int height, std::span<const uint32_t> pixels) {
  // These are the same limits that payloadAllowed applies to the size prefix.
  if (width < 1 || height < 1 || width > kMaxKeyframeSide || height > kMaxKeyframeSide ||
      pixels.size() != size_t(width) * size_t(height)) {
    return {};
  }
  std::vector<uint8_t> raw(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    storeU32(raw.data() + i * 4, pixels[i] & 0x00FFFFFFu);
  // compressBound gives the worst-case size; the buffer is shrunk below to what compress2 wrote.
  uLongf packed = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(4 + packed);
  storeU16(out.data(), uint16_t(width));
  storeU16(out.data() + 2, uint16_t(height));
  // Compression level 1.
  if (compress2(out.data() + 4, &packed, raw.data(), uLong(raw.size()), 1) != Z_OK) return {};
  out.resize(4 + packed);
  // Refused above the reader's limit, since the reader would otherwise mark the recording Damaged
  // at this record.
  if (out.size() > kMaxKeyframePayload) return {};
  return out;
}

std::string_view readEndText(ReadEnd end) {
  switch (end) {
    case ReadEnd::Closed:
      return "complete";
    case ReadEnd::CutShort:
      return "cut short; played up to its last complete record";
    case ReadEnd::Damaged:
      return "damaged; played up to the last record before the damage";
    case ReadEnd::NotARecording:
      return "not a session recording";
  }
  // Returned for values outside the enum.
  return "";
}

}  // namespace zel::remoteview::recording
