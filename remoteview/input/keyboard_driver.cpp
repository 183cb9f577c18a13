#include "remoteview/input/keyboard_driver.h"

#include <poll.h>

#include "kbdfilter/control_codes.h"
#include "kbdfilter/control_protocol.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/input/scan_code_keys.h"

namespace zel::remoteview::input {
namespace {

// One read takes this much: 100 records, more than the filter queues.
constexpr size_t kReadLength = 1200;
constexpr size_t kStateLength = 4;

}  // namespace

std::unique_ptr<KeyboardDriver> KeyboardDriver::open(const std::string& endpoint,
                                                     Callbacks callbacks) {
  std::unique_ptr<kbd::ControlClient> client = kbd::ControlClient::connect(endpoint);
  if (!client || client->keyboards() == 0) return nullptr;
  auto driver =
      std::unique_ptr<KeyboardDriver>(new KeyboardDriver(std::move(client), std::move(callbacks)));
  if (!driver->keysAvailable_.valid() || !driver->stop_.valid()) return nullptr;
  driver->thread_ = std::thread([d = driver.get()] { d->run(); });
  return driver;
}

KeyboardDriver::KeyboardDriver(std::unique_ptr<kbd::ControlClient> client, Callbacks callbacks)
    : client_(std::move(client)), callbacks_(std::move(callbacks)) {}

KeyboardDriver::~KeyboardDriver() {
  captureOff();
  stop_.set();
  if (thread_.joinable()) thread_.join();
}

bool KeyboardDriver::loadHotkey(const HotkeyEntry& entry) {
  std::vector<uint8_t> chord;
  auto add = [&chord](uint8_t scan) {
    kbd::KeyboardRecord r;
    r.makeCode = scan;
    const auto bytes = kbd::encodeRecord(r);
    chord.insert(chord.end(), bytes.begin(), bytes.end());
  };
  const uint8_t key = scanCodeOfVirtualKey(entry.key);
  if (key == 0) return false;
  add(key);
  if (entry.modifiers & kModControl) add(kScanControl);
  if (entry.modifiers & kModAlt) add(kScanAlt);
  if (entry.modifiers & kModShift) add(kScanLeftShift);
  return client_->control(kbd::kSetHotkey, chord, 0).status == kbd::kStatusSuccess;
}

bool KeyboardDriver::captureOn() {
  if (capturing_) return true;
  const int fd = keysAvailable_.fd();
  const uint8_t handle[4] = {uint8_t(fd), uint8_t(fd >> 8), uint8_t(fd >> 16), uint8_t(fd >> 24)};
  const kbd::ControlResult r = client_->control(kbd::kCaptureOn, handle, captureId_.size(), fd);
  if (r.status != kbd::kStatusSuccess || r.output.size() != captureId_.size()) return false;
  std::copy(r.output.begin(), r.output.end(), captureId_.begin());
  // A capture that starts passes the keys to the viewer.
  passToViewer_ = true;
  watchHotkey_ = true;
  capturing_ = true;
  return true;
}

void KeyboardDriver::captureOff() {
  if (!capturing_.exchange(false)) return;
  client_->control(kbd::kCaptureOff, captureId_, 0);
}

void KeyboardDriver::run() {
  for (;;) {
    pollfd fds[] = {
        {stop_.fd(), POLLIN, 0},
        {client_->socket(), 0, 0},  // its end only
        {keysAvailable_.fd(), POLLIN, 0},
        {client_->hotkeyEvent(), short(watchHotkey_ ? POLLIN : 0), 0},
    };
    if (::poll(fds, 4, -1) < 0) continue;
    if (fds[0].revents != 0) return;
    bool alive = fds[1].revents == 0;
    if (alive && fds[2].revents != 0) alive = readKeys();
    if (alive && fds[3].revents != 0) alive = hotkeyState();
    if (!alive) {
      capturing_ = false;
      if (callbacks_.lost) callbacks_.lost();
      return;
    }
  }
}

bool KeyboardDriver::readKeys() {
  keysAvailable_.clear();
  const kbd::ControlResult r = client_->read(kReadLength);
  if (r.status == kbd::kStatusDisconnected) return false;
  std::vector<kbd::KeyboardRecord> records = kbd::decodeRecords(r.output);
  if (!records.empty() && callbacks_.keys) callbacks_.keys(std::move(records));
  return true;
}

bool KeyboardDriver::hotkeyState() {
  const uint8_t zero[kStateLength] = {};
  const kbd::ControlResult r = client_->control(kbd::kHotkeyState, zero, kStateLength);
  if (r.status == kbd::kStatusDisconnected) return false;
  if (r.status != kbd::kStatusSuccess || r.output.size() != kStateLength) {
    // Another client's capture: its hotkey is not ours to clear or watch.
    watchHotkey_ = false;
    return true;
  }
  const bool pass = r.output[0] != 0;
  if (pass == passToViewer_) return true;
  // The filter queued the chord's releases before it signalled the hotkey,
  // and its keys-available signal may still be on its way. They are read
  // now, ahead of the news: the hotkey's handler ends the capture, and the
  // filter drops what is still queued then.
  if (!readKeys()) return false;
  passToViewer_ = pass;
  if (callbacks_.hotkey) callbacks_.hotkey(pass);
  return true;
}

}  // namespace zel::remoteview::input
