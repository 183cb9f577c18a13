// The memory probe against pages of each kind: writable, read-only and
// unmapped, and ranges that cross from one into the next.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/system/memory_probe.h"

namespace zel::system {
namespace {

class MemoryProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    pages_ = static_cast<char*>(
        mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages_, MAP_FAILED);
    ASSERT_EQ(mprotect(readOnly(), page_, PROT_READ), 0);
    ASSERT_EQ(mprotect(none(), page_, PROT_NONE), 0);
  }
  void TearDown() override { munmap(pages_, 3 * page_); }
  char* writablePage() { return pages_; }
  char* readOnly() { return pages_ + page_; }
  char* none() { return pages_ + 2 * page_; }

  size_t page_ = 0;
  char* pages_ = nullptr;
};

TEST_F(MemoryProbe, RangesOfEveryKind) {
  struct Case {
    const char* name;
    char* address;
    size_t size;
    bool readable;
    bool writable;
  };
  const Case cases[] = {
      {"nothing at null", nullptr, 0, true, true},
      {"null", nullptr, 1, false, false},
      {"writable page", writablePage(), page_, true, true},
      {"read-only page", readOnly(), page_, true, false},
      {"untouchable page", none(), 16, false, false},
      {"writable into read-only", readOnly() - 8, 16, true, false},
      {"read-only into untouchable", none() - 8, 16, false, false},
      {"wrapping around the address space", writablePage(), SIZE_MAX, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readable(c.address, c.size), c.readable);
    if (c.size <= 2 * page_) {
      EXPECT_EQ(writable(c.address, c.size), c.writable);
    }
  }
}

TEST_F(MemoryProbe, WritesGoWhereTheyCanAndSayWhenTheyCannot) {
  const char text[] = "security";
  EXPECT_TRUE(copyOut(writablePage(), text, sizeof text));
  EXPECT_STREQ(writablePage(), "security");
  EXPECT_TRUE(zeroOut(writablePage(), 4));
  EXPECT_EQ(std::string(writablePage(), 8), std::string("\0\0\0\0rity", 8));
  EXPECT_FALSE(copyOut(readOnly(), text, sizeof text));
  EXPECT_FALSE(copyOut(none(), text, sizeof text));
  EXPECT_FALSE(zeroOut(writablePage(), 3 * page_));
  EXPECT_EQ(readOnly()[0], 0);
}

TEST_F(MemoryProbe, TextsEndAtTheirNulOrFail) {
  std::memset(writablePage(), 'a', page_);
  // Runs into the untouchable page (through the read-only one) without a NUL.
  ASSERT_EQ(mprotect(readOnly(), page_, PROT_READ | PROT_WRITE), 0);
  std::memset(readOnly(), 'b', page_);
  ASSERT_EQ(mprotect(readOnly(), page_, PROT_READ), 0);
  EXPECT_EQ(readText(readOnly() + page_ - 5, 100).result, ProbedText::Result::Unreadable);
  EXPECT_EQ(readText(writablePage(), 100).result, ProbedText::Result::TooLong);
  writablePage()[page_ - 1] = 0;
  const ProbedText edge = readText(writablePage() + page_ - 6, 100);
  EXPECT_EQ(edge.result, ProbedText::Result::Ok);
  EXPECT_EQ(edge.text, "aaaaa");
  EXPECT_EQ(readText(nullptr, 10).text, "");
}

}  // namespace
}  // namespace zel::system
