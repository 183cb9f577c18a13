// The functions of the media library "qtmlclient.dll" that the remote view
// calls by name for the compressed images of orders 204 to 207, with this
// system's own definitions of the records they pass: rectangles (top, left,
// bottom, right), pixel maps of 32-bit BGRA pixels, graphics worlds and
// handles (a pointer to a pointer to the bytes). The library is optional: the
// view looks each function up and does without those that are missing.
#pragma once

#include <cstdint>

extern "C" {

struct MediaRect {
  int16_t top, left, bottom, right;
};

// Pixels of a graphics world: rows of 4-byte pixels, top-down.
struct MediaPixMap {
  uint8_t* baseAddr;
  int32_t rowBytes;
  MediaRect bounds;
  uint32_t pixelFormat;
};

using MediaPixMapHandle = MediaPixMap**;
using MediaHandle = char**;
struct MediaGWorld;
using MediaGWorldPtr = MediaGWorld*;

// 'BGRA': 32-bit pixels, blue first.
inline constexpr uint32_t kMediaPixelFormatBgra = 0x42475241;

// The image description that order 206 carries (big-endian fields).
inline constexpr uint32_t kImageDescriptionBytes = 86;
inline constexpr uint32_t kImageDescriptionCodecAt = 4;
inline constexpr uint32_t kImageDescriptionWidthAt = 32;
inline constexpr uint32_t kImageDescriptionHeightAt = 34;
inline constexpr uint32_t kImageDescriptionDataSizeAt = 44;
inline constexpr uint32_t kImageDescriptionDepthAt = 82;

using InitializeQTMLFn = int32_t(int32_t flags);
using EnterMoviesFn = int16_t();
using ExitMoviesFn = void();
using PtrToHandFn = int16_t(const void* source, MediaHandle* handle, int32_t size);
using DisposeHandleFn = void(MediaHandle handle);
using QTNewGWorldFn = int16_t(MediaGWorldPtr* world, uint32_t pixelFormat, const MediaRect* bounds,
                              void* colours, void* device, uint32_t flags);
using GetPortHDCFn = void*(MediaGWorldPtr world);
using DisposeGWorldFn = void(MediaGWorldPtr world);
using GetGWorldPixMapFn = MediaPixMapHandle(MediaGWorldPtr world);
using SetGWorldFn = void(MediaGWorldPtr world, void* device);
using DecompressImageFn = int16_t(const char* data, MediaHandle description,
                                  MediaPixMapHandle destination, const MediaRect* sourceRect,
                                  const MediaRect* destinationRect, int16_t mode, void* mask);
using QTSetDDObjectFn = int16_t(void* directDraw);
using QTSetDDPrimarySurfaceFn = int16_t(void* surface, uint32_t flags);
}
