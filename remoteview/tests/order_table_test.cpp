#include <gtest/gtest.h>

#include "remoteview/stream/order_table.h"
#include "remoteview/tests/order_builder.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;

struct LengthCase {
  const char* what;
  Bytes order;
  int64_t length;
};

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
