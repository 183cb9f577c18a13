// The reply queue and the tag table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ftengine/engine/ft_queue.h"
#include "ftengine/engine/tag_table.h"

namespace zel::ftengine {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Turns each character of the text into one byte with no terminator, so "first" becomes a 5-byte
// message and "second message" a 14-byte one.
Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The 8-byte buffer fits "first" (5 bytes) but not "second message" (14 bytes). A larger buffer
// then takes the second message, and after that the queue reports Empty.
TEST(FtQueue, FirstInFirstOutWithRoom) {
  FtQueue q;
  EXPECT_FALSE(q.hasData());
  q.push(bytesOf("first"));
  q.push(bytesOf("second message"));
  EXPECT_TRUE(q.hasData());
  Bytes buffer(8);
  std::size_t length = 0;
  // Only the first length bytes of the buffer are written. The other three bytes keep their old
  // values, which is why the check compares just the first five.
  ASSERT_EQ(q.take(buffer, length), FtQueue::Take::Taken);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "first");
  EXPECT_EQ(length, 5u);
  // Longer than the room: reported and left queued.
  EXPECT_EQ(q.take(buffer, length), FtQueue::Take::TooLong);
  // On TooLong, length gives the full size of the queued message (14 here), and the message stays
  // at the front. A caller can grow its buffer and take it again.
  EXPECT_EQ(length, 14u);
  EXPECT_EQ(q.size(), 1u);
  Bytes big(64);
  ASSERT_EQ(q.take(big, length), FtQueue::Take::Taken);
  EXPECT_FALSE(q.hasData());
  EXPECT_EQ(q.take(big, length), FtQueue::Take::Empty);
}

// Ten pushes and one flush: even a 1 ms wait then times out, so flushing also clears whatever made
// waitForData ready.
TEST(FtQueue, FlushDiscardsEverything) {
  FtQueue q;
  for (int i = 0; i < 10; ++i)
    q.push(bytesOf("late reply"));
  q.flush();
  EXPECT_FALSE(q.hasData());
  EXPECT_EQ(q.waitForData(1ms), FtQueue::Wait::TimedOut);
}

// The 60 s limit only keeps a broken wake-up from hanging the test. In the normal case the wait
// ends about 20 ms in, when the other thread pushes.
TEST(FtQueue, WaiterWakesOnPushFromAnotherThread) {
  FtQueue q;
  std::thread receiver([&q] {
    std::this_thread::sleep_for(20ms);
    q.push(bytesOf("reply"));
  });
  EXPECT_EQ(q.waitForData(60s), FtQueue::Wait::Ready);
  receiver.join();
  // Ready follows what the queue holds, not a one-time signal. While the reply is still queued,
  // even a zero wait returns Ready.
  EXPECT_EQ(q.waitForData(0ms), FtQueue::Wait::Ready);  // stays set while queued
}

// Four threads push 500 one-byte messages each, 2000 in all, while this thread drains. An exact
// count of 2000 and an empty queue show that concurrent pushes lose nothing and duplicate nothing.
TEST(FtQueue, ManyProducersLoseNothing) {
  FtQueue q;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&q, t] {
      for (int i = 0; i < 500; ++i)
        q.push(Bytes{static_cast<std::uint8_t>(t)});
    });
  }
  std::size_t taken = 0;
  Bytes one(1);
  std::size_t length;
  // The wait comes before each drain because a drain can empty the queue while producers are still
  // running. The inner loop stops at the first take that is not Taken.
  while (taken < 2000) {
    ASSERT_EQ(q.waitForData(60s), FtQueue::Wait::Ready);
    while (q.take(one, length) == FtQueue::Take::Taken)
      ++taken;
  }
  for (auto& p : producers)
    p.join();
  EXPECT_EQ(taken, 2000u);
  EXPECT_FALSE(q.hasData());
}

// The smallest object to store. Its id shows which object a tag resolves to.
struct Transfer {
  int id;
};

TEST(TagTable, TagsAreNeverZeroAndGoStaleOnRemove) {
  TagTable<Transfer> table;
  // Zero is never a valid tag, so it finds nothing even in an empty table. add also returns zero
  // when it fails, as HoldsABoundedNumberOfObjects shows.
  EXPECT_EQ(table.find(0), nullptr);
  const std::uint32_t a = table.add(std::make_shared<Transfer>(Transfer{1}));
  const std::uint32_t b = table.add(std::make_shared<Transfer>(Transfer{2}));
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.find(a)->id, 1);
  EXPECT_EQ(table.find(b)->id, 2);
  // Only the first remove of a tag succeeds; a second one reports false.
  EXPECT_TRUE(table.remove(a));
  EXPECT_FALSE(table.remove(a));
  EXPECT_EQ(table.find(a), nullptr);
  // The slot is used again under a new tag; the old tag still names nothing.
  const std::uint32_t c = table.add(std::make_shared<Transfer>(Transfer{3}));
  EXPECT_NE(c, a);
  EXPECT_EQ(table.find(a), nullptr);
  EXPECT_EQ(table.find(c)->id, 3);
  // Tags that were never handed out.
  for (std::uint32_t bogus : {0xFFFFFFFFu, b ^ 1u, b + 0x10000u, b & 0xFFFF0000u}) {
    if (bogus != b && bogus != c) {
      EXPECT_EQ(table.find(bogus), nullptr) << std::hex << bogus;
    }
  }
}

// find returns a shared_ptr that shares ownership with the table. The object it holds stays valid
// after remove drops the table's own reference.
TEST(TagTable, FoundObjectOutlivesItsRemoval) {
  TagTable<Transfer> table;
  const std::uint32_t tag = table.add(std::make_shared<Transfer>(Transfer{7}));
  std::shared_ptr<Transfer> held = table.find(tag);
  table.remove(tag);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->id, 7);
}

// Messages of every session arrive through one entry and name their
// receiver by tag alone, so no agent may be able to reach another's objects
// by counting from a tag it was given.
TEST(TagTable, TagsCannotBeGuessedFromOneAnother) {
  TagTable<Transfer> table;
  std::set<std::uint32_t> tags;
  for (int i = 0; i < 200; ++i) {
    const std::uint32_t tag = table.add(std::make_shared<Transfer>(Transfer{i}));
    ASSERT_NE(tag, 0u);
    tags.insert(tag);
  }
  ASSERT_EQ(tags.size(), 200u);
  // Each of the 200 tags has five neighbours checked: one above, one below, 0x10000 above and
  // below, and bit 15 flipped. Live tags count too, so no two live tags may stand at any of these
  // distances from each other.
  int neighbours = 0;
  for (std::uint32_t tag : tags) {
    for (std::uint32_t near : {tag + 1, tag - 1, tag + 0x10000u, tag - 0x10000u, tag ^ 0x8000u})
      neighbours += table.find(near) != nullptr ? 1 : 0;
  }
  EXPECT_EQ(neighbours, 0);
  // Removing and adding again does not hand out the same tag.
  const std::uint32_t first = *tags.begin();
  ASSERT_TRUE(table.remove(first));
  EXPECT_NE(table.add(std::make_shared<Transfer>(Transfer{-1})), first);
}

// Exactly kMaxLive adds succeed. The next add returns 0 while the table is full, and one remove
// makes room for one more add.
TEST(TagTable, HoldsABoundedNumberOfObjects) {
  TagTable<Transfer> table;
  std::vector<std::uint32_t> tags;
  for (std::size_t i = 0; i < TagTable<Transfer>::kMaxLive; ++i)
    tags.push_back(table.add(std::make_shared<Transfer>(Transfer{0})));
  EXPECT_EQ(std::count(tags.begin(), tags.end(), 0u), 0);
  EXPECT_EQ(table.add(std::make_shared<Transfer>(Transfer{0})), 0u);
  ASSERT_TRUE(table.remove(tags.back()));
  EXPECT_NE(table.add(std::make_shared<Transfer>(Transfer{0})), 0u);
}

}  // namespace
}  // namespace zel::ftengine
