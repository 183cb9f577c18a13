#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE from <cstdio> first.
#include <jpeglib.h>

#include "remoteview/caches/dib_rows.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/caches/jpeg_decoder.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::dibCreate;
using testing::ViewFixture;

TEST(DibSlots, DefaultSixteenColours) {
  ViewFixture f;
  f.start();
  f.run(dibCreate(3, 4, 4, 4, 16).add(Bytes{128}.u16(3).u16(16)));
  const DibSlot& slot = f.session.caches.dib[3];
  ASSERT_TRUE(slot.present);
  ASSERT_EQ(slot.info.colors.size(), 16u);
  const gdi::ColorRef expected[16] = {
      gdi::rgb(0, 0, 0),      gdi::rgb(128, 0, 0),     gdi::rgb(0, 128, 0),
      gdi::rgb(128, 128, 0),  gdi::rgb(0, 0, 128),     gdi::rgb(128, 0, 128),
      gdi::rgb(0, 128, 128),  gdi::rgb(128, 128, 128), gdi::rgb(192, 192, 192),
      gdi::rgb(255, 0, 0),    gdi::rgb(0, 255, 0),     gdi::rgb(255, 255, 0),
      gdi::rgb(0, 0, 255),    gdi::rgb(255, 0, 255),   gdi::rgb(0, 255, 255),
      gdi::rgb(255, 255, 255)};
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(gdi::colorOf(slot.info.colors[i]), expected[i]) << i;
}

TEST(DibSlots, ColoursForAMissingSlotKeepTheStreamInStep) {
  ViewFixture f;
  f.start();
  // 127 for slot 9 (empty) with two quads, then a 128 for slot 3.
  f.run(dibCreate(3, 2, 2, 1, 2)
            .add(Bytes{127}.u16(9).u16(2).u32(0x11223344).u32(0x55667788))
            .add(Bytes{128}.u16(3).u16(2)));
  EXPECT_TRUE(f.traced("nonexistent bitmap 9"));
  EXPECT_EQ(f.session.caches.dib[3].info.colors[1], (gdi::RgbQuad{255, 255, 255, 0}));
  EXPECT_EQ(f.session.stream.invalidOrders, 0);
}

TEST(DibSlots, RgbAndIndexColours) {
  ViewFixture f;
  f.start();
  f.run(dibCreate(1, 2, 2, 8, 4)
            .add(Bytes{127}.u16(1).u16(2).u32(0x00102030).u32(0x00405060))
            .add(Bytes{121}.u8(0).u16(1).add(Bytes{9, 8, 7}))
            .add(Bytes{126}.u16(1).u16(3).u16(255).u16(0).u16(300)));
  const auto& colours = f.session.caches.dib[1].info.colors;
  EXPECT_EQ(colours[0], (gdi::RgbQuad{255, 255, 255, 0}));  // entry 255
  EXPECT_EQ(colours[1], (gdi::RgbQuad{9, 8, 7, 0}));        // the palette order's entry 0
  EXPECT_EQ(colours[2], (gdi::RgbQuad{}));                  // index 300 skipped
}

TEST(DibRows, FirstRowBelowTheBitmapStoresNothing) {
  ViewFixture f;
  f.start();
  f.run(dibCreate(0, 4, 2, 8)
            .add(Bytes{166}.u16(0).u16(0).i16(2).u16(4).u16(1).fill(4, 0xAB))
            .add(Bytes{166}.u16(0).u16(0).i16(1).u16(4).u16(1).fill(4, 0xCD)));
  const DibSlot& slot = f.session.caches.dib[0];
  EXPECT_EQ(slot.pixels()[0], 0);
  EXPECT_EQ(slot.pixels()[4], 0xCD);
  EXPECT_EQ(f.session.stream.invalidOrders, 0);
}

TEST(DibRows, ContinuationCarriesTheRest) {
  ViewFixture f;
  f.start();
  // 40 rows of 1,000 bytes exceed 32,748 bytes: 16 rows per order.
  Bytes first = Bytes{166}.u16(2).u16(0).i16(0).u16(1000).u16(40);
  for (int r = 0; r < 16; ++r)
    first.fill(1000, uint8_t(r));
  Bytes second{167}, third{167};
  for (int r = 16; r < 32; ++r)
    second.fill(1000, uint8_t(r));
  for (int r = 32; r < 40; ++r)
    third.fill(1000, uint8_t(r));
  f.run(dibCreate(2, 250, -40, 32).add(first));
  f.run(second);
  f.run(third.add(Bytes{140}.u16(7)));
  const DibSlot& slot = f.session.caches.dib[2];
  EXPECT_EQ(slot.pixels()[15 * 1000 + 999], 15);
  EXPECT_EQ(slot.pixels()[31 * 1000], 31);
  EXPECT_EQ(slot.pixels()[39 * 1000 + 999], 39);
  EXPECT_EQ(f.session.stream.previousCode, 140);
}

TEST(DibRows, PlanarRunLengthRows) {
  // 24 bits, 3 pixels: planes blue (run of 3 x 10), green literal 1 2 3,
  // red run of 3 x 200.
  const Bytes row{0x83, 10, 0x03, 1, 2, 3, 0x83, 200};
  uint8_t out[9];
  EXPECT_EQ(decodePlanarRow(row.span(), 24, 9, out), 8);
  const uint8_t expected[9] = {10, 1, 200, 10, 2, 200, 10, 3, 200};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9), std::vector<uint8_t>(expected, expected + 9));
  // 16 bits (5-6-5): one pixel blue 31, green 63, red 31 is white.
  const Bytes white{0x81, 31, 0x81, 63, 0x81, 31};
  uint8_t px[2];
  EXPECT_EQ(decodePlanarRow(white.span(), 16, 2, px), 6);
  EXPECT_EQ(px[0] | (px[1] << 8), 0xFFFF);
  EXPECT_EQ(decodePlanarRow(white.span(), 15, 2, px), 6);
  EXPECT_EQ(px[0] | (px[1] << 8), 0x7FFF);
  // Input that ends inside the row.
  EXPECT_EQ(decodePlanarRow(Bytes{0x83, 10}.span(), 24, 9, out), -1);
  EXPECT_EQ(decodePlanarRow(row.span(), 4, 9, out), -1);
}

TEST(DibRows, ConvertedRowsThroughTheOrder) {
  ViewFixture f;
  f.start();
  f.run(dibCreate(4, 3, -2, 24)
            .add(Bytes{208}.u16(4).u16(0).i16(0).u16(9).u16(2))
            .add(Bytes{0x83, 10, 0x03, 1, 2, 3, 0x83, 200})
            .add(Bytes{0x89, 7})
            .add(Bytes{150}));
  const DibSlot& slot = f.session.caches.dib[4];
  EXPECT_EQ(slot.pixels()[0], 10);
  EXPECT_EQ(slot.pixels()[5], 200);
  EXPECT_EQ(slot.pixels()[12], 7);  // second row (stride 12)
  EXPECT_EQ(f.session.stream.previousCode, 150);
}

std::vector<uint8_t> jpegOf(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 100, 0);
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(h);
  return jpeg;
}

TEST(JpegRows, SplitOverThreeOrders) {
  ViewFixture f;
  f.start();
  const std::vector<uint8_t> jpeg = jpegOf(8, 4, 200, 100, 50);
  const size_t a = jpeg.size() / 3, b = 2 * jpeg.size() / 3;
  Bytes first = Bytes{192}.u16(0).u16(5).u16(0).u16(0).u16(24).u16(4).u32(uint32_t(jpeg.size()));
  first.add(std::span<const uint8_t>(jpeg.data(), a)).patchLength16(1);
  Bytes second = Bytes{193}.u16(0).add(std::span<const uint8_t>(jpeg.data() + a, b - a));
  second.patchLength16(1);
  Bytes third = Bytes{193}.u16(0).add(std::span<const uint8_t>(jpeg.data() + b, jpeg.size() - b));
  third.patchLength16(1);
  f.run(dibCreate(5, 8, -4, 24));
  f.run(first.add(second));
  const DibSlot& slot = f.session.caches.dib[5];
  EXPECT_EQ(slot.pixels()[0], 0);  // nothing until the last piece
  f.run(third);
  EXPECT_NEAR(slot.pixels()[0], 50, 3);  // blue
  EXPECT_NEAR(slot.pixels()[1], 100, 3);
  EXPECT_NEAR(slot.pixels()[2], 200, 3);
  EXPECT_NEAR(slot.pixels()[3 * 24 + 23], 200, 3);
  // A continuation after the picture is complete is skipped by its length.
  f.run(Bytes{193}.u16(5).add(Bytes{1, 2}).add(Bytes{150}));
  EXPECT_EQ(f.session.stream.previousCode, 150);
}

TEST(JpegRows, IntoAThirtyTwoBitSlot) {
  ViewFixture f;
  f.start();
  const std::vector<uint8_t> jpeg = jpegOf(4, 2, 0, 0, 255);
  Bytes order = Bytes{192}.u16(0).u16(6).u16(0).u16(0).u16(16).u16(2).u32(uint32_t(jpeg.size()));
  order.add(jpeg).patchLength16(1);
  f.run(dibCreate(6, 4, -2, 32).add(order));
  const DibSlot& slot = f.session.caches.dib[6];
  EXPECT_NEAR(slot.pixels()[4], 255, 3);
  EXPECT_EQ(slot.pixels()[7], 0);
}

// A valid progressive picture of side x side grey pixels that sends every
// coefficient of every component in a scan of its own: 192 scans.
std::vector<uint8_t> jpegOfManyScans(int side) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(side);
  c.image_height = JDIMENSION(side);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  std::vector<jpeg_scan_info> script;
  for (int component = 0; component < 3; ++component)
    script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, 0, 0, 0, 0});
  for (int component = 0; component < 3; ++component) {
    for (int k = 1; k < 64; ++k)
      script.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, 0, 0});
  }
  c.scan_info = script.data();
  c.num_scans = int(script.size());
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(side) * 3, 0x80);
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> jpeg(out, out + size);
  free(out);
  return jpeg;
}

TEST(JpegRows, PicturesOfEndlessScansAreRefused) {
  // Each scan is a pass over the whole picture: a few bytes a scan would
  // let an agent hold the session for minutes with one picture.
  JpegPicture picture;
  const std::vector<uint8_t> manyScans = jpegOfManyScans(16);
  EXPECT_FALSE(decodeJpeg(manyScans, kMaxJpegPixels, &picture));
  // Pictures of a few scans decode.
  std::vector<uint8_t> rgb(16 * 16 * 3, 0x80);
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(h, rgb.data(), 16, 0, 16, TJPF_RGB, &out, &size, TJSAMP_444, 90, TJFLAG_PROGRESSIVE);
  const std::vector<uint8_t> progressive(out, out + size);
  tjFree(out);
  tjDestroy(h);
  ASSERT_TRUE(decodeJpeg(progressive, kMaxJpegPixels, &picture));
  EXPECT_EQ(picture.width, 16);
}

TEST(DibSections, RunLengthDataDecodedWhenComplete) {
  ViewFixture f;
  f.start();
  // 4 x 2 RLE8: each row a run of 4 pixels of index 1, end of line, end.
  const Bytes rle{4, 1, 0, 0, 4, 1, 0, 1};
  Bytes section = Bytes{183}
                      .u16(0)
                      .u8(0)
                      .u16(1)
                      .u16(4)
                      .i16(2)
                      .u16(0)
                      .u8(8)
                      .u8(1)
                      .u32(uint32_t(rle.size()))
                      .u16(2);
  section.u32(0x00000000).u32(0x000000FF).patchLength16(1);
  f.run(section);
  const DibSlot& slot = f.session.caches.dib[1];
  ASSERT_NE(slot.section, nullptr);
  Bytes part1 = Bytes{187}.u16(0).u32(0).u8(1).u8(0).i32(0).i32(0).add(rle.span().first(3));
  part1.patchLength16(1);
  Bytes part2 = Bytes{187}.u16(0).u32(3).u8(1).u8(0).i32(0).i32(0).add(rle.span().subspan(3));
  part2.patchLength16(1);
  f.run(part1);
  EXPECT_EQ(slot.section->colorAt(0, 0), gdi::rgb(0, 0, 0));
  f.run(part2);
  EXPECT_EQ(slot.section->colorAt(0, 0), gdi::rgb(0, 0, 255));
  EXPECT_EQ(slot.section->colorAt(3, 1), gdi::rgb(0, 0, 255));
  EXPECT_TRUE(slot.staging.empty());
}

TEST(DibSlots, OutsideTheCacheDoesNothing) {
  ViewFixture f;
  f.start();
  f.run(dibCreate(50, 4, 4, 8).add(Bytes{140}.u16(50)).add(Bytes{150}));
  EXPECT_TRUE(f.traced("free DIB index 50"));
  EXPECT_EQ(f.session.stream.previousCode, 150);
}

TEST(DibSlots, BudgetRefusesHugePictures) {
  ViewFixture f;
  f.start();
  f.run(dibCreate(0, 60000, 30000, 32).add(Bytes{150}));
  EXPECT_FALSE(f.session.caches.dib[0].present);
  EXPECT_TRUE(f.traced("ReceiveDIB: Failed to allocate memory"));
  EXPECT_EQ(f.session.stream.previousCode, 150);
}

}  // namespace
}  // namespace zel::remoteview
