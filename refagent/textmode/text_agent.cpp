#include "refagent/textmode/text_agent.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "refagent/run_length_groups.h"

namespace zel::refagent::textmode {
namespace {

constexpr uint8_t kSpace = ' ';
constexpr uint8_t kNormal = 0x07;
constexpr uint8_t kTitle = 0x1F;
constexpr uint8_t kReplyBit = 0x80;
constexpr size_t kHeader = 22;
constexpr size_t kReplyLimit = 512;
constexpr uint8_t kStatusBusy = 18;
// A poll for a plane the mode does not have.
constexpr uint8_t kStatusBadPlane = 1;
const std::string kPrompt = "C:\\>";
constexpr uint8_t kTextMode = 3;

uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return at + 1 < b.size() ? uint16_t(b[at] | (b[at + 1] << 8)) : 0;
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Set-1 make codes of the US layout: unshifted and shifted characters.
char usCharacter(uint8_t scan, bool shift) {
  static const char* const kLower =
      "\0\x1b"
      "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./";
  static const char* const kUpper =
      "\0\x1b"
      "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
  if (scan == 0x39) return ' ';
  if (scan >= 0x36) return 0;
  return (shift ? kUpper : kLower)[scan];
}

// The values from index `from` on that the console does not have yet, as
// many as `room` bytes of run-length groups hold: [first, end), with
// `finished` when nothing changed lies beyond. The values sent are marked
// as the console's.
struct ChangedRun {
  uint32_t first = 0;
  uint32_t end = 0;
  bool finished = true;
  std::vector<uint8_t> data;
};

ChangedRun changedRun(const std::vector<uint8_t>& now, std::vector<int16_t>& had, uint32_t from,
                      size_t room) {
  const uint32_t count = uint32_t(now.size());
  ChangedRun run;
  run.first = from;
  while (run.first < count && had[run.first] == now[run.first])
    ++run.first;
  if (run.first >= count) {
    run.end = count;
    return run;
  }
  uint32_t last = count - 1;
  while (last > run.first && had[last] == now[last])
    --last;
  run.end = last + 1;
  while (true) {
    run.data.clear();
    appendRunLengthGroups(std::span<const uint8_t>(now.data() + run.first, run.end - run.first),
                          run.data);
    if (run.data.size() + 1 <= room) break;
    run.end = run.first + (run.end - run.first) / 2;
  }
  for (uint32_t i = run.first; i < run.end; ++i)
    had[i] = now[i];
  uint32_t next = run.end;
  while (next < count && had[next] == now[next])
    ++next;
  run.finished = next >= count;
  return run;
}

}  // namespace

TextAgent::TextAgent(uint16_t rows) : rows_(rows) {
  for (int p = 0; p < 2; ++p) {
    cells_[p].assign(size_t(kColumns) * rows_, p == 0 ? kSpace : kNormal);
    shadow_[p].assign(cells_[p].size(), -1);
  }
  std::lock_guard lock(mutex_);
  const std::string title = " Reference text-mode agent ";
  for (uint16_t c = 0; c < kColumns; ++c)
    cells_[1][c] = kTitle;
  std::copy(title.begin(), title.end(), cells_[0].begin());
  cursorRow_ = 2;
  prompt();
}

void TextAgent::prompt() {
  print(kPrompt);
  line_.clear();
}

void TextAgent::scrollUp() {
  // The title row stays.
  for (int p = 0; p < 2; ++p) {
    std::copy(cells_[p].begin() + 2 * kColumns, cells_[p].end(), cells_[p].begin() + kColumns);
    std::fill(cells_[p].end() - kColumns, cells_[p].end(), p == 0 ? kSpace : kNormal);
  }
}

void TextAgent::newLine() {
  cursorColumn_ = 0;
  if (++cursorRow_ >= rows_) {
    scrollUp();
    cursorRow_ = uint16_t(rows_ - 1);
  }
}

void TextAgent::print(const std::string& text) {
  for (char c : text) {
    if (c == '\n') {
      newLine();
      continue;
    }
    const size_t at = size_t(cursorRow_) * kColumns + cursorColumn_;
    cells_[0][at] = uint8_t(c);
    cells_[1][at] = kNormal;
    if (++cursorColumn_ >= kColumns) newLine();
  }
}

void TextAgent::runCommand(const std::string& command) {
  std::string word = command;
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (word == "cls") {
    for (uint16_t r = 1; r < rows_; ++r) {
      for (int p = 0; p < 2; ++p) {
        std::fill_n(cells_[p].begin() + r * kColumns, kColumns, p == 0 ? kSpace : kNormal);
      }
    }
    cursorRow_ = 1;
    cursorColumn_ = 0;
    return;
  }
  if (word.rfind("gfx", 0) == 0) {
    // "gfx [mode]": a test picture in a graphics mode (18 unless named).
    const std::string number = word.substr(3);
    const int mode =
        number.find_first_not_of(' ') == std::string::npos ? 18 : std::atoi(number.c_str());
    if (mode > 0 && mode < 256 && shared::graphicsMode(uint8_t(mode))) {
      print("Press any key to return.\n");
      switchMode(uint8_t(mode));
      return;
    }
    print("Graphics modes: 13 to 19\n");
  } else if (word == "ver") {
    print("Reference text-mode agent, version 1.0\n");
  } else if (word == "dir") {
    print(" Directory of C:\\\n\nAUTOEXEC BAT        42\nCONFIG   SYS        21\n");
  } else if (!word.empty()) {
    print("Bad command or file name\n");
  }
  newLine();
}

void TextAgent::typeCharacter(uint8_t c) {
  switch (c) {
    case '\r':
      newLine();
      runCommand(line_);
      prompt();
      return;
    case '\b':
      if (line_.empty()) return;
      line_.pop_back();
      if (cursorColumn_ > 0) --cursorColumn_;
      cells_[0][size_t(cursorRow_) * kColumns + cursorColumn_] = kSpace;
      return;
    case 0x1B:
      while (!line_.empty())
        typeCharacter('\b');
      return;
    default:
      if (c < 32 || c > 126) return;
      line_.push_back(char(c));
      print(std::string(1, char(c)));
  }
}

uint8_t TextAgent::characterOfScan(uint8_t scan) {
  const uint8_t make = scan & 0x7F;
  const bool release = (scan & 0x80) != 0;
  if (make == 0x2A || make == 0x36) {
    shift_ = !release;
    return 0;
  }
  if (release) return 0;
  return uint8_t(usCharacter(make, shift_));
}

void TextAgent::takeKeys(const std::vector<uint8_t>& request) {
  const bool bios = request[12] == 1;
  counters_.lastStuffing = request[12];
  counters_.lastShiftState = request[10];
  shift_ = (request[10] & 3) != 0;
  const size_t keys = std::min<size_t>(request[13] > 0 ? request[13] - 1 : 0, 10);
  for (size_t k = 0; k < keys; ++k) {
    const uint16_t key = get16(request, 14 + 2 * k);
    counters_.keys.push_back(key);
    const uint8_t c = bios ? uint8_t(key) : characterOfScan(uint8_t(key));
    if (c == 0) continue;
    if (graphics_) {
      // The picture waits for a key, then the prompt is back.
      switchMode(kTextMode);
      continue;
    }
    typeCharacter(c);
  }
  const size_t mice = std::min<size_t>(request[35], (request.size() - 36) / 6);
  for (size_t m = 0; m < mice; ++m) {
    const size_t at = 36 + 6 * m;
    counters_.mouse.push_back(MouseSeen{request[at], request[at + 1],
                                        int16_t(get16(request, at + 2)),
                                        int16_t(get16(request, at + 4))});
  }
}

std::vector<uint8_t> TextAgent::poll(const std::vector<uint8_t>& request) {
  ++counters_.polls;
  const auto at = std::chrono::steady_clock::now();
  if (counters_.polls > 1) {
    counters_.lastPollGapMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(at - lastPoll_).count();
  }
  lastPoll_ = at;
  takeKeys(request);
  std::vector<uint8_t> reply(kHeader, 0);
  reply[0] = uint8_t(request[0] | kReplyBit);
  if (busyAnswers_ > 0) {
    --busyAnswers_;
    reply[1] = kStatusBusy;
    return reply;
  }
  reply[5] = videoMode_;
  reply[15] = keyboardStatus_;
  reply[16] = displayOrders_ ? 1 : 0;
  if (videoMode_ != reportedMode_) {
    // The console sets its screen up anew on a reply with another mode and
    // takes no data from it: the screen goes with the next polls.
    reportedMode_ = videoMode_;
    reply[4] = uint8_t(rows_ - 1);
    reply.push_back(0);
    return reply;
  }
  if (graphics_) {
    pollGraphics(request, reply);
    return reply;
  }
  const uint16_t offset = get16(request, 2);
  const int plane = offset & 1;
  const uint32_t cells = uint32_t(kColumns) * rows_;
  const uint16_t cellBytes = uint16_t(cells * 2);
  reply[4] = uint8_t(rows_ - 1);
  put16(reply, 12, uint16_t(cursorColumn_ | (cursorRow_ << 8)));
  const ChangedRun run =
      changedRun(cells_[plane], shadow_[plane], offset / 2, kReplyLimit - kHeader);
  if (run.data.empty()) ++counters_.emptyPolls;
  put16(reply, 8, uint16_t(run.first * 2 + uint32_t(plane)));
  put16(reply, 10, uint16_t(run.finished ? cellBytes + plane : run.end * 2 + uint32_t(plane)));
  reply.insert(reply.end(), run.data.begin(), run.data.end());
  reply.push_back(0);
  return reply;
}

// A poll in a graphics mode: the asked plane's changed bytes from the
// asked offset.
void TextAgent::pollGraphics(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply) {
  const uint8_t plane = request[34];
  if (plane >= graphics_->planes) {
    reply[1] = kStatusBadPlane;
    return;
  }
  const uint16_t offset = get16(request, 2);
  const ChangedRun run =
      changedRun(planes_[plane], planeShadow_[plane], offset, kReplyLimit - kHeader);
  if (run.data.empty()) ++counters_.emptyPolls;
  put16(reply, 8, uint16_t(run.first));
  put16(reply, 10, uint16_t(run.finished ? graphics_->planeBytes : run.end));
  reply.insert(reply.end(), run.data.begin(), run.data.end());
  reply.push_back(0);
}

uint8_t TextAgent::pictureColour(const shared::GraphicsMode& mode, int32_t x, int32_t y) {
  if (mode.colours == 2) return uint8_t(((x / 32) + (y / 32)) & 1);
  if (mode.colours == 256) return uint8_t((x + y) & 0xFF);
  // Sixteen bars of the sixteen colours over a checkerboard, in a white frame.
  if (x < 4 || y < 4 || x >= mode.width - 4 || y >= mode.height - 4) return 15;
  if (y < mode.height / 2) return uint8_t(x * 16 / mode.width);
  return ((x / 20) + (y / 20)) & 1 ? 9 : 14;
}

std::array<uint8_t, 3> TextAgent::paletteColour(const shared::GraphicsMode& mode, uint32_t index) {
  // The sixteen standard colours with components of 6 bits (0, 32, 48, 63).
  static constexpr uint8_t kStandard[16][3] = {
      {0, 0, 0},   {0, 0, 32},   {0, 32, 0},   {0, 32, 32}, {32, 0, 0}, {32, 0, 32},
      {32, 32, 0}, {48, 48, 48}, {32, 32, 32}, {0, 0, 63},  {0, 63, 0}, {0, 63, 63},
      {63, 0, 0},  {63, 0, 63},  {63, 63, 0},  {63, 63, 63}};
  std::array<uint8_t, 3> c{};
  if (mode.colours == 256) {
    // A ramp from blue through green to red.
    c = {uint8_t(index / 4), uint8_t(63 - (index > 127 ? index - 128 : 127 - index) / 2),
         uint8_t(63 - index / 4)};
  } else if (mode.colours == 2) {
    c = index == 1 ? std::array<uint8_t, 3>{63, 63, 63} : std::array<uint8_t, 3>{0, 0, 0};
  } else {
    c = {kStandard[index & 15][0], kStandard[index & 15][1], kStandard[index & 15][2]};
  }
  return c;
}

void TextAgent::drawPicture() {
  const shared::GraphicsMode& m = *graphics_;
  for (uint32_t p = 0; p < shared::kMaxGraphicsPlanes; ++p) {
    planes_[p].assign(p < m.planes ? m.planeBytes : 0, 0);
    planeShadow_[p].assign(planes_[p].size(), -1);
  }
  const uint32_t rowBytes = shared::planeRowBytes(m);
  for (int32_t y = 0; y < m.height; ++y) {
    for (int32_t x = 0; x < m.width; ++x) {
      const uint8_t colour = pictureColour(m, x, y);
      if (m.colours == 256) {
        planes_[0][size_t(y) * rowBytes + size_t(x)] = colour;
        continue;
      }
      const size_t at = size_t(y) * rowBytes + size_t(x) / 8;
      const uint8_t bit = uint8_t(0x80 >> (x % 8));
      for (uint32_t p = 0; p < m.planes; ++p) {
        if ((colour >> p) & 1) planes_[p][at] |= bit;
      }
    }
  }
}

// A palette request: the sixteen colours, or for 256 colours the next 64
// entries (the first index says which).
std::vector<uint8_t> TextAgent::palette(const std::vector<uint8_t>& request) {
  const shared::GraphicsMode& m = graphics_ ? *graphics_ : shared::kGraphicsModes[5];
  std::vector<uint8_t> reply = {uint8_t(request[0] | kReplyBit), request[1]};
  uint32_t first = 0;
  uint32_t entries = 16;
  if (m.colours == 256) {
    first = paletteBlock_;
    entries = 64;
    paletteBlock_ = (paletteBlock_ + 64) % 256;
    reply.push_back(uint8_t(first));
  }
  for (uint32_t e = 0; e < entries; ++e) {
    const auto c = paletteColour(m, first + e);
    reply.insert(reply.end(), c.begin(), c.end());
  }
  return reply;
}

std::optional<std::vector<uint8_t>> TextAgent::answer(const std::vector<uint8_t>& request) {
  if (request.size() < 2 || request[0] == 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  switch (request[1]) {
    case 0:
      if (request.size() < 58) return std::nullopt;
      return poll(request);
    case 1: {
      ++counters_.longRequests;
      std::vector<uint8_t> reply(kHeader, 0);
      reply[0] = uint8_t(request[0] | kReplyBit);
      return reply;
    }
    default:
      return palette(request);
  }
}

void TextAgent::type(const std::string& text) {
  std::lock_guard lock(mutex_);
  for (char c : text)
    typeCharacter(uint8_t(c));
}

std::pair<uint16_t, uint16_t> TextAgent::cursor() const {
  std::lock_guard lock(mutex_);
  return {cursorColumn_, cursorRow_};
}

std::string TextAgent::row(uint16_t r) const {
  std::lock_guard lock(mutex_);
  if (r >= rows_) return {};
  return std::string(cells_[0].begin() + r * kColumns, cells_[0].begin() + (r + 1) * kColumns);
}

void TextAgent::setVideoMode(uint8_t mode) {
  std::lock_guard lock(mutex_);
  switchMode(mode);
}

void TextAgent::switchMode(uint8_t mode) {
  videoMode_ = mode;
  for (auto& s : shadow_)
    std::fill(s.begin(), s.end(), -1);
  graphics_ = shared::graphicsMode(mode);
  paletteBlock_ = 0;
  if (graphics_) drawPicture();
}

void TextAgent::setRows(uint16_t rows) {
  std::lock_guard lock(mutex_);
  rows_ = std::max<uint16_t>(2, rows);
  for (int p = 0; p < 2; ++p) {
    cells_[p].resize(size_t(kColumns) * rows_, p == 0 ? kSpace : kNormal);
    shadow_[p].assign(cells_[p].size(), -1);
  }
  cursorRow_ = std::min<uint16_t>(cursorRow_, uint16_t(rows_ - 1));
}

void TextAgent::setBusyAnswers(uint32_t count) {
  std::lock_guard lock(mutex_);
  busyAnswers_ = count;
}

void TextAgent::setDisplayOrders(bool on) {
  std::lock_guard lock(mutex_);
  displayOrders_ = on;
}

void TextAgent::setKeyboardStatus(uint8_t status) {
  std::lock_guard lock(mutex_);
  keyboardStatus_ = status;
}

void TextAgent::put(uint16_t column, uint16_t row, const std::string& text, uint8_t attribute) {
  std::lock_guard lock(mutex_);
  for (size_t k = 0; k < text.size(); ++k) {
    const size_t at = size_t(row) * kColumns + column + k;
    if (row >= rows_ || column + k >= kColumns) break;
    cells_[0][at] = uint8_t(text[k]);
    cells_[1][at] = attribute;
  }
}

std::vector<uint8_t> TextAgent::screenOrders() const {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> orders = {135, uint8_t(kColumns), 0, uint8_t(rows_), uint8_t(rows_ >> 8)};
  const uint32_t cells = uint32_t(kColumns) * rows_;
  // A row at a time keeps every order's cell data small.
  for (int plane = 0; plane < 2; ++plane) {
    for (uint32_t first = 0; first < cells; first += kColumns) {
      std::vector<uint8_t> data;
      appendRunLengthGroups(std::span<const uint8_t>(cells_[plane].data() + first, kColumns), data);
      data.push_back(0);
      const uint16_t position = uint16_t(first * 2 + uint32_t(plane));
      orders.insert(orders.end(), {134, uint8_t(position), uint8_t(position >> 8),
                                   uint8_t(data.size()), uint8_t(data.size() >> 8)});
      orders.insert(orders.end(), data.begin(), data.end());
    }
  }
  orders.insert(orders.end(), {137, uint8_t(cursorColumn_), uint8_t(cursorRow_)});
  return orders;
}

TextAgentCounters TextAgent::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

}  // namespace zel::refagent::textmode
