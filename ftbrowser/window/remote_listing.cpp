/*
 * Runs one blocking FTEnum of a remote path on the caller's thread and turns the records the
 * engine reports into RemoteItem values. A Collector holds the connection's address, item OS type
 * and holding folder and keeps each file or drive record that itemFromFileEntry or
 * itemFromDriveEntry decodes. listRemote passes the engine result to noteEngineResult, then
 * returns that result with the items.
 */
#include "ftbrowser/window/remote_listing.h"

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/connection/transport_callback.h"

namespace zel::ftbrowser::window {

namespace {

class Collector : public ListingSink {
 public:
  Collector(std::string address, uint8_t ostype, std::string holding)
      : address_(std::move(address)), ostype_(ostype), holding_(std::move(holding)) {}
  bool file(std::span<const uint8_t> record) override {
    if (auto item = itemFromFileEntry(record, address_, ostype_, holding_))
      items.push_back(std::move(*item));
    // Records that do not decode are dropped; true is returned either way.
    return true;
  }
  bool drive(std::span<const uint8_t> record) override {
    if (auto item = itemFromDriveEntry(record, address_)) items.push_back(std::move(*item));
    return true;
  }
  std::vector<RemoteItem> items;

 private:
  std::string address_;
  uint8_t ostype_;
  std::string holding_;
};

// The folder holding `path` for modes 3 and 4, which name the item itself.
std::string holdingOf(const std::string& path, char separator) {
  const size_t cut = path.rfind(separator);
  if (cut == std::string::npos) return {};
  // For "C:\a\b" the cut at 4 gives "C:\a"; for "/x" and "C:\x" the separator is kept, giving "/"
  // and "C:\", so a root stays a root.
  return path.substr(0, cut == 0 || (cut == 2 && path[1] == ':') ? cut + 1 : cut);
}

}  // namespace

RemoteListing listRemote(CConnection& connection, const std::string& path, int32_t mode) {
  const uint8_t ostype = itemOstype(connection.ostype());
  const bool itself = mode == 3 || mode == 4;
  Collector collector(connection.address(), ostype,
                      itself ? holdingOf(path, separatorOfItem(ostype)) : path);
  RemoteListing listing;
  listing.result = FTEnum(connection.session(), path.c_str(), mode, &collector);
  noteEngineResult(connection, listing.result);
  listing.items = std::move(collector.items);
  return listing;
}

}  // namespace zel::ftbrowser::window
