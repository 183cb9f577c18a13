// The media library of the compressed-image orders (204 to 207), loaded by
// name ("qtmlclient.dll", libqtmlclient.so beside the view) with each of its
// functions looked up by name; a missing library or function only disables
// the steps that need it. Also the state of the orders: whether the media
// layer was initialised and movies entered, the graphics world the images
// are decompressed into, and the image buffer with its fill count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/modules/library.h"
#include "remoteview/media/media_calls.h"

namespace zel::remoteview::media {

inline constexpr const char* kLibraryName = "qtmlclient.dll";

class MediaLayer {
 public:
  // Loads the library from `directory`, or beside the view when empty.
  explicit MediaLayer(const std::filesystem::path& directory = {});
  // Disposes of the graphics world, exits movies and frees the library.
  ~MediaLayer();
  MediaLayer(const MediaLayer&) = delete;
  MediaLayer& operator=(const MediaLayer&) = delete;

  bool loaded() const { return library_.loaded(); }

  // Order 207: initialises the media layer and makes a graphics world of
  // width x height; the world's pixels, or null when none could be made.
  const MediaPixMap* newWorld(uint16_t width, uint16_t height);
  // Orders 204 and 205.
  void newBuffer(uint32_t size);
  void append(std::span<const uint8_t> bytes);
  // Order 206: decompresses the buffer's image of `description` into the
  // world at `rect`; false when it cannot (nothing drawn).
  bool decompress(std::span<const uint8_t> description, const MediaRect& rect);

  const MediaPixMap* world() const;

 private:
  modules::Library library_;
  InitializeQTMLFn* initializeQtml_ = nullptr;
  EnterMoviesFn* enterMovies_ = nullptr;
  ExitMoviesFn* exitMovies_ = nullptr;
  PtrToHandFn* ptrToHand_ = nullptr;
  DisposeHandleFn* disposeHandle_ = nullptr;
  QTNewGWorldFn* newGWorld_ = nullptr;
  GetPortHDCFn* getPortHdc_ = nullptr;
  DisposeGWorldFn* disposeGWorld_ = nullptr;
  GetGWorldPixMapFn* getPixMap_ = nullptr;
  SetGWorldFn* setGWorld_ = nullptr;
  DecompressImageFn* decompressImage_ = nullptr;

  bool initialised_ = false;
  bool moviesEntered_ = false;
  MediaGWorldPtr world_ = nullptr;
  std::unique_ptr<std::vector<uint8_t>> buffer_;
  size_t filled_ = 0;
};

}  // namespace zel::remoteview::media
