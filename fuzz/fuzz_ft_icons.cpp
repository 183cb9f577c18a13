// Runs the engine's icon building and listing name checks over arbitrary
// messages: the input is cut into messages by their length fields, each is
// read as an icon reply whose records become icons, and as listing replies
// whose names are checked as a host would receive them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ftengine/engine/entry_names.h"
#include "ftengine/engine/icon_builder.h"
#include "ftengine/wire/ft_protocol.h"
#include "ftengine/wire/ft_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace zel::ftengine;

void checkIcon(const FT_ICON* icon) {
  if (icon == nullptr) return;
  if (icon->width == 0 || icon->height == 0 || icon->width > FT_ICON_MAX_SIDE ||
      icon->height > FT_ICON_MAX_SIDE) {
    std::abort();
  }
  volatile std::uint32_t sum = 0;
  for (std::size_t i = 0; i < std::size_t{icon->width} * icon->height; ++i)
    sum = sum + icon->pixels[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> rest(data, size);
  while (true) {
    std::span<const std::uint8_t> m = cutMessage(rest);
    if (m.empty()) break;
    Decoded<IconReply> icon = decodeIconReply(m, 32768);
    if (icon.body) {
      IconPair pair = buildIcons(*icon.body);
      checkIcon(pair.first);
      checkIcon(pair.second);
      destroyIcon(pair.first);
      destroyIcon(pair.second);
    }
    Decoded<ListingReply> listing = decodeListingReply(m, EntryKind::File, 32768);
    if (listing.body) {
      for (const FileEntry& e : listing.body->files) {
        const bool plain = isSafeEntryName(e.name);
        if (plain && !isSafeRelativePath(e.name)) std::abort();
      }
    }
    rest = rest.subspan(m.size());
  }
  return 0;
}
