// The character screen: its planes, cell size and fonts, the 16-colour
// attribute table, screen updates from run-length cell data, the cursor and
// its blink, and the paint of the visible cells. Callers hold the drawing
// mutex; everything is drawn on the window's pixels at the view origin.
#pragma once

#include <cstdint>
#include <span>

#include "gdi/color.h"
#include "gdi/geometry.h"

namespace zel::remoteview {
class ViewSession;
}

namespace zel::remoteview::textmode {

inline constexpr uint16_t kDefaultColumns = 80;
inline constexpr uint16_t kDefaultRows = 25;
// Largest screens taken: a cell count whose bytes fit the u16 of a poll.
inline constexpr int32_t kMaxColumns = 255;
inline constexpr int32_t kMaxRows = 128;
inline constexpr uint32_t kMaxCellBytes = 65534;

// Background = colour(attribute >> 4), text = colour(attribute & 15).
gdi::ColorRef attributeColour(uint8_t nibble);

inline constexpr int32_t kCodePageJapanese = 932;

// Frees the planes (cursor gone; the wide-font flag stays).
void freePlanes(ViewSession& session);
// Makes both planes for `columns` x `rows` (spaces and attribute 7).
void createPlanes(ViewSession& session, uint16_t columns, uint16_t rows);
// The screen's end (order 130, release of all): planes freed, no screen.
void endTextScreen(ViewSession& session);

// Order 135 and the exchange's rebuild: a new screen of `columns` x `rows`
// (0: 80 x 25), the remote size in pixels with the text flag, the window
// cleared black. False (nothing changed) for sizes beyond the limits.
bool buildTextScreen(ViewSession& session, int32_t columns, int32_t rows, bool mouseBlock);
// The remote screen's size step for a text screen (text flag set: no
// offscreen bitmap) or a graphics one (flag clear).
void applyScreenSize(ViewSession& session, int32_t width, int32_t height, bool textFlag);

// Writes run-length cell data from `position` (bit 0: attribute plane,
// bits 1..15: first cell) and draws the changed cells. Returns the cells
// that changed; nothing happens without planes.
size_t updateCells(ViewSession& session, uint16_t position, std::span<const uint8_t> data);

// Moves the cursor to `cell` (low byte column, high byte row).
void moveCursor(ViewSession& session, uint16_t cell);
// The cursor blink of the loop's housekeeping.
void blinkCursor(ViewSession& session);

// Selects the current font and takes the cell size from it.
void selectTextFont(ViewSession& session);

// Repaints the window pixels of `clientRect` from the planes (the
// unsupported-mode page when the agent's video mode cannot be shown).
void repaintText(ViewSession& session, const gdi::Rect& clientRect);

}  // namespace zel::remoteview::textmode
