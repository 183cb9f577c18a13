/*
 * Picks the remote files whose icons are fetched and turns the agent's icon into a QImage.
 * wantsActualIcon filters by item kind and extension. fetchActualIcon opens a connection for the
 * address, asks FTGetIcon for two icons and converts the first usable one. Both engine icons are
 * freed before returning, so the image must own a copy of its pixels.
 */
#include "ftbrowser/window/actual_icons.h"

#include <strings.h>

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/connection/transport_callback.h"
#include "ftbrowser/window/window_connection.h"

namespace zel::ftbrowser::window {

namespace {

constexpr int32_t kIconFlags = 16;

// A null image is returned for a missing icon, missing pixels or a zero width or height; each row
// is width * 4 bytes.
QImage imageOf(const FT_ICON* icon) {
  if (icon == nullptr || icon->pixels == nullptr || icon->width == 0 || icon->height == 0)
    return {};
  // The pixels are 0xAARRGGBB, top row first: the layout of ARGB32.
  QImage image(reinterpret_cast<const uchar*>(icon->pixels), static_cast<int>(icon->width),
               static_cast<int>(icon->height), static_cast<qsizetype>(icon->width) * 4,
               QImage::Format_ARGB32);
  return image.copy();  // owns its pixels once the icon is freed
}

}  // namespace

// The extension starts at the last dot and is compared without regard to case, so "Setup.EXE"
// matches and a name with no dot never does.
bool wantsActualIcon(const RemoteItem& item) {
  if (item.kind != ItemKind::File) return false;
  const size_t dot = item.name.rfind('.');
  if (dot == std::string::npos) return false;
  const char* extension = item.name.c_str() + dot;
  return strcasecmp(extension, ".exe") == 0 || strcasecmp(extension, ".ico") == 0;
}

// A failed connection or a nonzero FTGetIcon result gives a null image. The engine result is noted
// on the connection either way.
QImage fetchActualIcon(const std::string& address, const std::string& path) {
  ConnectionRef connection = openConnection(address);
  if (!connection) return {};
  FT_ICON* first = nullptr;
  FT_ICON* second = nullptr;
  const int32_t result =
      FTGetIcon(connection->session(), path.c_str(), nullptr, kIconFlags, &first, &second);
  noteEngineResult(*connection, result);
  QImage image;
  if (result == 0) {
    image = imageOf(first);
    if (image.isNull()) image = imageOf(second);
  }
  FTDestroyIcon(second);
  FTDestroyIcon(first);
  return image;
}

}  // namespace zel::ftbrowser::window
