// The chat messages: what the console sends, and the walk over what the
// agent sends, hostile buffers included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/chat_wire.h"

namespace zel::chat {
namespace {

using Bytes = std::vector<uint8_t>;

// An agent message: the routing byte, u16 length, channel, kind, payload.
Bytes agentMessage(uint8_t kind, const std::string& payload = {}, uint8_t channel = 1,
                   uint8_t tag = 0xBD) {
  // The two length bytes start at zero and are filled once the payload is in, since they count the
  // whole message, header included.
  Bytes m = {tag, 0, 0, channel, kind};
  m.insert(m.end(), payload.begin(), payload.end());
  // Low byte first: with the payload "one" plus a zero the message is 9 bytes, so m[1] is 9 and
  // m[2] is 0.
  m[1] = static_cast<uint8_t>(m.size());
  m[2] = static_cast<uint8_t>(m.size() >> 8);
  return m;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ChatWire, StartAndEndAreFiveBytes) {
  // Console control messages carry only the header: length 5, channel 1, kind 0 for start and 1
  // for end.
  EXPECT_EQ(chatControlMessage(ChatKind::kStart), (Bytes{0x0B, 5, 0, 1, 0}));
  EXPECT_EQ(chatControlMessage(ChatKind::kEnd), (Bytes{0x0B, 5, 0, 1, 1}));
}

TEST(ChatWire, ALongLineGoesInChunksAndOnlyTheLastCarriesTheZero) {
  struct Case {
    const char* name;
    texts::CodePageText line;
    std::vector<size_t> payloads;  // text bytes of each message
  };
  // 40,000 text bytes plus the closing zero make 40,001, split as 32,763 and 7,238; with the
  // 5-byte header the largest message is 32,768 bytes.
  const std::string ascii40000(40000, 'x');
  // 2-byte characters only: the limit (32,763) falls inside one.
  std::string wide;
  // Each character takes two bytes in code page 932, so characters start only at even offsets;
  // 32,763 is odd, so the first chunk stops at 32,762 and the second takes 7,238 bytes plus the
  // zero.
  for (int i = 0; i < 20000; ++i)
    wide += "\xE3\x81\x82";
  // 32,762 bytes plus the zero fill one message exactly, while one byte more pushes the zero alone
  // into a second message with a payload of 1.
  const Case cases[] = {
      {"40,000 bytes", texts::encodeCodePage(1252, ascii40000), {32763, 7238}},
      {"short", texts::encodeCodePage(1252, "hi"), {3}},
      {"exactly one chunk with its zero",
       texts::encodeCodePage(1252, std::string(32762, 'y')),
       {32763}},
      {"one byte over", texts::encodeCodePage(1252, std::string(32763, 'y')), {32763, 1}},
      {"double-byte characters", texts::encodeCodePage(932, wide), {32762, 7239}},
  };
  for (const Case& c : cases) {
    const auto messages = chatTextMessages(c.line);
    ASSERT_EQ(messages.size(), c.payloads.size()) << c.name;
    std::string joined;
    for (size_t i = 0; i < messages.size(); ++i) {
      const Bytes& m = messages[i];
      ASSERT_EQ(m.size(), 5 + c.payloads[i]) << c.name << " message " << i;
      EXPECT_EQ(m[0], 0x0B) << c.name;
      EXPECT_EQ(m[1] | (m[2] << 8), static_cast<int>(m.size())) << c.name;
      EXPECT_EQ(m[3], 1) << c.name;
      EXPECT_EQ(m[4], 2) << c.name;
      // Only the last message's payload ends in a zero byte; earlier chunks carry text right up to
      // their end.
      EXPECT_EQ(m.back() == 0, i + 1 == messages.size()) << c.name << " message " << i;
      joined.append(m.begin() + 5, m.end());
    }
    // The joined payloads give back the encoded line plus a single zero, so no byte is lost or
    // repeated at a cut.
    EXPECT_EQ(joined, c.line.bytes + std::string(1, '\0')) << c.name;
  }
  // Each chunk of the double-byte line decodes on its own, without a broken
  // character.
  const auto wideMessages = chatTextMessages(texts::encodeCodePage(932, wide));
  const std::string first(wideMessages[0].begin() + 5, wideMessages[0].end());
  // The first chunk decodes without the bytes the decoder puts in for a broken character.
  EXPECT_EQ(texts::decodeCodePage(932, first).find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(ChatWire, ReceivedBuffersAreWalkedWithinTheirBytes) {
  struct Case {
    const char* name;
    Bytes buffer;
    std::vector<std::pair<ChatKind, std::string>> events;
    size_t dropped;
  };
  // Each of these is 9 bytes: 5 of header and 4 of payload.
  const Bytes text1 = agentMessage(2, std::string("one\0", 4));
  const Bytes text2 = agentMessage(2, std::string("two\0", 4));
  Bytes zeroLength = text1;
  // A zero length cannot advance the walk, so the whole 18-byte buffer is dropped, the valid
  // message after it included.
  zeroLength[1] = zeroLength[2] = 0;
  Bytes shortLength = text1;
  // A length of 3 is below the 5-byte header, so all 9 bytes are dropped.
  shortLength[1] = 3;
  Bytes pastTheEnd = text1;
  // A length of 200 reaches past the 9 bytes left, so the message before it is still read and only
  // those 9 bytes are dropped.
  pastTheEnd[1] = 200;
  // A wrong tag or channel drops the rest of the buffer, 6 + 9 = 15 bytes in the tag case; an
  // unknown kind stops the walk but counts nothing as dropped, and two leftover bytes too short
  // for a header count as 2.
  const Case cases[] = {
      {"two texts in one buffer",
       join({text1, text2}),
       {{ChatKind::kText, "one"}, {ChatKind::kText, "two"}},
       0},
      {"accepted then text",
       join({agentMessage(0), text1}),
       {{ChatKind::kStart, ""}, {ChatKind::kText, "one"}},
       0},
      {"end", agentMessage(1), {{ChatKind::kEnd, ""}}, 0},
      {"console's tag is taken too",
       agentMessage(2, std::string("a\0", 2), 1, 0x0B),
       {{ChatKind::kText, "a"}},
       0},
      {"text without its zero", agentMessage(2, "abc"), {{ChatKind::kText, "abc"}}, 0},
      {"text ends at its first zero",
       agentMessage(2, std::string("ab\0cd", 5)),
       {{ChatKind::kText, "ab"}},
       0},
      {"zero length", join({zeroLength, text2}), {}, 18},
      {"length below the header", shortLength, {}, 9},
      {"length past the buffer", join({text2, pastTheEnd}), {{ChatKind::kText, "two"}}, 9},
      {"wrong tag", join({agentMessage(2, "x", 1, 0x42), text2}), {}, 15},
      {"wrong channel", agentMessage(2, "x", 2), {}, 6},
      {"unknown kind ends the walk",
       join({text1, agentMessage(9), text2}),
       {{ChatKind::kText, "one"}},
       0},
      {"trailing bytes", join({text1, Bytes{0xBD, 1}}), {{ChatKind::kText, "one"}}, 2},
      {"invalid code-page bytes",
       agentMessage(2, std::string("a\x81\0", 3)),
       {{ChatKind::kText, "a\xEF\xBF\xBD"}},
       0},
  };
  for (const Case& c : cases) {
    // Every case reads with code page 1252.
    const ChatReceipt receipt = readChatMessages(c.buffer, 1252);
    ASSERT_EQ(receipt.events.size(), c.events.size()) << c.name;
    for (size_t i = 0; i < c.events.size(); ++i) {
      EXPECT_EQ(receipt.events[i].kind, c.events[i].first) << c.name;
      EXPECT_EQ(receipt.events[i].text, c.events[i].second) << c.name;
    }
    EXPECT_EQ(receipt.droppedBytes, c.dropped) << c.name;
  }
}

TEST(ChatWire, AgentTextIsDecodedFromItsCodePage) {
  // The same walk decodes the payload from code page 1251 into UTF-8 before handing it out.
  const Bytes cyrillic = agentMessage(2, std::string("\xCF\xF0\xE8\xE2\xE5\xF2\0", 7));
  EXPECT_EQ(readChatMessages(cyrillic, 1251).events.at(0).text,
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

}  // namespace
}  // namespace zel::chat
