// The text-mode agent of the reference agent: a computer showing a
// character screen (80 columns, its rows, attribute bytes) with a command
// prompt, polled by the console with request/reply transactions on the
// request link. Each poll brings the operator's keys (BIOS characters or
// set-1 scan codes, which it types into the prompt line) and mouse events
// (kept), and is answered with the cells of the asked plane that changed
// since the console last got them, in run-length form, with the cursor and
// the keyboard status. It can answer busy, report another video mode, or
// ask the console to go back to display orders.
//
// Thread-safe: the request link's threads and a test share one.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/video_modes.h"

namespace zel::refagent::textmode {

struct MouseSeen {
  uint8_t event = 0;
  uint8_t button = 0;
  int16_t x = 0;
  int16_t y = 0;
};

struct TextAgentCounters {
  uint32_t polls = 0;
  uint32_t longRequests = 0;
  uint32_t emptyPolls = 0;     // polls answered without changed cells
  std::vector<uint16_t> keys;  // every key word received
  std::vector<MouseSeen> mouse;
  uint8_t lastStuffing = 0;
  uint8_t lastShiftState = 0;
  // Milliseconds between the last two polls.
  int64_t lastPollGapMs = 0;
};

class TextAgent {
 public:
  explicit TextAgent(uint16_t rows = 25);

  // The answer to a request of the text-mode exchange; none for a request
  // that is not one (its first byte, the code type, is 0).
  std::optional<std::vector<uint8_t>> answer(const std::vector<uint8_t>& request);

  // Types `text` at the prompt as its user would (Enter as '\r').
  void type(const std::string& text);
  // Where the cursor is: column, row.
  std::pair<uint16_t, uint16_t> cursor() const;
  // The text of a screen row (trailing spaces kept).
  std::string row(uint16_t r) const;
  // Changes the video mode reported (the console sets its screen up anew;
  // a graphics mode shows a test picture, which any key typed leaves),
  // the number of rows, the next busy answers, and whether the replies ask
  // the console to go back to display orders.
  void setVideoMode(uint8_t mode);
  void setRows(uint16_t rows);
  void setBusyAnswers(uint32_t count);
  void setDisplayOrders(bool on);
  void setKeyboardStatus(uint8_t status);
  // Writes `text` at a cell with an attribute (for pictures and tests).
  void put(uint16_t column, uint16_t row, const std::string& text, uint8_t attribute);

  TextAgentCounters counters() const;
  // The screen as a graphical agent sends it: order 135 with the size, the
  // cells of both planes in orders 134, and the cursor in order 137.
  std::vector<uint8_t> screenOrders() const;

  static constexpr uint16_t kColumns = 80;
  // The palette index of the test picture of `mode` at a pixel.
  static uint8_t pictureColour(const shared::GraphicsMode& mode, int32_t x, int32_t y);
  // The colour of palette entry `index` in a graphics mode (8 bits each of
  // red, green and blue; what the palette replies carry, scaled by 4).
  static std::array<uint8_t, 3> paletteColour(const shared::GraphicsMode& mode, uint32_t index);

 private:
  std::vector<uint8_t> poll(const std::vector<uint8_t>& request);
  void pollGraphics(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply);
  std::vector<uint8_t> palette(const std::vector<uint8_t>& request);
  void drawPicture();
  void switchMode(uint8_t mode);
  void takeKeys(const std::vector<uint8_t>& request);
  void typeCharacter(uint8_t c);
  void newLine();
  void runCommand(const std::string& command);
  void print(const std::string& text);
  void prompt();
  void scrollUp();
  uint8_t characterOfScan(uint8_t scan);

  mutable std::mutex mutex_;
  uint16_t rows_;
  std::vector<uint8_t> cells_[2];   // characters, attributes
  std::vector<int16_t> shadow_[2];  // what the console has (-1: not yet)
  uint16_t cursorColumn_ = 0;
  uint16_t cursorRow_ = 0;
  std::string line_;  // typed after the prompt
  uint8_t videoMode_ = 3;
  // The mode the last reply named.
  uint8_t reportedMode_ = 3;
  // The picture of a graphics mode: its planes and what the console has.
  const shared::GraphicsMode* graphics_ = nullptr;
  std::vector<uint8_t> planes_[shared::kMaxGraphicsPlanes];
  std::vector<int16_t> planeShadow_[shared::kMaxGraphicsPlanes];
  uint32_t paletteBlock_ = 0;
  uint32_t busyAnswers_ = 0;
  bool displayOrders_ = false;
  uint8_t keyboardStatus_ = 0;
  bool shift_ = false;
  TextAgentCounters counters_;
  std::chrono::steady_clock::time_point lastPoll_{};
};

}  // namespace zel::refagent::textmode
