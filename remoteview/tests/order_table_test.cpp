/*
 * Checks the order table that the stream relies on to measure and route each display order.
 * orderLength works from the leading bytes alone and returns a byte count or one of two sentinels:
 * kEndsBatch, or kContinuedLength for an order its handler measures. The fixed, counted and
 * field-length rules are checked code by code, with worked cases for orders whose length comes
 * from several fields. orderInfo is checked for its surfaces, the code stored in each named entry
 * and the exact set of unnamed gaps.
 */
#include <gtest/gtest.h>

#include "remoteview/stream/order_table.h"
#include "remoteview/tests/order_builder.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;

// `length` is a byte count or kEndsBatch or kContinuedLength.
struct LengthCase {
  const char* what;
  Bytes order;
  int64_t length;
};

// Worked cases: 109 is 34 plus its count, 5, giving 39; 108 adds 3 per unit, 34 + 12 = 46; 171
// takes 1 byte per unit unless 0x10 is set at 16 (37, then 40); 119 divides its image size by the
// height, 48 / 4 = 12 bytes, times 2, plus 17; a 124 run-length chunk is capped at 16384; 102
// keeps 300 x 300 = 90000 as 24464.
TEST(OrderTable, LengthRules) {
  const LengthCase cases[] = {
      {"207 is ten bytes", Bytes{207}.fill(20, 0), 10},
      {"unknown 196 skipped by its u16", Bytes{196, 10, 0}.fill(7, 0), 10},
      {"unknown 176 ends the batch", Bytes{176, 10, 0}, kEndsBatch},
      {"unknown 105 ends the batch", Bytes{105}, kEndsBatch},
      {"unknown 255 with length 0 ends", Bytes{255, 0, 0}, kEndsBatch},
      {"138 ends the batch", Bytes{138, 1, 2, 3}, kEndsBatch},
      {"164 ends the batch", Bytes{164}, kEndsBatch},
      {"120 is measured by its handler", Bytes{120}, kContinuedLength},
      {"208 is measured by its handler", Bytes{208}, kContinuedLength},
      {"109 counts its text", Bytes{109}.fill(13, 0).u16(5).fill(18, 0), 39},
      {"108 counts text and advances", Bytes{108}.fill(13, 0).u16(4).fill(18, 0), 46},
      {"171 with one-byte handles", Bytes{171}.fill(13, 0).u16(3).u16(0).fill(16, 0), 37},
      {"171 with two-byte handles", Bytes{171}.fill(13, 0).u16(3).u16(0x10).fill(16, 0), 40},
      {"170 with two-byte handles", Bytes{170}.fill(13, 0).u16(3).u16(0x10).fill(16, 0), 46},
      {"114 two masks", Bytes{114}.fill(7, 0).u16(32).u16(4), 14 + 2 * 32 * 4},
      {"119 rows of image size / height",
       Bytes{119}.u16(1).u16(10).i16(-4).u16(2).u8(8).u8(0).u32(48), 17 + 2 * 12},
      {"119 with height 0", Bytes{119}.u16(1).u16(10).i16(0).u16(2).u8(8).u8(0).u32(48), 17},
      {"124 uncompressed", Bytes{124}.u16(0).u16(8).i16(8).u16(0).u8(8).u8(0).u32(64), 17},
      {"124 with masks", Bytes{124}.u16(0).u16(8).i16(8).u16(0).u8(16).u8(3).u32(128), 29},
      {"124 run-length whole", Bytes{124}.u16(0).u16(8).i16(8).u16(0).u8(8).u8(1).u32(100), 117},
      {"124 run-length first chunk", Bytes{124}.u16(0).u16(8).i16(8).u16(0).u8(8).u8(1).u32(40000),
       17 + 16384},
      {"124 cube ignores its compression byte",
       Bytes{124}.u16(0).u16(8).i16(8).u16(0).u8(0).u8(6).u32(64), 17},
      {"126 counts indexes", Bytes{126}.u16(3).u16(4), 13},
      {"127 counts quads", Bytes{127}.u16(3).u16(4), 21},
      {"166 all rows", Bytes{166}.u16(0).u16(0).i16(0).u16(10).u16(3), 41},
      {"166 rows per order", Bytes{166}.u16(0).u16(0).i16(0).u16(1000).u16(40), 11 + 16000},
      {"172 eight bits", Bytes{172}.fill(14, 0).u16(8), 1065},
      {"172 sixteen bits", Bytes{172}.fill(14, 0).u16(16), 41},
      {"199 takes its u32 at 2", Bytes{199, 0}.u32(9), 9},
      {"205 appends n bytes", Bytes{205}.u32(6), 11},
      {"206 description", Bytes{206}.fill(8, 0).u32(3), 16},
      {"107 face name to its NUL", Bytes{107}.fill(19, 0).add(Bytes{'A', 'b', 0}), 23},
      {"107 without a NUL runs past", Bytes{107}.fill(19, 0).add(Bytes{'A', 'b'}), 23},
      {"102 keeps 16 bits of the product", Bytes{102}.u16(0).u16(0).i16(300).i16(300).u8(1),
       11 + (90000 & 0xFFFF)},
      {"191 by its u16", Bytes{191}.u16(9).u8(0), 9},
      {"fields past the end read as zero", Bytes{153}, 4},
  };
  for (const LengthCase& c : cases)
    EXPECT_EQ(orderLength(c.order.span()), c.length) << c.what;
}

// An order of `code` in 64 bytes of zeros, with `value` as a u16 (or u32) at
// `at`.
Bytes orderWith(uint8_t code, size_t at, uint32_t value, bool wide = false) {
  // 64 bytes put every tested field offset inside the order; the value is written little-endian.
  std::vector<uint8_t> b(64, 0);
  b[0] = code;
  for (size_t k = 0; k < (wide ? 4u : 2u); ++k)
    b[at + k] = uint8_t(value >> (8 * k));
  return Bytes{}.add(b);
}

TEST(OrderTable, EveryFixedLength) {
  struct Fixed {
    uint8_t code;
    int64_t length;
  };
  const Fixed fixed[] = {
      {103, 13}, {106, 10}, {111, 6},  {112, 12}, {113, 5},  {115, 2},   {116, 9},  {117, 9},
      {118, 9},  {122, 2},  {128, 5},  {129, 29}, {130, 6},  {131, 9},   {132, 40}, {133, 13},
      {135, 5},  {137, 3},  {139, 40}, {140, 3},  {141, 3},  {143, 258}, {144, 2},  {145, 1},
      {146, 13}, {149, 49}, {150, 1},  {151, 2},  {152, 11}, {154, 27},  {155, 28}, {156, 14},
      {157, 15}, {158, 10}, {159, 11}, {160, 10}, {161, 11}, {162, 8},   {163, 9},  {168, 9},
      {174, 12}, {177, 9},  {179, 3},  {180, 7},  {181, 1},  {188, 1},   {190, 41}, {202, 3},
      {203, 9},  {204, 5},  {207, 10},
  };
  for (const Fixed& f : fixed) {
    // The bytes after the code never change a fixed length.
    EXPECT_EQ(orderLength(Bytes{f.code}.fill(300, 0xFF).span()), f.length) << int(f.code);
  }
}

TEST(OrderTable, EveryCountedAndFieldLength) {
  struct Rule {
    uint8_t code;
    size_t at;     // the count or length field
    int64_t base;  // the length with the field 0
    int64_t unit;  // bytes per unit of the field
    bool wide;     // a u32 field
  };
  // Entries with field 1, base 0 and unit 1 are orders whose u16 at offset 1 holds their whole
  // length.
  const Rule rules[] = {
      {104, 2, 4, 1, false},   {108, 14, 34, 3, false}, {109, 14, 34, 1, false},
      {110, 9, 11, 4, false},  {121, 2, 4, 3, false},   {123, 1, 13, 4, false},
      {126, 3, 5, 2, false},   {127, 3, 5, 4, false},   {134, 3, 5, 1, false},
      {147, 10, 12, 4, false}, {148, 10, 12, 4, false}, {153, 2, 4, 4, false},
      {173, 9, 11, 1, false},  {175, 5, 7, 1, false},   {178, 9, 15, 4, false},
      {182, 1, 0, 1, false},   {183, 1, 0, 1, false},   {184, 1, 0, 1, false},
      {185, 1, 0, 1, false},   {186, 1, 0, 1, false},   {187, 1, 0, 1, false},
      {191, 1, 0, 1, false},   {192, 1, 0, 1, false},   {193, 1, 0, 1, false},
      {194, 1, 0, 1, false},   {198, 1, 0, 1, false},   {200, 1, 0, 1, false},
      {201, 1, 0, 1, false},   {199, 2, 0, 1, true},    {205, 1, 5, 1, true},
      {206, 9, 13, 1, true},
  };
  for (const Rule& r : rules) {
    // 300 needs both bytes of a u16 field; for 110 the value 7 gives 11 + 4 x 7 = 39.
    for (uint32_t value : {7u, 300u}) {
      EXPECT_EQ(orderLength(orderWith(r.code, r.at, value, r.wide).span()),
                r.base + r.unit * int64_t(value))
          << int(r.code) << " with " << value;
    }
  }
}

TEST(OrderTable, EveryOrderRunsOnItsSurfaces) {
  using P = Passes;
  // OffscreenWindow and WindowOffscreen differ in the order of the two passes.
  auto expected = [](int code) {
    switch (code) {
      case 108:
      case 109:
      case 110:
      case 123:
      case 131:
      case 133:
      case 139:
      case 147:
      case 148:
      case 178:
        return P::OffscreenWindow;
      case 129:
      case 132:
      case 154:
      case 156:
      case 158:
      case 160:
      case 162:
      case 184:
      case 185:
      case 187:
      case 190:
      case 194:
      case 200:
      case 201:
        return P::WindowOffscreen;
      case 116:
      case 117:
      case 130:
      case 134:
      case 135:
      case 137:
      case 177:
      case 206:
        return P::Window;
      case 155:
      case 157:
      case 159:
      case 161:
      case 163:
      case 170:
      case 171:
        return P::Offscreen;
      default:
        return P::None;
    }
  };
  for (int code = 0; code < 256; ++code) {
    const OrderInfo& info = orderInfo(uint8_t(code));
    // Only named codes are checked.
    if (info.name) {
      EXPECT_EQ(info.passes, expected(code)) << code;
    }
  }
}

TEST(OrderTable, EveryNamedCodeHasARule) {
  int named = 0;
  for (int code = 0; code < 256; ++code) {
    const OrderInfo& info = orderInfo(uint8_t(code));
    if (!info.name) continue;
    ++named;
    EXPECT_EQ(info.code, code);
  }
  // Codes 102..208 less the gaps 105, 136, 142, 165, 176, 189, 195..197.
  EXPECT_EQ(named, 107 - 9);
  for (uint8_t unknown : {105, 136, 142, 165, 176, 189, 195, 196, 197})
    EXPECT_EQ(orderInfo(unknown).name, nullptr) << int(unknown);
}

}  // namespace
}  // namespace zel::remoteview
