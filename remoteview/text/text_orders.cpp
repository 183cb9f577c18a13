// Text with the fonts of the font slots (108 with explicit advances, 109
// with the font's own), on the offscreen bitmap and then on the window.
#include <algorithm>
#include <vector>

#include "gdi/text.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// Characters (and advances) one text order draws at most.
constexpr size_t kMaxTextCharacters = 1024;

// Restores what text output changes in a context beyond the drawing
// attributes.
class SavedTextState {
 public:
  explicit SavedTextState(gdi::DeviceContext& dc)
      : dc_(dc),
        font_(dc.font()),
        breakExtra_(dc.breakExtra()),
        breakCount_(dc.breakCount()),
        charExtra_(dc.charExtra()) {}
  ~SavedTextState() {
    dc_.selectFont(font_);
    dc_.setTextJustification(breakExtra_, breakCount_);
    dc_.setTextCharacterExtra(charExtra_);
  }
  SavedTextState(const SavedTextState&) = delete;
  SavedTextState& operator=(const SavedTextState&) = delete;

 private:
  gdi::DeviceContext& dc_;
  std::shared_ptr<gdi::Font> font_;
  int32_t breakExtra_, breakCount_, charExtra_;
};

int64_t text(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  const uint8_t slot = o.u8(1);
  if (slot >= kFontSlots || !s.fonts.entries[slot].font) return 0;
  const bool advances = o.u8(0) == CMD_TEXT_DX;
  const size_t n = o.u16(14);
  // A longer string than the advance table holds draws its first 1,024
  // characters.
  if (advances && n > kMaxTextCharacters) {
    s.trace(1, "Text of %d characters drawn as its first %d", int(n), int(kMaxTextCharacters));
  }
  size_t count = std::min(n, o.from(34).size());
  std::vector<int32_t> dx;
  if (advances) {
    count = std::min({count, kMaxTextCharacters, o.from(34 + n).size() / 2});
    dx.resize(count);
    for (size_t k = 0; k < count; ++k)
      dx[k] = o.i16(34 + n + 2 * k);
  }
  const gdi::Point shift = pass.shift;
  const gdi::Rect rect =
      gdi::Rect{o.i16(6), o.i16(8), o.i16(10), o.i16(12)}.offset(-shift.x, -shift.y);
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc saved(dc);
  SavedTextState savedText(dc);
  dc.selectFont(s.fonts.entries[slot].font);
  dc.setTextColor(s.colour.translate(o.u32(30)));
  dc.setBkColor(s.colour.translate(o.u32(26)));
  const int16_t mode = o.i16(18);
  if (mode == 1 || mode == 2) dc.setBkMode(gdi::BkMode(mode));
  dc.setTextJustification(o.i16(20), o.i16(22));
  dc.setTextCharacterExtra(o.i16(24));
  const uint32_t options = (o.u8(16) & gdi::kEtoOpaque) | gdi::kEtoClipped;
  gdi::extTextOut(dc, o.i16(2) - shift.x, o.i16(4) - shift.y, options, &rect, o.tail(34, count),
                  dx);
  if (pass.pass == Pass::Window) s.screen.noteWindowDrawn(rect.normalized());
  return 0;
}

}  // namespace

void registerTextOrders(HandlerTable& table) {
  table.set(CMD_TEXT_DX, text);
  table.set(CMD_TEXT, text);
}

}  // namespace zel::remoteview
