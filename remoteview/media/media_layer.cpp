/*
 * Keeps the optional media library and the state of the compressed-image orders. The constructor
 * looks up each function, and any of them may come back null. newWorld initialises the library
 * lazily and replaces the graphics world. newBuffer and append fill an image buffer that never
 * grows past its size, and decompress checks the description against the fill count, wraps it in a
 * handle and draws into the current world. So a world and a buffer must exist before decompress
 * can succeed.
 */
#include "remoteview/media/media_layer.h"

#include <algorithm>

namespace zel::remoteview::media {
namespace {

// What DecompressImage reads of the buffer: the data size of the
// description (big-endian).
uint32_t dataSizeOf(std::span<const uint8_t> d) {
  // Reads 4 bytes at offset 44, most significant byte first: 00 00 01 00 gives 256. The caller
  // must first ensure the span holds at least 86 bytes.
  const uint8_t* p = d.data() + kImageDescriptionDataSizeAt;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Its address is handed to loadBeside when no directory is given.
void anchor() {}

}  // namespace

MediaLayer::MediaLayer(const std::filesystem::path& directory)
    : library_(directory.empty() ? modules::Library::loadBeside(
                                       reinterpret_cast<const void*>(&anchor), kLibraryName)
                                 : modules::Library::load(directory, kLibraryName)) {
  // When loading fails, every function pointer stays null, so the methods below return null or
  // false, or do nothing.
  if (!library_) return;
  initializeQtml_ = library_.function<InitializeQTMLFn>("InitializeQTML");
  enterMovies_ = library_.function<EnterMoviesFn>("EnterMovies");
  exitMovies_ = library_.function<ExitMoviesFn>("ExitMovies");
  ptrToHand_ = library_.function<PtrToHandFn>("PtrToHand");
  disposeHandle_ = library_.function<DisposeHandleFn>("DisposeHandle");
  newGWorld_ = library_.function<QTNewGWorldFn>("QTNewGWorld");
  getPortHdc_ = library_.function<GetPortHDCFn>("GetPortHDC");
  disposeGWorld_ = library_.function<DisposeGWorldFn>("DisposeGWorld");
  getPixMap_ = library_.function<GetGWorldPixMapFn>("GetGWorldPixMap");
  setGWorld_ = library_.function<SetGWorldFn>("SetGWorld");
  decompressImage_ = library_.function<DecompressImageFn>("DecompressImage");
}

MediaLayer::~MediaLayer() {
  if (world_ && disposeGWorld_) disposeGWorld_(world_);
  if (moviesEntered_ && exitMovies_) exitMovies_();
}

const MediaPixMap* MediaLayer::world() const {
  if (!world_ || !getPixMap_) return nullptr;
  const MediaPixMapHandle map = getPixMap_(world_);
  return map ? *map : nullptr;
}

const MediaPixMap* MediaLayer::newWorld(uint16_t width, uint16_t height) {
  // Both steps run on the first newWorld. A failed call leaves its flag false, so it is tried
  // again on the next order.
  if (!initialised_ && initializeQtml_) initialised_ = initializeQtml_(2) == 0;
  if (!moviesEntered_ && enterMovies_) moviesEntered_ = enterMovies_() == 0;
  if (!newGWorld_ || !getPortHdc_) return nullptr;
  // The bounds are top, left, bottom, right with a zero origin. A width of 40000 is clamped to
  // 32767.
  const MediaRect bounds{0, 0, int16_t(std::min<int>(height, INT16_MAX)),
                         int16_t(std::min<int>(width, INT16_MAX))};
  MediaGWorldPtr made = nullptr;
  if (newGWorld_(&made, kMediaPixelFormatBgra, &bounds, nullptr, nullptr, 0) != 0 || !made) {
    return nullptr;
  }
  // A world without a port HDC is thrown away, and the previous world is kept.
  if (!getPortHdc_(made)) {
    if (disposeGWorld_) disposeGWorld_(made);
    return nullptr;
  }
  // The world made before goes; each order 207 makes a new one.
  if (world_ && disposeGWorld_) disposeGWorld_(world_);
  world_ = made;
  return world();
}

void MediaLayer::newBuffer(uint32_t size) {
  // The old buffer goes first, so without the library buffer_ stays null and later appends are
  // ignored.
  buffer_.reset();
  filled_ = 0;
  if (!library_) return;
  buffer_ = std::make_unique<std::vector<uint8_t>>(size);
}

void MediaLayer::append(std::span<const uint8_t> bytes) {
  if (!buffer_) return;
  // Bytes beyond the buffer's size are cut off. With size 100, 90 filled and 20 offered, 10 are
  // copied.
  const size_t n = std::min(bytes.size(), buffer_->size() - filled_);
  std::copy_n(bytes.begin(), n, buffer_->begin() + long(filled_));
  filled_ += n;
}

bool MediaLayer::decompress(std::span<const uint8_t> description, const MediaRect& rect) {
  if (!ptrToHand_ || !getPixMap_ || !decompressImage_ || !setGWorld_ || !world_ || !buffer_) {
    return false;
  }
  // The library reads as many bytes of the buffer as the description says:
  // no more than the buffer holds.
  if (description.size() < kImageDescriptionBytes || dataSizeOf(description) > filled_) {
    return false;
  }
  MediaHandle handle = nullptr;
  if (ptrToHand_(description.data(), &handle, int32_t(description.size())) != 0 || !handle) {
    return false;
  }
  const MediaPixMapHandle map = getPixMap_(world_);
  bool done = false;
  if (map) {
    // The world is made current before the image is decompressed into its pixel map.
    setGWorld_(world_, nullptr);
    done = decompressImage_(reinterpret_cast<const char*>(buffer_->data()), handle, map, nullptr,
                            &rect, 0, nullptr) == 0;
  }
  // The handle is disposed whether or not the decompression succeeded.
  if (disposeHandle_) disposeHandle_(handle);
  return done;
}

}  // namespace zel::remoteview::media
