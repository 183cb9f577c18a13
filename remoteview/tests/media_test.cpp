// Compressed images (orders 204 to 207) through the media library built on
// libavcodec: one picture of each supported codec, encoded here with
// libavcodec's encoders, decompressed into the graphics world and shown;
// data a codec refuses draws nothing; and without the library every order
// keeps its length and draws nothing.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "remoteview/media/media_layer.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::ViewFixture;

// The picture is kSide pixels square; the description gives it as width and height, and order 206
// draws it at that size.
constexpr int kSide = 32;

// The picture: four flat quadrants (red, green, blue, white), RGB bytes.
const uint8_t kQuadrants[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 50, 210}, {250, 250, 250}};
// Maps a pixel to its row in kQuadrants: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right;
// for example (20, 5) gives 0 + 1 = 1, green.
int quadrantOf(int x, int y) {
  return (y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0);
}

// Encodes one frame of the quadrant picture in `format` and returns the first packet's bytes; it
// returns empty when libavcodec has no such encoder, opening fails or no packet comes out, and
// each test asserts non-empty.
std::vector<uint8_t> encode(AVCodecID id, AVPixelFormat format) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return {};
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = kSide;
  c->height = kSide;
  c->pix_fmt = format;
  c->time_base = AVRational{1, 25};
  // Marks the jpeg frames as full range, to go with the YUVJ format that case uses.
  if (id == AV_CODEC_ID_MJPEG) c->color_range = AVCOL_RANGE_JPEG;
  std::vector<uint8_t> out;
  if (avcodec_open2(c, codec, nullptr) == 0) {
    AVFrame* f = av_frame_alloc();
    f->width = kSide;
    f->height = kSide;
    f->format = format;
    av_frame_get_buffer(f, 0);
    // A PAL8 frame has its 256-entry palette of 0xAARRGGBB words in data[1], so each pixel can
    // store its quadrant index directly.
    if (format == AV_PIX_FMT_PAL8) {
      auto* palette = reinterpret_cast<uint32_t*>(f->data[1]);
      for (int q = 0; q < 4; ++q)
        palette[q] = 0xFF000000u | uint32_t(kQuadrants[q][0]) << 16 |
                     uint32_t(kQuadrants[q][1]) << 8 | kQuadrants[q][2];
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          f->data[0][y * f->linesize[0] + x] = uint8_t(quadrantOf(x, y));
    } else {
      // Other formats start from packed RGB24 and are converted by swscale; SWS_POINT at equal
      // sizes keeps the quadrants' edges sharp.
      std::vector<uint8_t> rgb(kSide * kSide * 3);
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          for (int k = 0; k < 3; ++k)
            rgb[size_t(y * kSide + x) * 3 + size_t(k)] = kQuadrants[quadrantOf(x, y)][k];
      SwsContext* sws = sws_getContext(kSide, kSide, AV_PIX_FMT_RGB24, kSide, kSide, format,
                                       SWS_POINT, nullptr, nullptr, nullptr);
      const uint8_t* planes[1] = {rgb.data()};
      const int strides[1] = {kSide * 3};
      sws_scale(sws, planes, strides, 0, kSide, f->data, f->linesize);
      sws_freeContext(sws);
    }
    AVPacket* p = av_packet_alloc();
    if (avcodec_send_frame(c, f) == 0) {
      // The null frame flushes the encoder so one that holds frames back still yields its packet;
      // only the first packet is kept.
      avcodec_send_frame(c, nullptr);
      if (avcodec_receive_packet(c, p) == 0) out.assign(p->data, p->data + p->size);
    }
    av_packet_free(&p);
    av_frame_free(&f);
  }
  avcodec_free_context(&c);
  return out;
}

// The image description (big-endian), with a colour table for 8 bits.
Bytes description(uint32_t fourCc, uint32_t dataSize, uint16_t depth) {
  // The 86-byte fixed part, all big-endian: size at 0, four-character code at 4, width and height
  // at 32 and 34, data size at 44, depth at 82.
  std::vector<uint8_t> d(86, 0);
  auto put32 = [&d](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
      d[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
  };
  auto put16 = [&d](size_t at, uint32_t v) {
    d[at] = uint8_t(v >> 8);
    d[at + 1] = uint8_t(v);
  };
  put32(4, fourCc);
  put16(32, kSide);
  put16(34, kSide);
  put32(44, dataSize);
  put16(82, depth);
  if (depth <= 8) {
    put16(84, 0);  // the colour table follows
    // An 8-byte table header and four 8-byte entries follow; the 3 at 86 + 6 goes with entries
    // 0..3.
    d.resize(86 + 8 + 8 * 4, 0);
    put16(86 + 6, 3);
    for (int q = 0; q < 4; ++q) {
      const size_t at = 86 + 8 + 8 * size_t(q);
      put16(at, uint32_t(q));
      for (int k = 0; k < 3; ++k)
        put16(at + 2 + 2 * size_t(k), kQuadrants[q][k] * 257u);
    }
  }
  // The size goes in last, when the table may have grown it from 86 to 126 bytes.
  put32(0, uint32_t(d.size()));
  return Bytes{}.add(d);
}

// The orders that show `data` at (0, 0) of a 64 x 48 world.
Bytes imageOrders(const std::vector<uint8_t>& data, const Bytes& desc) {
  // The data is appended with two 205s to show that appends accumulate; with an odd size the
  // second half holds the extra byte.
  const size_t half = data.size() / 2;
  return Bytes{207}
      .u8(0)
      .u16(64)
      .u16(0)
      .u16(48)
      .u16(0)
      .add(Bytes{204}.u32(uint32_t(data.size())))
      .add(Bytes{205}.u32(uint32_t(half)).add(std::span(data).first(half)))
      .add(Bytes{205}.u32(uint32_t(data.size() - half)).add(std::span(data).subspan(half)))
      .add(Bytes{206}.i16(0).i16(0).i16(kSide).i16(kSide).u32(uint32_t(desc.size())).add(desc));
}

struct MediaFixture : ViewFixture {
  // An empty directory path is the default.
  explicit MediaFixture(const std::filesystem::path& libraryDirectory = {}) {
    startWithScreen(64, 48);
    session.media = std::make_unique<media::MediaLayer>(libraryDirectory);
    // The window is resized with the screen's drawing lock held.
    std::lock_guard lock(session.screen.drawing);
    session.screen.resizeWindow(Size{64, 48});
  }
  // Sends `message` followed by order 150; previousCode is reset first, so it ends as 150 only if
  // the stream measured every order of `message` and reached the trailing 150.
  bool inStep(const Bytes& message) {
    session.stream.previousCode = 0;
    run(Bytes{}.add(message).add(Bytes{150}));
    return session.stream.previousCode == 150;
  }
};

TEST(MediaImages, OnePictureOfEachCodec) {
  struct Codec {
    const char* name;
    uint32_t fourCc;
    AVCodecID id;
    AVPixelFormat format;
    uint16_t depth;
    int tolerance;
  };
  // Tolerances fit each codec: 0 for the lossless rle and smc, 8 for rpza's five bits per channel,
  // more for the lossy jpeg and SVQ1.
  const Codec codecs[] = {
      {"jpeg", 0x6A706567, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, 24, 24},
      {"rle ", 0x726C6520, AV_CODEC_ID_QTRLE, AV_PIX_FMT_RGB24, 24, 0},
      {"rpza", 0x72707A61, AV_CODEC_ID_RPZA, AV_PIX_FMT_RGB555LE, 16, 8},
      {"smc ", 0x736D6320, AV_CODEC_ID_SMC, AV_PIX_FMT_PAL8, 8, 0},
      {"SVQ1", 0x53565131, AV_CODEC_ID_SVQ1, AV_PIX_FMT_YUV410P, 24, 40},
  };
  for (const Codec& codec : codecs) {
    const std::vector<uint8_t> data = encode(codec.id, codec.format);
    ASSERT_FALSE(data.empty()) << codec.name;
    MediaFixture f;
    ASSERT_TRUE(f.session.media->loaded());
    f.host.drawn.clear();
    EXPECT_TRUE(
        f.inStep(imageOrders(data, description(codec.fourCc, uint32_t(data.size()), codec.depth))))
        << codec.name;
    const gdi::Surface* world = f.session.screen.offscreen();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->width(), 64) << codec.name;
    for (int q = 0; q < 4; ++q) {
      // Samples the centre of each quadrant, away from block edges: q = 3 gives (24, 24).
      const int x = (q % 2) * kSide / 2 + kSide / 4, y = (q / 2) * kSide / 2 + kSide / 4;
      const gdi::Surface* window = &f.session.screen.windowDc->surface();
      // The world and the window must both show the image.
      for (const gdi::Surface* s : {world, window}) {
        const gdi::ColorRef c = s->colorAt(x, y);
        EXPECT_NEAR(gdi::redOf(c), kQuadrants[q][0], codec.tolerance) << codec.name << q;
        EXPECT_NEAR(gdi::greenOf(c), kQuadrants[q][1], codec.tolerance) << codec.name << q;
        EXPECT_NEAR(gdi::blueOf(c), kQuadrants[q][2], codec.tolerance) << codec.name << q;
      }
    }
    // Outside the image the world stays as it was made.
    EXPECT_EQ(world->colorAt(50, 40), gdi::rgb(0, 0, 0)) << codec.name;
    EXPECT_FALSE(f.host.drawn.empty()) << codec.name;
  }
}

TEST(MediaImages, DataTheCodecRefusesDrawsNothing) {
  MediaFixture f;
  const std::vector<uint8_t> junk(200, 0xA5);
  const struct {
    const char* what;
    Bytes desc;
  } cases[] = {
      {"junk for the codec", description(0x6A706567, 200, 24)},
      {"an unknown codec", description(0x61626364, 200, 24)},
      {"more data than the buffer holds", description(0x726C6520, 5000, 24)},
      {"a description cut short", Bytes{}.fill(20, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(f.inStep(imageOrders(junk, c.desc))) << c.what;
    // (5, 5) inside the image area stays black.
    EXPECT_EQ(f.session.screen.offscreen()->colorAt(5, 5), gdi::rgb(0, 0, 0)) << c.what;
  }
  // A huge buffer is refused, and what is appended after it dropped.
  EXPECT_TRUE(f.inStep(Bytes{204}.u32(0xFFFFFFF0).add(Bytes{205}.u32(2).u8(1).u8(2))));
  EXPECT_TRUE(f.traced("image buffer"));
}

TEST(MediaImages, WithoutTheLibraryTheOrdersKeepTheirLengths) {
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("zel-no-media-" + std::to_string(getpid()));
  std::filesystem::create_directories(empty);
  {
    MediaFixture f(empty);
    EXPECT_FALSE(f.session.media->loaded());
    const gdi::Surface* before = f.session.screen.offscreen();
    // A 205 before any 204 is skipped by its full length.
    EXPECT_TRUE(f.inStep(Bytes{205}.u32(3).u8(1).u8(2).u8(3)));
    EXPECT_TRUE(
        f.inStep(imageOrders(std::vector<uint8_t>(100, 1), description(0x6A706567, 100, 24))));
    // An unchanged world pointer shows that 207 did not replace the world surface.
    EXPECT_EQ(f.session.screen.offscreen(), before);
  }
  // Removed only after the fixture's scope has closed and its media layer is gone.
  std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace zel::remoteview
