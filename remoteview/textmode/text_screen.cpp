/*
 * The character screen of a session: two planes, characters and attributes, each (rows + 1) x
 * columns bytes. buildTextScreen makes them, updateCells fills them from decoded cell data, and
 * they are drawn on the window's device context in runs of one attribute. Fonts are made on first
 * use, one per primary or secondary slot, and the cell size comes from the selected font's
 * metrics, so selectTextFont runs before drawing or sizing. The cursor is a colour swap in the
 * lowest quarter of its cell, and the same toggle erases it, so cursorDrawn must follow every
 * toggle. Each draw adds its rectangle through noteWindowDrawn.
 */
#include "remoteview/textmode/text_screen.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gdi/brush.h"
#include "gdi/charset.h"
#include "gdi/fill.h"
#include "gdi/text.h"
#include "platform/system/tick_count.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/surface/offscreen.h"
#include "remoteview/textmode/cell_data.h"
#include "remoteview/textmode/graphics_screen.h"
#include "remoteview/textmode/nec_cells.h"

namespace zel::remoteview::textmode {
namespace {

// Indexed by an attribute nibble, the low one for text and the high one for background; for
// example, 0x1F gives white (15) on dark blue (1).
constexpr std::array<gdi::ColorRef, 16> kColours = {
    gdi::rgb(0, 0, 0),       gdi::rgb(0, 0, 128),   gdi::rgb(0, 128, 0),   gdi::rgb(0, 128, 128),
    gdi::rgb(128, 0, 0),     gdi::rgb(128, 0, 128), gdi::rgb(128, 128, 0), gdi::rgb(192, 192, 192),
    gdi::rgb(128, 128, 128), gdi::rgb(0, 0, 255),   gdi::rgb(0, 255, 0),   gdi::rgb(0, 255, 255),
    gdi::rgb(255, 0, 0),     gdi::rgb(255, 0, 255), gdi::rgb(255, 255, 0), gdi::rgb(255, 255, 255)};

constexpr uint8_t kSpace = 32;
// Light grey on black, the colour of fresh planes.
constexpr uint8_t kDefaultAttribute = 7;
// The cursor toggles at most once per this many ticks.
constexpr uint32_t kBlinkMs = 500;
// Cell sizes outside this range are not asked of the font.
constexpr int32_t kMinCell = 4;
constexpr int32_t kMaxCell = 64;

bool japanese(const ViewSession& s) {
  return s.textMode.codePage == kCodePageJapanese;
}

// These are the lead-byte ranges of Shift JIS on code page 932. The next byte is the trail, and
// the pair fills two cells.
bool isLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

gdi::LogFont textLogFont(const ViewSession& s, bool secondary) {
  gdi::LogFont lf;
  // A setting of 100 is asked of the font as 64, and a setting of 2 as 4.
  lf.width = std::clamp<int32_t>(int32_t(s.settings.textCellWidth), kMinCell, kMaxCell);
  lf.height = std::clamp<int32_t>(int32_t(s.settings.textCellHeight), kMinCell, kMaxCell);
  lf.pitchAndFamily = gdi::kFixedPitch | gdi::kFamilyModern;
  lf.quality = gdi::kNonAntialiasedQuality;
  // The secondary font is Terminal in Shift JIS on code page 932, otherwise ANSI. The primary font
  // is OEM, with no face name set on 932.
  if (secondary) {
    lf.faceName = "Terminal";
    lf.charSet = japanese(s) ? gdi::kShiftJisCharSet : gdi::kAnsiCharSet;
  } else {
    if (!japanese(s)) lf.faceName = "Terminal";
    lf.charSet = gdi::kOemCharSet;
  }
  return lf;
}

std::shared_ptr<gdi::Font> makeFont(const ViewSession& s, bool secondary) {
  auto font = gdi::Font::create(textLogFont(s, secondary));
  // A failed creation falls back to the stock OEM fixed font, so a font slot is not left empty.
  return font ? font : gdi::stockFont(gdi::StockFont::OemFixed);
}

// The current font: the secondary one on code page 932 with the wide-font
// flag, else the primary one.
std::shared_ptr<gdi::Font> currentFont(ViewSession& s, bool& secondary) {
  TextScreen& t = s.textMode.screen;
  secondary = japanese(s) && t.wideFont != 0;
  std::shared_ptr<gdi::Font>& slot = secondary ? t.secondaryFont : t.primaryFont;
  // Each slot is cached, so a change of wideFont switches slots without making a font again.
  if (!slot) slot = makeFont(s, secondary);
  return slot;
}

gdi::Rect cellRect(const ViewSession& s, int32_t column, int32_t row, int32_t cells) {
  const TextScreen& t = s.textMode.screen;
  const gdi::Point o = s.screen.origin;
  // For column 3, row 2, 8 x 12 cells and origin (0, 12), the rectangle is left 24, top 12, 8 x
  // 12.
  return gdi::Rect::fromSize(t.cellWidth * column - o.x, t.cellHeight * row - o.y,
                             t.cellWidth * cells, t.cellHeight);
}

// Draws `cells` cells of `row` from `column` in the colours of the first
// one's attribute, widened to whole double-byte characters.
void drawRun(ViewSession& s, int32_t row, int32_t column, int32_t cells) {
  TextScreen& t = s.textMode.screen;
  gdi::DeviceContext* dc = s.screen.windowDc.get();
  if (!dc || cells <= 0) return;
  const size_t rowStart = size_t(row) * t.columns;
  if (japanese(s)) {
    // If column falls on a trail byte, the walk by characters steps past it. For example, with a
    // lead at 4 and column 5, c goes 4 to 6, so the run starts at 4 with one more cell.
    int32_t start = 0;
    int32_t c = 0;
    while (c < column) {
      start = c;
      c += isLeadByte(t.characters[rowStart + size_t(c)]) ? 2 : 1;
    }
    if (c > column) column = start, cells += 1;
    int32_t end = column;
    // The end is pushed past any double-byte character cut by the run, then clamped to the row
    // width.
    while (end < column + cells)
      end += isLeadByte(t.characters[rowStart + size_t(end)]) ? 2 : 1;
    cells = std::min<int32_t>(end, t.columns) - column;
  }
  // The colours come from the first cell only; drawRow makes each run share one attribute.
  const uint8_t attribute = t.attributes[rowStart + size_t(column)];
  dc->setTextColor(kColours[attribute & 15]);
  dc->setBkColor(kColours[attribute >> 4]);
  dc->setBkMode(gdi::BkMode::Opaque);
  const std::span<const uint8_t> text(t.characters.data() + rowStart + column, size_t(cells));
  const gdi::Rect rect = cellRect(s, column, row, cells);
  if (japanese(s)) {
    gdi::textOut(*dc, rect.left, rect.top, text);
  } else {
    // Opaque and clipped to the run's rectangle, so no glyph reaches past its cells.
    gdi::extTextOut(*dc, rect.left, rect.top, gdi::kEtoOpaque | gdi::kEtoClipped, &rect, text);
  }
  s.screen.noteWindowDrawn(rect);
}

// Draws the runs of equal attribute among columns [first, end) of `row`;
// with `changed` only the cells it marks (an unchanged cell ends a run).
void drawRow(ViewSession& s, int32_t row, int32_t first, int32_t end,
             const std::vector<bool>* changed) {
  TextScreen& t = s.textMode.screen;
  const size_t rowStart = size_t(row) * t.columns;
  int32_t c = first;
  while (c < end) {
    // With a change mask, unchanged cells are skipped and do not start a run.
    if (changed && !(*changed)[rowStart + size_t(c)]) {
      ++c;
      continue;
    }
    const uint8_t attribute = t.attributes[rowStart + size_t(c)];
    int32_t k = c + 1;
    while (k < end && t.attributes[rowStart + size_t(k)] == attribute) {
      // A cell after a lead byte stays in the run even if unchanged, so the double-byte character
      // is drawn whole.
      const bool trail = japanese(s) && isLeadByte(t.characters[rowStart + size_t(k) - 1]);
      if (changed && !(*changed)[rowStart + size_t(k)] && !trail) break;
      ++k;
    }
    drawRun(s, row, c, k - c);
    c = k;
  }
}

// Exchanges the cell's text and background colours in the bottom quarter
// of its cell (drawing and erasing alike).
void toggleCursorPixels(ViewSession& s) {
  TextScreen& t = s.textMode.screen;
  gdi::DeviceContext* dc = s.screen.windowDc.get();
  if (!dc || t.cursorColumn < 0 || t.cursorRow < 0 || t.cursorColumn >= t.columns ||
      t.cursorRow >= t.rows) {
    return;
  }
  // The bar takes the colours of the attribute under the cursor.
  const uint8_t attribute = t.attributes[size_t(t.cursorRow) * t.columns + size_t(t.cursorColumn)];
  gdi::Surface& pixels = dc->surface();
  const uint32_t text = pixels.rawOfColor(kColours[attribute & 15]);
  const uint32_t back = pixels.rawOfColor(kColours[attribute >> 4]);
  // A cell height of 12 gives a 3-pixel bar in pixel rows 9 to 11 of the cell.
  const int32_t quarter = t.cellHeight / 4;
  const gdi::Point o = s.screen.origin;
  // Clipped to the surface, so the pixel loop stays within it when the cell is scrolled partly out
  // of view.
  const gdi::Rect area =
      gdi::Rect::fromSize(t.cellWidth * t.cursorColumn - o.x,
                          t.cellHeight * (t.cursorRow + 1) - quarter - o.y, t.cellWidth, quarter)
          .intersect(pixels.bounds());
  for (int32_t y = area.top; y < area.bottom; ++y) {
    for (int32_t x = area.left; x < area.right; ++x) {
      // Pixels of the background colour take the text colour; all others
      // (the glyph) take the background, as a two-colour mask would.
      pixels.setRawAt(x, y, pixels.rawAt(x, y) == back ? text : back);
    }
  }
  s.screen.noteWindowDrawn(area);
}

void fillWindow(ViewSession& s, gdi::ColorRef colour) {
  gdi::DeviceContext* dc = s.screen.windowDc.get();
  if (!dc) return;
  const gdi::Rect all = dc->surface().bounds();
  gdi::fillRect(*dc, all, *gdi::Brush::solid(colour));
  s.screen.noteWindowDrawn(all);
}

void paintUnsupportedMode(ViewSession& s) {
  gdi::DeviceContext* dc = s.screen.windowDc.get();
  if (!dc) return;
  fillWindow(s, gdi::rgb(255, 255, 255));
  const int32_t width = dc->surface().width();
  const int32_t height = dc->surface().height();
  const std::string_view message = viewText(kTextUnsupportedVideoMode);
  auto previous = dc->selectFont(gdi::stockFont(gdi::StockFont::System));
  dc->setTextColor(gdi::rgb(0, 0, 0));
  dc->setBkMode(gdi::BkMode::Transparent);
  auto extent = [&](const std::string& line) {
    return gdi::getTextExtentPoint(
        *dc, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
  };
  // Word-wrapped within the middle two thirds of the width.
  const int32_t wrapWidth = std::max<int32_t>(1, width * 2 / 3);
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < message.size()) {
    size_t next = message.find(' ', pos);
    if (next == std::string_view::npos) next = message.size();
    const std::string word(message.substr(pos, next - pos));
    const std::string longer = line.empty() ? word : line + " " + word;
    // A word joins the line unless the longer line passes the wrap width. A single word wider than
    // that still gets a line of its own.
    if (!line.empty() && extent(longer).cx > wrapWidth) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    pos = next + 1;
  }
  if (!line.empty()) lines.push_back(line);
  const int32_t lineHeight = gdi::getTextMetrics(*dc).height;
  // Centred vertically, and each line horizontally.
  int32_t y = (height - lineHeight * int32_t(lines.size())) / 2;
  for (const std::string& l : lines) {
    const int32_t x = (width - extent(l).cx) / 2;
    gdi::textOut(*dc, x, y, std::span(reinterpret_cast<const uint8_t*>(l.data()), l.size()));
    y += lineHeight;
  }
  dc->selectFont(previous);
}

}  // namespace

gdi::ColorRef attributeColour(uint8_t nibble) {
  return kColours[nibble & 15];
}

void freePlanes(ViewSession& s) {
  TextScreen& t = s.textMode.screen;
  t.characters.clear();
  // shrink_to_fit releases the memory. hasPlanes is then false, so updateCells, blinkCursor and
  // repaintText do nothing until createPlanes.
  t.characters.shrink_to_fit();
  t.attributes.clear();
  t.attributes.shrink_to_fit();
  t.cursorColumn = t.cursorRow = -1;
  t.cursorDrawn = false;
}

void createPlanes(ViewSession& s, uint16_t columns, uint16_t rows) {
  TextScreen& t = s.textMode.screen;
  t.columns = columns;
  t.rows = rows;
  // An 80 x 25 screen gives 2080 bytes per plane, one row more than shown, and cellBytes 4000.
  const size_t size = size_t(rows + 1) * columns;
  t.characters.assign(size, kSpace);
  t.attributes.assign(size, kDefaultAttribute);
  t.cellBytes = uint32_t(rows) * columns * 2;
}

void endTextScreen(ViewSession& s) {
  freePlanes(s);
  s.textMode.screen.active = false;
  endGraphics(s);
}

void selectTextFont(ViewSession& s) {
  TextScreen& t = s.textMode.screen;
  bool secondary = false;
  const std::shared_ptr<gdi::Font> font = currentFont(s, secondary);
  const gdi::TextMetrics& m = font->metrics();
  // The secondary font's widest glyph is double width, so half of it is one cell. At least 1
  // pixel, so the cell divisions in repaintText never divide by zero.
  t.cellHeight = std::max<int32_t>(1, m.height);
  t.cellWidth = std::max<int32_t>(1, secondary ? m.maxCharWidth / 2 : m.maxCharWidth);
  // Without a window context, only the cell size is updated.
  if (s.screen.windowDc) s.screen.windowDc->selectFont(font);
}

void applyScreenSize(ViewSession& s, int32_t width, int32_t height, bool textFlag) {
  ScreenState& screen = s.screen;
  screen.remote = Size{width, height};
  screen.textModeScreen = textFlag;
  // A text screen needs no offscreen bitmap; a graphics size discards the framebuffer instead.
  if (textFlag) {
    screen.offscreenDc.reset();
  } else {
    framebuffer::discardForScreenSize(s);
  }
  screen.mouseBlock = false;
  s.host.post(WindowMessage::HostCommand, kHostRecalculateFrame);
}

bool buildTextScreen(ViewSession& s, int32_t columns, int32_t rows, bool mouseBlock) {
  // If either dimension is 0, the screen is 80 x 25.
  if (columns == 0 || rows == 0) {
    columns = kDefaultColumns;
    rows = kDefaultRows;
  }
  // The largest 255 x 128 screen needs 65280 bytes and passes. A refusal happens before any state
  // changes.
  if (columns < 0 || rows < 0 || columns > kMaxColumns || rows > kMaxRows ||
      uint32_t(columns) * uint32_t(rows) * 2 > kMaxCellBytes) {
    s.trace(1, "Text screen size refused: %d x %d", columns, rows);
    return false;
  }
  TextScreen& t = s.textMode.screen;
  // The font is selected before the size because the remote pixel size is cells x cell size; 80 x
  // 25 at 8 x 12 gives 640 x 300.
  freePlanes(s);
  endGraphics(s);
  t.active = true;
  createPlanes(s, uint16_t(columns), uint16_t(rows));
  selectTextFont(s);
  applyScreenSize(s, columns * t.cellWidth, rows * t.cellHeight, true);
  // applyScreenSize clears mouseBlock, so the requested value is set after it.
  s.screen.mouseBlock = mouseBlock;
  fillWindow(s, gdi::rgb(0, 0, 0));
  return true;
}

size_t updateCells(ViewSession& s, uint16_t position, std::span<const uint8_t> data) {
  TextScreen& t = s.textMode.screen;
  if (!t.hasPlanes()) return 0;
  if (t.columns == 0 || t.rows == 0) createPlanes(s, kDefaultColumns, kDefaultRows);
  // Cell size and font on the context are made current before anything is drawn.
  selectTextFont(s);
  // A position of 161 means the attribute plane from cell 80, which is row 1, column 0 on an
  // 80-column screen.
  const bool attributePlane = (position & 1) != 0;
  const uint32_t first = position >> 1;
  const uint32_t cells = uint32_t(t.columns) * t.rows;
  // Cells past the screen are refused unless the data is empty or its first byte is 0.
  if (first >= cells && !data.empty() && data[0] != 0) {
    s.trace(1, "Text cells past the screen: %u of %u", first, cells);
    return 0;
  }
  // NEC cells are decoded as words. necCharacters is made for each call, so its state spans only
  // this data.
  const bool nec = isNecArchitecture(s.textMode.architecture);
  std::vector<uint8_t>& plane = attributePlane ? t.attributes : t.characters;
  std::vector<bool> changed(plane.size(), false);
  NecCharacters necCharacters;
  const uint32_t cursorCell =
      t.cursorRow < 0 ? UINT32_MAX : uint32_t(t.cursorRow) * t.columns + uint32_t(t.cursorColumn);
  size_t changes = 0;
  uint32_t low = UINT32_MAX, high = 0;
  decodeCells(data, nec ? CellForm::Words : CellForm::Bytes, first, cells,
              [&](uint32_t index, uint16_t value) {
                uint8_t byte = 0;
                if (attributePlane) {
                  byte = nec ? necAttribute(value) : uint8_t(value);
                } else {
                  byte = nec ? necCharacters.next(value) : uint8_t(value);
                  // A character of 0 is stored as a space.
                  if (byte == 0) byte = kSpace;
                }
                // Equal bytes stay unmarked and are not redrawn.
                if (plane[index] == byte) return;
                plane[index] = byte;
                changed[index] = true;
                ++changes;
                low = std::min(low, index);
                high = std::max(high, index);
                // Redrawing the cursor's cell erases the bar, so the next toggle draws it rather
                // than erasing.
                if (index == cursorCell) t.cursorDrawn = false;
              });
  if (changes == 0) return 0;
  // Only rows from the first to the last changed cell are visited.
  for (uint32_t row = low / t.columns; row <= high / t.columns; ++row) {
    drawRow(s, int32_t(row), 0, t.columns, &changed);
  }
  return changes;
}

void moveCursor(ViewSession& s, uint16_t cell) {
  TextScreen& t = s.textMode.screen;
  if (!t.active || t.characters.empty()) return;
  // A cell of 0x0305 is column 5, row 3.
  const int32_t column = cell & 0xFF;
  const int32_t row = cell >> 8;
  // An unchanged position neither redraws nor restarts the blink.
  if (column == t.cursorColumn && row == t.cursorRow) return;
  // The old bar is erased by toggling it once more before the cursor moves.
  if (t.cursorDrawn) toggleCursorPixels(s);
  t.cursorColumn = column;
  t.cursorRow = row;
  toggleCursorPixels(s);
  t.cursorDrawn = true;
  // The blink clock restarts, so a moved cursor stays visible for a full interval.
  t.lastCursorTick = system::tickCount();
}

void blinkCursor(ViewSession& s) {
  // A blink is skipped rather than waiting while the session thread draws.
  std::unique_lock lock(s.screen.drawing, std::try_to_lock);
  if (!lock.owns_lock()) return;
  TextScreen& t = s.textMode.screen;
  if (!t.active || !t.hasPlanes() || t.cursorColumn < 0) return;
  const uint32_t now = system::tickCount();
  // Unsigned subtraction keeps the interval right across a wrap of the tick count.
  if (now - t.lastCursorTick < kBlinkMs) return;
  toggleCursorPixels(s);
  t.cursorDrawn = !t.cursorDrawn;
  t.lastCursorTick = now;
  // The blink reports its own drawn area to the host and clears it.
  if (!s.screen.windowDrawn.empty()) {
    s.host.windowDrawn(s.screen.windowDrawn);
    s.screen.windowDrawn = gdi::Rect{};
  }
}

void repaintText(ViewSession& s, const gdi::Rect& r) {
  TextScreen& t = s.textMode.screen;
  // The unsupported-mode page comes before the graphics picture and the text.
  if (t.unsupportedMode) {
    paintUnsupportedMode(s);
    return;
  }
  if (s.textMode.graphics.active) {
    repaintGraphics(s, r);
    return;
  }
  if (!t.active || !t.hasPlanes() || !s.screen.windowDc) return;
  selectTextFont(s);
  const gdi::Point o = s.screen.origin;
  // Client pixels become cells. For example, top 0 and bottom 30 with 12-pixel rows give rows 0 to
  // 2; endColumn rounds up to cover partial cells.
  const int32_t firstRow = std::max(0, (r.top + o.y) / t.cellHeight);
  const int32_t lastRow = std::min<int32_t>(t.rows - 1, (r.bottom + o.y - 1) / t.cellHeight);
  const int32_t firstColumn = std::max(0, (r.left + o.x) / t.cellWidth);
  const int32_t endColumn =
      std::min<int32_t>(t.columns, (r.right + o.x + t.cellWidth - 1) / t.cellWidth);
  if (firstColumn >= endColumn) return;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    drawRow(s, row, firstColumn, endColumn, nullptr);
  }
  // The cursor as it is shown, when its cell was repainted.
  if (t.cursorDrawn && t.cursorRow >= firstRow && t.cursorRow <= lastRow &&
      t.cursorColumn >= firstColumn && t.cursorColumn < endColumn) {
    toggleCursorPixels(s);
  }
}

}  // namespace zel::remoteview::textmode
