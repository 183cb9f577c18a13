// Orders built to reach past a slot, a cache or a surface: offsets and
// counts at their limits, transfers whose slot changed under them, and
// pictures far larger than anything the session may hold. Each must leave
// every picture inside its bounds (the sanitizers watch the accesses), keep
// the stream in step, and hold no more memory than the cache budget allows.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <string>
#include <vector>

#include "remoteview/caches/dib_slots.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::dibCreate;
using testing::ViewFixture;

// A hostile message with the label printed on failure; `endsMessage` marks attacks whose trailing
// order 150 is expected to go unread, so `inStep` must return false for them.
struct Attack {
  const char* what;
  Bytes message;
  // The order's length cannot be known, so the rest of the message is lost.
  bool endsMessage = false;
};

// A JPEG picture of width x height grey pixels.
std::vector<uint8_t> jpegOf(int width, int height) {
  // Every byte 0x80 gives a uniform grey picture of three bytes per pixel; the size_t casts keep
  // width * height * 3 out of int arithmetic.
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0x80);
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A pitch of 0 lets turbojpeg take width * 3 as the row pitch; with `out` null and `size` 0 the
  // library allocates the output buffer itself, at 4:4:4 sampling and quality 90.
  tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0);
  // The bytes are copied out before tjFree releases the library's buffer, so the returned vector
  // owns its own copy.
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(h);
  return jpeg;
}

// A session with a 64 x 48 remote screen, a window, DIB slot 1 (8 x 8, 8 bits)
// and DIB slot 2 (4 x 2, 32 bits).
struct Target : ViewFixture {
  // The 8 MiB budget (8 << 20) is set before the screen starts, so every picture made afterwards
  // counts against it; the test later checks that `used()` never passes `limit()`.
  explicit Target(std::shared_ptr<gdi::Display> display) : ViewFixture(std::move(display)) {
    session.caches.budget = CacheBudget(uint64_t(8) << 20);
    startWithScreen(64, 48);
    {
      // The screen's drawing lock is held only while the origin and window size change; the braces
      // drop it before the slot orders run.
      std::lock_guard lock(session.screen.drawing);
      session.screen.origin = gdi::Point{8, 4};
      session.screen.resizeWindow(Size{40, 30});
    }
    // Slot 1 is 8 x 8 at 8 bits (8-byte rows) and slot 2 is 4 x 2 at 32 bits (16-byte rows); the
    // attacks below aim at these row sizes.
    run(dibCreate(1, 8, 8, 8).add(dibCreate(2, 4, 2, 32)));
  }
  // The stream is still in step: a 150 after the attack runs.
  bool inStep(const Bytes& attack) {
    // Clearing `previousCode` first means it reads 150 only if the dispatcher reached the appended
    // order, that is, only if the attack's length was read as built.
    session.stream.previousCode = 0;
    run(Bytes{}.add(attack).add(Bytes{150}));
    return session.stream.previousCode == 150;
  }
};

std::vector<Attack> attacks() {
  std::vector<Attack> a;
  // Rows into DIB slots: offsets, first rows and row lengths at their limits.
  a.push_back({"166 at the last byte of the row offsets",
               Bytes{166}.u16(1).u16(0xFFFF).i16(7).u16(16).u16(2).fill(32, 0xAB)});
  // -32768, the lowest i16, as the first row of a one-row transfer into slot 1.
  a.push_back({"166 with the lowest first row",
               Bytes{166}.u16(1).u16(0).i16(-32768).u16(8).u16(1).fill(8, 0xAB)});
  // 300-byte rows into slot 1, whose rows hold 8 bytes.
  a.push_back({"166 rows longer than the slot's rows",
               Bytes{166}.u16(1).u16(60).i16(7).u16(300).u16(1).fill(300, 0xAB)});
  // Each pair is a control byte 0x80 | 125 and a value, so 32 pairs expand to 32 * 125 = 4,000
  // bytes, the row length the 208 below declares.
  Bytes planes;  // 4,000 bytes of a 32-bit row in runs of 125
  for (int run = 0; run < 32; ++run)
    planes.u8(0x80 | 125).u8(uint8_t(run));
  // Slot 2's rows are 4 pixels of 4 bytes, 16 bytes, against the 4,000 asked for.
  a.push_back({"208 rows longer than the slot's rows, converted",
               Bytes{208}.u16(2).u16(12).i16(1).u16(4000).u16(1).add(planes)});
  // Slot 9 was never created, and `true` marks that this order's length cannot be worked out, so
  // the 150 after it is lost with the rest of the message.
  a.push_back(
      {"208 into a slot without pixels", Bytes{208}.u16(9).u16(0).i16(0).u16(4).u16(1), true});
  // The 166 declares 40 rows of 1,000 bytes (40,000) but carries only 16,000, leaving the rest for
  // the 167 continuation; a 140 naming slot 1 sits between them.
  a.push_back({"167 after its slot was freed", Bytes{166}
                                                   .u16(1)
                                                   .u16(0)
                                                   .i16(0)
                                                   .u16(1000)
                                                   .u16(40)
                                                   .fill(16000, 1)
                                                   .add(Bytes{140}.u16(1))
                                                   .add(Bytes{167}.fill(16000, 2))});
  // Between the 166 and its 167 continuation slot 1 is made again as 2 x 1 at 8 bits, far smaller
  // than the 40 rows of 1,000 bytes still owed.
  a.push_back({"167 after its slot was made again smaller", Bytes{166}
                                                                .u16(1)
                                                                .u16(0)
                                                                .i16(0)
                                                                .u16(1000)
                                                                .u16(40)
                                                                .fill(16000, 1)
                                                                .add(dibCreate(1, 2, 1, 8))
                                                                .add(Bytes{167}.fill(16000, 2))});
  // The 124 for slot 3 (8 x 8, 8 bits) claims 40,000 bytes but carries 16,384; a 140 naming slot 3
  // comes before the 125 that would continue it.
  a.push_back({"125 after its slot was freed", Bytes{124}
                                                   .u16(3)
                                                   .u16(8)
                                                   .i16(8)
                                                   .u16(0)
                                                   .u8(8)
                                                   .u8(1)
                                                   .u32(40000)
                                                   .u16(0)
                                                   .fill(16384, 0)
                                                   .add(Bytes{140}.u16(3))
                                                   .add(Bytes{125}.fill(16384, 0))});
  // JPEG rows: a picture stored at the far end of a slot, and sizes that
  // ask for more than any slot holds.
  a.push_back(
      {"192 at the largest offsets",
       Bytes{192}.u16(27).u16(1).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u32(10).fill(
           10, 0xFF)});
  // A real 2 x 2 JPEG, so the test reaches the store at offsets 0xFFFF in slot 2 instead of
  // stopping at a decode failure.
  const std::vector<uint8_t> small = jpegOf(2, 2);
  // The length field is the 17 bytes of fields plus the JPEG's size, so the order can be skipped
  // exactly whatever the decoder does with it.
  a.push_back({"192 stored at the slot's last pixel", Bytes{192}
                                                          .u16(uint32_t(17 + small.size()))
                                                          .u16(2)
                                                          .u16(12)
                                                          .u16(1)
                                                          .u16(0xFFFF)
                                                          .u16(0xFFFF)
                                                          .u32(uint32_t(small.size()))
                                                          .add(small)});
  // 0xFFFFFFFF as the byte count to gather, the largest u32.
  a.push_back({"192 gathering more than allowed",
               Bytes{192}.u16(21).u16(1).u16(0).u16(0).u16(8).u16(8).u32(0xFFFFFFFF).u32(0)});
  // A 193 with no 192 before it to continue.
  a.push_back({"193 without a 192", Bytes{193}.u16(8).fill(5, 0xD8)});
  // Sections and their staged run-length data.
  a.push_back({"183 larger than the budget, then its bits",
               Bytes{183}
                   .u16(20)
                   .u8(0)
                   .u16(4)
                   .u16(0xFFFF)
                   .i16(0x7FFF)
                   .u16(0)
                   .u8(8)
                   .u8(1)
                   .u32(64)
                   .u16(0)
                   .add(Bytes{187}.u16(21).u32(0).u8(4).u8(1).i32(0).i32(0).fill(4, 0))});
  // A staging offset 16 below the 32-bit limit, with 4 bytes of data written at it.
  a.push_back({"187 at the largest staging offset",
               Bytes{183}.u16(20).u8(0).u16(5).u16(4).i16(4).u16(0).u8(8).u8(1).u32(16).u16(0).add(
                   Bytes{187}.u16(21).u32(0xFFFFFFF0).u8(5).u8(1).i32(0).i32(0).fill(4, 9))});
  // Draw coordinates at the extremes of int32 (0x7FFFFFFF and -0x7FFFFFFF).
  a.push_back({"187 drawn at the far corner of the screen",
               Bytes{183}.u16(20).u8(0).u16(5).u16(4).i16(4).u16(0).u8(8).u8(1).u32(4).u16(0).add(
                   Bytes{187}
                       .u16(21)
                       .u32(0)
                       .u8(5)
                       .u8(1)
                       .i32(0x7FFFFFFF)
                       .i32(-0x7FFFFFFF)
                       .add(Bytes{0, 1, 0, 1}))});
  // Device bitmaps.
  a.push_back(
      {"119 of the largest size with a translation current",
       Bytes{143}.u8(0).fill(256, 3).add(
           Bytes{119}.u16(99).u16(0xFFFF).i16(-32768).u16(0).u8(8).u8(0).u32(0xFFFFFFFF).u16(0))});
  // A 119 for a bitmap 4 rows high that says 50 rows and carries 200 bytes.
  a.push_back({"119 with more rows than it is high",
               Bytes{119}.u16(5).u16(4).i16(2).u16(50).u8(8).u8(0).u32(8).u16(0).fill(200, 1)});
  // Bitmap 5 gets its first row from 119, a 141 names it, and then a 120 sends 4 more bytes for
  // it.
  a.push_back({"120 after its slot was freed", Bytes{119}
                                                   .u16(5)
                                                   .u16(4)
                                                   .i16(4)
                                                   .u16(1)
                                                   .u8(8)
                                                   .u8(0)
                                                   .u32(16)
                                                   .u16(0)
                                                   .fill(4, 1)
                                                   .add(Bytes{141}.u16(5))
                                                   .add(Bytes{120}.fill(4, 2))});
  // Every size field at 0xFFFF.
  a.push_back({"146 wider than anything",
               Bytes{146}.u16(7).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF)});
  a.push_back({"146 into a DIB slot, then rows and a draw from it",
               Bytes{146}
                   .u16(0x81)
                   .u16(2)
                   .u16(60)
                   .u16(40)
                   .u16(30)
                   .u16(30)
                   .add(Bytes{166}.u16(1).u16(0).i16(0).u16(8).u16(1).fill(8, 1))
                   .add(Bytes{129}
                            .u16(1)
                            .u16(0)
                            .u16(0)
                            .i16(0)
                            .i16(0)
                            .u16(8)
                            .i16(-1)
                            .i16(0)
                            .i16(-1)
                            .i16(0)
                            .u32(0)
                            .u32(0))});
  // Drawing from slots with sizes the orders cannot be trusted about.
  a.push_back({"129 with more rows than the slot has", Bytes{129}
                                                           .u16(1)
                                                           .u16(0)
                                                           .u16(0)
                                                           .i16(60)
                                                           .i16(40)
                                                           .u16(0xFFFF)
                                                           .i16(-1)
                                                           .i16(0)
                                                           .i16(-1)
                                                           .i16(0)
                                                           .u32(0)
                                                           .u32(0)});
  // Order 139 from slot 2 with a source spanning the whole i16 plane and a destination from (-5,
  // -5) to (32767, 32767), using the GDI raster operation SRCCOPY (0xCC0020).
  a.push_back({"139 from outside the slot to the whole plane", Bytes{139}
                                                                   .u8(0)
                                                                   .u16(2)
                                                                   .i16(-32768)
                                                                   .i16(-32768)
                                                                   .i16(32767)
                                                                   .i16(32767)
                                                                   .i16(-5)
                                                                   .i16(-5)
                                                                   .i16(32767)
                                                                   .i16(32767)
                                                                   .u32(0xCC0020)
                                                                   .i16(-1)
                                                                   .i16(0)
                                                                   .i16(-1)
                                                                   .i16(0)
                                                                   .u32(0)
                                                                   .u32(0)});
  // Colour tables and palettes.
  a.push_back(
      {"127 with more colours than the slot's table", Bytes{127}.u16(1).u16(600).fill(2400, 0x55)});
  // 0xFFFF and 256 both lie past a 256-entry palette; 255 is the last valid index.
  a.push_back({"126 with indexes past the palette",
               Bytes{126}.u16(1).u16(3).u16(0xFFFF).u16(256).u16(255)});
  // 300 three-byte entries (900 bytes) starting at index 255, the last entry.
  a.push_back({"121 from the last entry", Bytes{121}.u8(255).u16(300).fill(900, 0x11)});
  // Three four-byte entries (12 bytes) starting at index 255.
  a.push_back({"153 from the last entry", Bytes{153}.u8(255).u16(3).fill(12, 0x11)});
  // Table number 200 for both 143 and 144.
  a.push_back({"143 for a table past the last", Bytes{143}.u8(200).fill(256, 0)});
  a.push_back({"144 for a table past the last", Bytes{144, 200}});
  // Cursors.
  a.push_back({"114 whose masks are shorter than its rows",
               Bytes{114}.u8(3).u16(0).u16(0).u16(32).u16(32).u16(1).u16(0).fill(64, 0xFF)});
  // A cursor into slot 200.
  a.push_back({"114 into a slot past the last",
               Bytes{114}.u8(200).u16(0).u16(0).u16(8).u16(1).u16(1).u16(0).fill(2, 0xFF)});
  // All-ones slot fields in the 174 point at slots that are empty or do not exist.
  a.push_back({"174 from empty and missing slots",
               Bytes{174}.u8(4).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u8(0xFF).u8(0xB1)});
  // Slot 6 is made 4 x 1 at 1 bit first, so the mask-only 174 has a one-row picture to read.
  a.push_back({"174 with the mask only, one row high",
               dibCreate(6, 4, 1, 1).add(Bytes{174}.u8(4).u32(0).u32(0).u8(0x86).u8(254))});
  // Cursor slot 255.
  a.push_back({"115 past the slots", Bytes{115, 255}});
  // The saved screen area and the screen size.
  a.push_back(
      {"116 of the whole coordinate plane",
       Bytes{116}.i16(-32768).i16(-32768).i16(32767).i16(32767).add(Bytes{117}.fill(8, 0))});
  // A saved area whose corners are swapped (60, 40 to 2, 2).
  a.push_back(
      {"116 upside down", Bytes{116}.i16(60).i16(40).i16(2).i16(2).add(Bytes{117}.fill(8, 0))});
  // The area is saved at the 64 x 48 screen's corner, then a 130 shrinks the screen to 8 x 8
  // before the 117 restores it.
  a.push_back({"116 at the screen's corner, restored after a smaller screen",
               Bytes{116}
                   .i16(40)
                   .i16(30)
                   .i16(63)
                   .i16(47)
                   .add(Bytes{130}.i16(8).i16(8).u8(0))
                   .add(Bytes{117}.fill(8, 0))});
  // A negative screen size, followed by a save that would need a screen.
  a.push_back({"130 negative",
               Bytes{130}.i16(-5).i16(-5).u8(0).add(Bytes{116}.i16(0).i16(0).i16(9).i16(9))});
  // Containers that nest and refer to entries they never made.
  Bytes nested = Bytes{191}.u16(0).u8(1).u16(0).u8(150);
  // The innermost container holds one literal token for byte 150.
  nested.patchLength16(1);
  // Each pass spells the previous container out as literal tokens (entry 0 plus the byte), as
  // literalTokens does elsewhere; six passes around the innermost give seven 191s in all.
  for (int depth = 0; depth < 6; ++depth) {
    Bytes data;
    for (uint8_t b : nested.vec())
      data.u16(0).u8(b);
    nested = Bytes{191}.u16(0).u8(1).add(data);
    nested.patchLength16(1);
  }
  a.push_back({"containers six deep", nested});
  // Entry 0xFFFF, which no container has made.
  a.push_back({"191 naming the last entry", Bytes{191}.u16(8).u8(1).u16(0xFFFF).u8(1).u8(2)});
  return a;
}

// Each attack runs against a true-colour display and a palette display, since palette orders take
// different paths on each.
TEST(HostileOrders, NothingReachesPastItsPictureAndTheStreamStaysInStep) {
  for (bool palette : {false, true}) {
    for (const Attack& attack : attacks()) {
      // A fresh Target per attack, so no slot, budget or screen state carries from one attack to
      // the next.
      Target t(palette ? gdi::Display::paletteDevice() : gdi::Display::trueColor());
      // Every attack except those marked `endsMessage` must leave the stream able to run the 150
      // after it.
      EXPECT_EQ(t.inStep(attack.message), !attack.endsMessage)
          << attack.what << (palette ? " (palette)" : "");
      // Whatever the attack asked for, the memory held stays within the 8 MiB budget.
      EXPECT_LE(t.session.caches.budget.used(), t.session.caches.budget.limit()) << attack.what;
      // The surfaces keep their sizes.
      if (t.session.screen.offscreenDc) {
        // 64 is the remote screen's width; an offscreen bitmap wider than that would mean an
        // attack resized it.
        EXPECT_LE(t.session.screen.offscreen()->width(), 64) << attack.what;
      }
    }
  }
}

}  // namespace
}  // namespace zel::remoteview
