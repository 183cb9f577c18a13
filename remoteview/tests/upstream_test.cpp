#include <gtest/gtest.h>

#include "remoteview/session/feed_transport.h"
#include "remoteview/session/send_buffer.h"
#include "remoteview/session/session_params.h"

namespace zel::remoteview {
namespace {

// Fills the buffer with refresh-all records up to `used` bytes.
void fillTo(SendBuffer& buffer, size_t used) {
  const uint8_t one[] = {UP_BRACKET_END};
  while (buffer.length() < used)
    ASSERT_GE(buffer.append(one), 0);
}

TEST(SendBuffer, EachKindKeepsItsOwnLimit) {
  struct Case {
    std::vector<uint8_t> record;
    size_t lastUseThatFits;
  };
  const Case cases[] = {
      {{UP_KEY, 0, 0, 0}, 2020},
      {{UP_MOUSE, 0, 0, 0, 0, 0}, 2037},
      {std::vector<uint8_t>(67, 0), 1977},
      {{UP_REFRESH_RECT, 0, 0, 0, 0, 0, 0, 0, 0}, 2038},
      {{UP_REFRESH_ALL}, 2042},
      {{UP_COLOUR_DEPTH, 0, 0, 0, 0}, 2039},
      {{UP_CLIPBOARD_ENABLE, 1}, 2041},
      {{UP_EOS_LOCK, 1}, 2041},
  };
  for (Case c : cases) {
    if (c.record.size() == 67) c.record[0] = UP_SESSION_PARAMS;
    SendBuffer fits;
    fillTo(fits, c.lastUseThatFits);
    EXPECT_EQ(fits.append(c.record), int32_t(c.lastUseThatFits)) << int(c.record[0]);
    SendBuffer full;
    fillTo(full, c.lastUseThatFits + 1);
    EXPECT_EQ(full.append(c.record), -1) << int(c.record[0]);
  }
}

TEST(SendBuffer, RefusesWrongLengthsAndUnknownKinds) {
  SendBuffer b;
  const uint8_t shortKey[] = {UP_KEY, 0};
  const uint8_t clipboard[] = {UP_CLIPBOARD_DATA, 0, 0};
  const uint8_t unknown[] = {3};
  EXPECT_EQ(b.append(shortKey), -1);
  EXPECT_EQ(b.append(clipboard), -1);
  EXPECT_EQ(b.append(unknown), -1);
  EXPECT_EQ(b.length(), 0u);
}

TEST(SendBuffer, FlushSendsOnceAndEmpties) {
  FeedTransport t;
  SendBuffer b;
  const uint8_t all[] = {UP_REFRESH_ALL};
  b.append(all);
  b.setLastMouseMove(0);
  EXPECT_TRUE(b.flush(t));
  EXPECT_EQ(b.length(), 0u);
  EXPECT_EQ(b.lastMouseMove(), -1);
  EXPECT_TRUE(b.flush(t));
  EXPECT_EQ(t.sent().size(), 1u);
  t.setSendFails(true);
  b.append(all);
  EXPECT_FALSE(b.flush(t));
}

TEST(SessionParams, NamesPacketSizeAndCheck) {
  SessionParamsInput in;
  in.computerName = "ABC";
  in.userName = "xyz";
  in.protocolType = 3;
  in.planes = 1;
  in.bitsPerPixel = 32;
  const auto r = buildSessionParams(in);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(std::string(r.begin() + 3, r.begin() + 6), "ABC");
  EXPECT_EQ(r[6], 0);
  EXPECT_EQ(std::string(r.begin() + 7, r.begin() + 10), "xyz");
  EXPECT_EQ(r[10], 0);
  EXPECT_EQ(r[53] | (r[54] << 8), 32768);
  EXPECT_EQ(r[55] | (r[56] << 8), 7);
  EXPECT_EQ(r[60], 3);
  EXPECT_EQ(r[61] | (r[62] << 8), sessionParamsCheck(std::span<const uint8_t>(r.data(), 61)));
  EXPECT_EQ(r[63], 255);
}

TEST(SessionParams, CheckValueIsTheUnreflectedCrc) {
  const uint8_t one[] = {0x01};
  const uint8_t two[] = {0x01, 0x00};
  EXPECT_EQ(sessionParamsCheck(one), 0x0001);
  // The 1 moves into the top byte and brings in table entry 1 (0x1021).
  EXPECT_EQ(sessionParamsCheck(two), 0x0100);
  const uint8_t three[] = {0x01, 0x00, 0x00};
  EXPECT_EQ(sessionParamsCheck(three), 0x1021);
}

TEST(SessionParams, ForcedSixteenColoursAndLimits) {
  SessionParamsInput in;
  in.force16 = true;
  in.maxPacketSize = 1000;
  in.protocolType = 4;
  in.suppressWallpaper = true;
  in.computerName = std::string(30, 'C');
  in.userName = std::string(40, 'U');
  const auto r = buildSessionParams(in);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(r[2], 4);
  EXPECT_EQ(r[53] | (r[54] << 8), 1000);
  EXPECT_EQ(r[55] | (r[56] << 8), 15);
  // Names come from 20-byte buffers: 19 + NUL + 19.
  EXPECT_EQ(r[3 + 19], 0);
  EXPECT_EQ(r[3 + 20 + 18], 'U');
  EXPECT_EQ(r[3 + 20 + 19], 0);
  in.display640x350 = true;
  in.force16 = false;
  in.bitsPerPixel = 8;
  const auto swapped = buildSessionParams(in);
  EXPECT_EQ(swapped[1], 8);
  EXPECT_EQ(swapped[2], 1);
}

}  // namespace
}  // namespace zel::remoteview
