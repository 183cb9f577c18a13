/*
 * Converts keyboard records to and from the 12-byte little-endian form: unit, make code, flags and
 * reserved at offsets 0, 2, 4 and 6, then extraInformation with its low half at 8 and its high
 * half at 10.
 */
#include "kbdfilter/keyboard_record.h"

namespace zel::kbd {
namespace {

void put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

uint16_t get16(const uint8_t* at) {
  // Low byte first: bytes 0x1E 0x00 give 0x001E.
  return uint16_t(at[0] | (at[1] << 8));
}

}  // namespace

std::array<uint8_t, kRecordSize> encodeRecord(const KeyboardRecord& r) {
  std::array<uint8_t, kRecordSize> bytes{};
  put16(&bytes[0], r.unit);
  put16(&bytes[2], r.makeCode);
  put16(&bytes[4], r.flags);
  put16(&bytes[6], r.reserved);
  put16(&bytes[8], uint16_t(r.extraInformation));
  put16(&bytes[10], uint16_t(r.extraInformation >> 16));
  return bytes;
}

KeyboardRecord decodeRecord(std::span<const uint8_t> b) {
  KeyboardRecord r;
  r.unit = get16(&b[0]);
  r.makeCode = get16(&b[2]);
  r.flags = get16(&b[4]);
  r.reserved = get16(&b[6]);
  r.extraInformation = uint32_t(get16(&b[8])) | (uint32_t(get16(&b[10])) << 16);
  return r;
}

std::vector<KeyboardRecord> decodeRecords(std::span<const uint8_t> bytes) {
  std::vector<KeyboardRecord> records;
  records.reserve(bytes.size() / kRecordSize);
  // Stops when fewer than 12 bytes remain, so 30 bytes give two records and the last 6 bytes are
  // ignored.
  for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    records.push_back(decodeRecord(bytes.subspan(at, kRecordSize)));
  }
  return records;
}

}  // namespace zel::kbd
