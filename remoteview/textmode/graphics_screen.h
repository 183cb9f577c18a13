// The picture of a text-mode agent in a graphics video mode. The agent's
// video memory is kept as the mode's planes (four bit planes for 16
// colours, one for 2 colours, one byte per pixel for 256 colours); polls
// bring run-length data for one plane at a time, the same groups as cell
// data with byte values. Changed plane bytes become palette indexes of an
// 8-bit picture that is drawn on the window through the mode's palette,
// which palette requests fill.
//
// The session thread changes the picture and the user-interface thread
// repaints from it, both under the drawing mutex.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gdi/color.h"
#include "gdi/geometry.h"
#include "shared/video_modes.h"

namespace zel::remoteview {
class ViewSession;
}

namespace zel::remoteview::textmode {

using shared::GraphicsMode;
using shared::graphicsMode;
inline constexpr size_t kMaxPlanes = shared::kMaxGraphicsPlanes;

struct GraphicsScreen {
  bool active = false;
  GraphicsMode mode{};
  std::array<std::vector<uint8_t>, kMaxPlanes> planes;
  // Palette indexes, one byte per pixel, row by row from the top.
  std::vector<uint8_t> pixels;
  std::array<gdi::RgbQuad, 256> palette{};
  // Where the next poll of each plane starts reading.
  std::array<uint32_t, kMaxPlanes> readPosition{};
};

// A palette reply: 6-bit components, scaled by 4. A reply of
// kLongPaletteReplyBytes or more carries 64 entries from its first index
// (byte 2, components from byte 3); a shorter one the 16 colours (from
// byte 2).
struct PaletteReply {
  uint32_t firstIndex = 0;
  std::vector<gdi::RgbQuad> colours;
};
inline constexpr size_t kLongPaletteReplyBytes = 130;
inline constexpr size_t kLongPaletteEntries = 64;
std::optional<PaletteReply> parsePaletteReply(std::span<const uint8_t> reply);

// Palette requests the mode's set-up makes (and each later palette
// refresh): one for 16 colours above mode 7, four for 256 colours.
uint32_t paletteRequestsFor(const GraphicsMode& mode);

// The graphics set-up: the planes cleared, the colour mapping reset to
// identity, the remote screen sized in pixels (no text flag).
void setUpGraphics(ViewSession& session, const GraphicsMode& mode);
// Ends the picture (a text mode, or the session back to display orders).
void endGraphics(ViewSession& session);

// The plane a poll asks for: the one with the lowest read position.
uint8_t planeToRequest(const GraphicsScreen& graphics);

// Writes run-length data into `plane` from byte `offset`, turns the changed
// bytes into pixels and draws their rows. Returns the bytes that changed.
size_t updatePlane(ViewSession& session, uint8_t plane, uint16_t offset,
                   std::span<const uint8_t> data);

// A palette reply of the agent: stored and the picture drawn anew. A reply
// whose size does not suit the mode's colours is traced and not applied.
void applyPalette(ViewSession& session, const PaletteReply& reply);

// Repaints the window pixels of `clientRect` from the picture.
void repaintGraphics(ViewSession& session, const gdi::Rect& clientRect);

}  // namespace zel::remoteview::textmode
