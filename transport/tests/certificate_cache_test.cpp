// The cache of peer certificates: four slots and the console's own, the
// least recently used slot making way for a new one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "transport/certificate_cache.h"

namespace zel::transport {
namespace {

// Handles are numbers here; releasing records them.
void* handle(uintptr_t n) {
  return reinterpret_cast<void*>(n);
}

class CacheTest : public ::testing::Test {
 protected:
  std::vector<void*> released_;
  CertificateCache cache_{
      [this](const CertificateHandles& h) { released_.push_back(h.certificate); }};

  uint16_t storeNew(uintptr_t n, uint16_t peer) {
    return cache_.store(0, {handle(n), handle(n + 1000)}, peer);
  }
};

TEST_F(CacheTest, AFifthCertificateEvictsTheLeastRecentlyUsed) {
  const uint16_t a = storeNew(1, 11);
  const uint16_t b = storeNew(2, 12);
  const uint16_t c = storeNew(3, 13);
  const uint16_t d = storeNew(4, 14);
  EXPECT_TRUE(released_.empty());
  // a and c are used again: b is now the least recently used.
  ASSERT_NE(cache_.find(a), nullptr);
  ASSERT_NE(cache_.find(c), nullptr);
  const uint16_t e = storeNew(5, 15);
  ASSERT_EQ(released_.size(), 1u);
  EXPECT_EQ(released_[0], handle(2));
  EXPECT_EQ(cache_.find(b), nullptr);
  for (uint16_t id : {a, c, d, e})
    EXPECT_NE(cache_.find(id), nullptr) << id;
  EXPECT_EQ(cache_.find(e)->peerId, 15);
}

TEST_F(CacheTest, AFloodOfNewSlotsNeverGrowsTheCache) {
  for (uintptr_t n = 1; n <= 100; ++n) {
    if (n % 2 == 0) {
      cache_.reserve();
    } else {
      storeNew(n, 1);
    }
  }
  size_t used = 0;
  for (const auto& entry : cache_.slots())
    used += entry.state != CertificateCache::State::kFree ? 1 : 0;
  EXPECT_EQ(used, CertificateCache::kPeerSlots);
  // Every certificate stored but the ones still held was released.
  size_t held = 0;
  for (const auto& entry : cache_.slots())
    held += entry.handles.certificate != nullptr ? 1 : 0;
  EXPECT_EQ(released_.size() + held, 50u);
}

TEST_F(CacheTest, AReservedSlotReceivesTheCertificate) {
  const uint16_t reserved = cache_.reserve();
  const CertificateCache::Entry* entry = cache_.find(reserved);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->state, CertificateCache::State::kReserved);
  EXPECT_EQ(cache_.store(reserved, {handle(7), handle(8)}, 42), reserved);
  EXPECT_EQ(cache_.find(reserved)->state, CertificateCache::State::kValid);
  EXPECT_EQ(cache_.find(reserved)->peerId, 42);
  // An id that names no reserved slot gets a slot of its own.
  EXPECT_NE(cache_.store(999, {handle(9), handle(10)}, 1), 999);
}

TEST_F(CacheTest, IdsSkipZeroAndTheOwnId) {
  for (int i = 0; i < 70000; ++i) {
    const uint16_t id = cache_.reserve();
    ASSERT_NE(id, 0);
    ASSERT_NE(id, CertificateCache::kOwnId);
  }
  EXPECT_EQ(cache_.find(0), nullptr);
}

TEST_F(CacheTest, TheConsolesOwnIsFoundByItsIdAndClearedWithTheRest) {
  EXPECT_EQ(cache_.find(CertificateCache::kOwnId), nullptr);
  cache_.setOwn({handle(50), handle(51)});
  ASSERT_NE(cache_.find(CertificateCache::kOwnId), nullptr);
  cache_.setOwn({handle(60), handle(61)});
  EXPECT_EQ(released_, std::vector<void*>{handle(50)});
  storeNew(1, 2);
  cache_.clear();
  EXPECT_EQ(released_.size(), 3u);
  EXPECT_EQ(cache_.find(CertificateCache::kOwnId), nullptr);
}

}  // namespace
}  // namespace zel::transport
