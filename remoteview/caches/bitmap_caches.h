// The two bitmap caches of a session and the state of the transfers that
// fill them over several orders.
//
// DDB slots (0..99) hold bitmaps in the display's own format, built from
// device-independent data; DIB slots (0..49) hold a header, a colour table
// and the bits, or a DIB section. Every slot counts its bytes against the
// session's cache budget, so that an agent cannot make the viewer hold more
// than a bounded amount of picture memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gdi/dib_header.h"
#include "gdi/surface.h"
#include "remoteview/caches/colour_state.h"

namespace zel::remoteview {

inline constexpr int kDdbSlots = 100;
inline constexpr int kDibSlots = 50;

// Bytes of pictures and staged data that the caches of one session may hold
// together.
class CacheBudget {
 public:
  static constexpr uint64_t kDefaultLimit = uint64_t(48) << 20;
  explicit CacheBudget(uint64_t limit = kDefaultLimit) : limit_(limit) {}
  bool take(uint64_t bytes) {
    if (bytes > limit_ - used_) return false;
    used_ += bytes;
    return true;
  }
  void give(uint64_t bytes) { used_ -= bytes < used_ ? bytes : used_; }
  uint64_t used() const { return used_; }
  uint64_t limit() const { return limit_; }

 private:
  uint64_t limit_;
  uint64_t used_ = 0;
};

// Memory counted against a budget while it is held.
class BudgetedBytes {
 public:
  BudgetedBytes() = default;
  ~BudgetedBytes() { release(); }
  BudgetedBytes(const BudgetedBytes&) = delete;
  BudgetedBytes& operator=(const BudgetedBytes&) = delete;
  bool acquire(CacheBudget& budget, uint64_t bytes) {
    release();
    if (!budget.take(bytes)) return false;
    budget_ = &budget;
    bytes_ = bytes;
    return true;
  }
  void release() {
    if (budget_) budget_->give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
  }

 private:
  CacheBudget* budget_ = nullptr;
  uint64_t bytes_ = 0;
};

inline constexpr int kTranslationNone = -1;
inline constexpr int kTranslationMonochrome = -2;

struct DdbSlot {
  std::shared_ptr<gdi::Surface> bitmap;
  int translationUsed = kTranslationNone;
  uint16_t width = 0;
  uint16_t height = 0;
  std::shared_ptr<ForegroundTable> foreground;
  // Source rows kept while the bitmap may need rebuilding through a
  // translation table, with the header that describes them.
  std::vector<uint8_t> keptBits;
  gdi::DibHeader keptHeader;
  uint16_t bytesPerRow = 0;
  BudgetedBytes bitmapBytes;
  BudgetedBytes keptBytes;

  void clear();
};

struct DibSlot {
  bool present = false;  // a header and colour table are held
  gdi::BitmapInfo info;  // colours in info.colors (RGB)
  std::vector<uint8_t> bits;
  // A DIB section (order 183) or a device bitmap (order 146).
  std::shared_ptr<gdi::Surface> section;
  bool sectionIsDevice = false;
  // Run-length data of a section, gathered until complete.
  std::vector<uint8_t> staging;
  gdi::Compression stagingCompression = gdi::Compression::Rgb;
  // Changes whenever the slot's storage is replaced, so that a transfer
  // begun on an earlier picture writes nothing into a new one.
  uint32_t generation = 0;
  BudgetedBytes blockBytes;
  BudgetedBytes sectionBytes;
  BudgetedBytes stagingBytes;

  // The bits that rows orders write: the section's for a DIB section, else
  // the block's.
  std::span<uint8_t> pixels();
  std::span<const uint8_t> pixels() const { return const_cast<DibSlot*>(this)->pixels(); }
  // Bytes per row and rows of the picture the pixels hold.
  size_t stride() const;
  int64_t rows() const;
  int bitsPerPixel() const;
  void clear();
};

// The transfers in progress: each header order starts one and its
// continuation orders carry on from here.
struct TransferState {
  // 119 / 120
  int ddbSlot = -1;
  uint32_t ddbRowBytes = 0;
  int64_t ddbRowsRemaining = 0;
  int64_t ddbRowsDone = 0;
  int64_t ddbRowsInOrder = 0;
  gdi::BitmapInfo ddbInfo;
  gdi::ColorUse ddbUse = gdi::ColorUse::Rgb;

  // 124 / 125
  int dibSlot = -1;
  uint32_t dibGeneration = 0;
  uint64_t dibBytesRemaining = 0;
  uint64_t dibChunk = 0;
  uint64_t dibWrite = 0;  // offset in the slot's bits

  // 166 / 167 / 208
  int rowsSlot = -1;
  uint32_t rowsGeneration = 0;
  uint64_t rowsStride = 0;
  uint16_t rowsBytesSent = 0;
  int64_t rowsRemaining = 0;
  int64_t rowsPerOrder = 0;
  uint64_t rowsWrite = 0;  // offset in the slot's bits; past the end stores nothing
  bool rowsConvert = false;
  int rowsDepth = 0;
};

// The JPEG picture being gathered by orders 192 and 193.
struct JpegTransfer {
  bool collecting = false;
  int slot = -1;
  uint32_t generation = 0;
  uint64_t write = 0;
  uint16_t bytesPerRow = 0;
  uint16_t rows = 0;
  uint32_t size = 0;
  std::vector<uint8_t> data;
  BudgetedBytes dataBytes;

  void clear();
};

struct BitmapCaches {
  CacheBudget budget;
  std::array<DdbSlot, kDdbSlots> ddb;
  std::array<DibSlot, kDibSlots> dib;
  TransferState transfer;
  JpegTransfer jpeg;
};

}  // namespace zel::remoteview
