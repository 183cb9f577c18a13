// The icons of remote programs and icon files (".exe", ".ico") fetched from
// the agent when "show actual icons" is set: one request per file on a
// worker of its own, after the folder's listing, each icon shown as it
// comes. At most kActualIconsMost files of a folder are asked about, so a
// large folder costs a bounded number of requests and images.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "ftbrowser/window/item_id.h"

namespace zel::ftbrowser::window {

inline constexpr size_t kActualIconsMost = 256;

// Whether the agent is asked for the icon of `item`.
bool wantsActualIcon(const RemoteItem& item);
// The image of an icon fetched from the agent (its first icon, else its
// second); a null image when it has none.
QImage fetchActualIcon(const std::string& address, const std::string& path);

}  // namespace zel::ftbrowser::window
