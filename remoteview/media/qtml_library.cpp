// The optional media library (libqtmlclient.so, "qtmlclient.dll" by name):
// graphics worlds of 32-bit BGRA pixels and DecompressImage on FFmpeg's
// libavcodec, which decodes the QuickTime image codecs by their FourCC
// (JPEG, 'rle ', 'rpza', 'smc ', SVQ1); the picture is scaled into the
// destination rectangle with libswscale. The DirectDraw calls have nothing to
// do here and succeed.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "remoteview/media/media_calls.h"

// The exports, declared by the types the view looks them up with.
extern "C" {
// Each export is declared with the function type the viewer looks it up by, so a definition below
// whose parameters or result differ from that type fails to compile instead of mismatching at run
// time. Default visibility keeps the names exported even when the library is built with hidden
// symbols.
__attribute__((visibility("default"))) InitializeQTMLFn InitializeQTML;
__attribute__((visibility("default"))) EnterMoviesFn EnterMovies;
__attribute__((visibility("default"))) ExitMoviesFn ExitMovies;
__attribute__((visibility("default"))) PtrToHandFn PtrToHand;
__attribute__((visibility("default"))) DisposeHandleFn DisposeHandle;
__attribute__((visibility("default"))) QTNewGWorldFn QTNewGWorld;
__attribute__((visibility("default"))) GetPortHDCFn GetPortHDC;
__attribute__((visibility("default"))) DisposeGWorldFn DisposeGWorld;
__attribute__((visibility("default"))) GetGWorldPixMapFn GetGWorldPixMap;
__attribute__((visibility("default"))) SetGWorldFn SetGWorld;
__attribute__((visibility("default"))) DecompressImageFn DecompressImage;
__attribute__((visibility("default"))) QTSetDDObjectFn QTSetDDObject;
__attribute__((visibility("default"))) QTSetDDPrimarySurfaceFn QTSetDDPrimarySurface;
}

// A graphics world owns its pixels in bits. pixMap describes them and handle points at pixMap, so
// &handle serves as the pixel-map handle that GetGWorldPixMap returns. Because pixMap and handle
// point inside the object itself, a copy of a MediaGWorld would still point into the original.
struct MediaGWorld {
  std::vector<uint8_t> bits;
  MediaPixMap pixMap{};
  MediaPixMap* handle = nullptr;
};

namespace {

// Result codes handed back unchanged as the int16 results of the calls below, with kNoErr meaning
// success.
constexpr int16_t kNoErr = 0;
constexpr int16_t kMemFullErr = -108;
constexpr int16_t kParamErr = -50;
constexpr int16_t kCodecUnimpErr = -8961;
constexpr int16_t kCodecBadDataErr = -8969;
// Upper bound on each side of a world, a coded image and a destination rectangle, which keeps byte
// counts such as 8192 × 8192 × 4 well within size_t.
constexpr int kMaxSide = 8192;

// A handle: the pointer the caller holds the address of, then the bytes.
struct HandleBlock {
  // pointer is the first member, and the handle PtrToHand returns is its address; DisposeHandle
  // and DecompressImage cast that handle back to the block. pointer holds bytes.data(), so one
  // dereference of the handle reaches the copied bytes.
  char* pointer = nullptr;
  std::vector<char> bytes;
};

// The description's fields are stored big-endian: the bytes 00 00 01 40 read as 320.
uint32_t big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t big16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}

// Maps the description's codec type to a libavcodec decoder. Any other type gives
// AV_CODEC_ID_NONE, which DecompressImage answers with kCodecUnimpErr.
AVCodecID codecOf(uint32_t fourCc) {
  switch (fourCc) {
    case 0x6A706567:  // 'jpeg'
      return AV_CODEC_ID_MJPEG;
    case 0x726C6520:  // 'rle '
      return AV_CODEC_ID_QTRLE;
    case 0x72707A61:  // 'rpza'
      return AV_CODEC_ID_RPZA;
    case 0x736D6320:  // 'smc '
      return AV_CODEC_ID_SMC;
    case 0x53565131:  // 'SVQ1'
      return AV_CODEC_ID_SVQ1;
    default:
      return AV_CODEC_ID_NONE;
  }
}

// The world last passed to SetGWorld on this thread. DisposeGWorld clears it when that world is
// disposed, so it does not keep a deleted pointer.
thread_local MediaGWorldPtr currentWorld = nullptr;

// Owns what decode allocates, and the destructor frees all three. The libavcodec free functions
// accept null, so an early return from decode at any step still leaves nothing allocated once the
// Decoder goes out of scope.
struct Decoder {
  ~Decoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
};

// Decodes one picture; the frame is null when the codec refuses the data.
// The colour table after the description (QuickTime's: seed, flags, the
// highest index, then entries of index, red, green and blue in 16 bits), as
// the palette libavcodec takes with a packet: 256 entries of 0xAARRGGBB.
bool paletteOf(const std::vector<char>& description, uint32_t* palette) {
  // The table starts at kImageDescriptionBytes and needs its 8-byte header before any entry.
  // Without that header the function returns false and no palette goes with the packet.
  const size_t at = kImageDescriptionBytes;
  if (description.size() < at + 8) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(description.data()) + at;
  // The count is the highest index plus one, so a header value of 15 gives 16 entries. The loop
  // stops at 256 entries or at the first entry that does not fit wholly in the description, and
  // entries it never reaches stay zero.
  const size_t count = size_t(big16(p + 6)) + 1;
  for (size_t i = 0; i < count && i < 256 && at + 8 + 8 * (i + 1) <= description.size(); ++i) {
    const uint8_t* e = p + 8 + 8 * i;
    // Each 16-bit component contributes its high byte (e[2], e[4], e[6]), with alpha set opaque.
    // The entry goes to position i, not to its stored index.
    palette[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[4]) << 8 | e[6];
  }
  return true;
}

// Returns kNoErr with d.frame holding the picture, or the error code of the first step that fails.
// Whatever was allocated stays in d for its destructor.
int16_t decode(Decoder& d, AVCodecID id, int width, int height, int depth,
               const std::vector<char>& description, const uint8_t* data, size_t size) {
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) return kCodecUnimpErr;
  d.context = avcodec_alloc_context3(codec);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.context || !d.packet || !d.frame) return kMemFullErr;
  d.context->width = width;
  d.context->height = height;
  // The description's size and depth go into the context before it is opened, because the decoder
  // is opened with no other parameters.
  d.context->bits_per_coded_sample = depth;
  if (avcodec_open2(d.context, codec, nullptr) < 0) return kCodecUnimpErr;
  if (av_new_packet(d.packet, int(size)) < 0) return kMemFullErr;
  std::memcpy(d.packet->data, data, size);
  uint32_t palette[256] = {};
  // Only depths of 8 or less get the palette, as packet side data of AVPALETTE_SIZE bytes. If the
  // side-data allocation fails, the packet is sent without it.
  if (depth <= 8 && paletteOf(description, palette)) {
    uint8_t* side = av_packet_new_side_data(d.packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side) std::memcpy(side, palette, AVPALETTE_SIZE);
  }
  if (avcodec_send_packet(d.context, d.packet) < 0) return kCodecBadDataErr;
  // Sending null starts draining, so a decoder that holds a frame back still hands the one picture
  // to the receive that follows.
  avcodec_send_packet(d.context, nullptr);  // no more: the picture comes out now
  if (avcodec_receive_frame(d.context, d.frame) < 0) return kCodecBadDataErr;
  return kNoErr;
}

}  // namespace

extern "C" {

// These three succeed without any setup, since worlds and handles need no library-wide state.
int32_t InitializeQTML(int32_t) {
  return 0;
}

int16_t EnterMovies() {
  return kNoErr;
}

void ExitMovies() {}

// Copies size bytes into a new block and stores the address of its pointer field in *handle. A
// size of zero with a null source makes an empty handle; a null handle, a negative size or a
// missing source for a positive size gives kParamErr.
int16_t PtrToHand(const void* source, MediaHandle* handle, int32_t size) {
  if (!handle || size < 0 || (size > 0 && !source)) return kParamErr;
  auto* block = new (std::nothrow) HandleBlock;
  if (!block) return kMemFullErr;
  block->bytes.assign(static_cast<const char*>(source), static_cast<const char*>(source) + size);
  block->pointer = block->bytes.data();
  *handle = &block->pointer;
  return kNoErr;
}

void DisposeHandle(MediaHandle handle) {
  delete reinterpret_cast<HandleBlock*>(handle);
}

int16_t QTNewGWorld(MediaGWorldPtr* world, uint32_t pixelFormat, const MediaRect* bounds, void*,
                    void*, uint32_t) {
  // Only the BGRA format is accepted. Rows are packed and zero-filled at 4 bytes a pixel: bounds
  // 100 wide and 50 high give 20 000 bytes with rowBytes 400.
  if (!world || !bounds || pixelFormat != kMediaPixelFormatBgra) return kParamErr;
  const int width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return kParamErr;
  auto* w = new (std::nothrow) MediaGWorld;
  if (!w) return kMemFullErr;
  w->bits.assign(size_t(width) * size_t(height) * 4, 0);
  w->pixMap = MediaPixMap{w->bits.data(), width * 4, *bounds, pixelFormat};
  w->handle = &w->pixMap;
  *world = w;
  return kNoErr;
}

// The world pointer itself serves as the port's device-context value.
void* GetPortHDC(MediaGWorldPtr world) {
  return world;
}

void DisposeGWorld(MediaGWorldPtr world) {
  if (currentWorld == world) currentWorld = nullptr;
  delete world;
}

MediaPixMapHandle GetGWorldPixMap(MediaGWorldPtr world) {
  // Returns the address of the world's handle member, a pointer to a pointer to its pixMap, or
  // null for a null world.
  return world ? &world->handle : nullptr;
}

void SetGWorld(MediaGWorldPtr world, void*) {
  currentWorld = world;
}

int16_t DecompressImage(const char* data, MediaHandle description, MediaPixMapHandle destination,
                        const MediaRect*, const MediaRect* destinationRect, int16_t, void*) {
  // Every pointer must be present, including the pixel map the handle points to. The source
  // rectangle, the mode and the last argument are not used.
  if (!data || !description || !destination || !*destination || !destinationRect) {
    return kParamErr;
  }
  const auto* block = reinterpret_cast<const HandleBlock*>(description);
  // The description is a block made by PtrToHand. The length of the compressed data comes from its
  // data-size field, so data must hold at least that many bytes.
  if (block->bytes.size() < kImageDescriptionBytes) return kParamErr;
  const auto* d = reinterpret_cast<const uint8_t*>(block->bytes.data());
  const AVCodecID id = codecOf(big32(d + kImageDescriptionCodecAt));
  if (id == AV_CODEC_ID_NONE) return kCodecUnimpErr;
  const int width = big16(d + kImageDescriptionWidthAt);
  const int height = big16(d + kImageDescriptionHeightAt);
  const uint32_t size = big32(d + kImageDescriptionDataSizeAt);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || size == 0) {
    return kParamErr;
  }
  // The library says nothing on standard error; a refused picture is its
  // result.
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  // The Decoder frees its context, packet and frame on every return below.
  Decoder decoder;
  const int16_t result = decode(decoder, id, width, height, big16(d + kImageDescriptionDepthAt),
                                block->bytes, reinterpret_cast<const uint8_t*>(data), size);
  if (result != kNoErr) return result;
  const AVFrame* f = decoder.frame;
  if (f->width <= 0 || f->height <= 0) return kCodecBadDataErr;

  // The destination rectangle, clipped to the pixel map; the picture is
  // scaled to the whole rectangle.
  MediaPixMap& pm = **destination;
  // The rectangle is taken relative to the pixel map's first pixel. The map's bounds supply only
  // its width and height for clipping.
  const MediaRect r = *destinationRect;
  const int dw = r.right - r.left, dh = r.bottom - r.top;
  if (dw <= 0 || dh <= 0 || dw > kMaxSide || dh > kMaxSide) return kParamErr;
  // Converts whatever format the codec produced into BGRA at the rectangle's size, using bilinear
  // scaling. The output fills scaled with packed rows of dw × 4 bytes.
  SwsContext* sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), dw, dh,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return kCodecUnimpErr;
  std::vector<uint8_t> scaled(size_t(dw) * size_t(dh) * 4);
  uint8_t* planes[4] = {scaled.data(), nullptr, nullptr, nullptr};
  int strides[4] = {dw * 4, 0, 0, 0};
  sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
  sws_freeContext(sws);
  const int mapWidth = pm.bounds.right - pm.bounds.left;
  const int mapHeight = pm.bounds.bottom - pm.bounds.top;
  // Rows and columns outside the map are skipped. With r.left = -10, dw = 50 and a map 30 wide, x0
  // = 10 and x1 = min(50, 40) = 40, so scaled columns 10 to 39 land on map columns 0 to 29. x0 and
  // x1 are the same for every row, so an empty span ends the copy.
  for (int y = std::max(0, -int(r.top)); y < dh && r.top + y < mapHeight; ++y) {
    const int x0 = std::max(0, -int(r.left));
    const int x1 = std::min(dw, mapWidth - r.left);
    if (x1 <= x0) break;
    std::memcpy(pm.baseAddr + size_t(r.top + y) * size_t(pm.rowBytes) + size_t(r.left + x0) * 4,
                scaled.data() + (size_t(y) * size_t(dw) + size_t(x0)) * 4, size_t(x1 - x0) * 4);
  }
  return kNoErr;
}

// The DirectDraw setters keep nothing and report success.
int16_t QTSetDDObject(void*) {
  return kNoErr;
}

int16_t QTSetDDPrimarySurface(void*, uint32_t) {
  return kNoErr;
}
}
