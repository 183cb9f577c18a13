#include "refagent/textmode/text_agent.h"

#include <algorithm>
#include <cctype>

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
const std::string kPrompt = "C:\\>";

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
  if (word == "ver") {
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
    if (c != 0) typeCharacter(c);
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
  const uint16_t offset = get16(request, 2);
  const int plane = offset & 1;
  const uint32_t cells = uint32_t(kColumns) * rows_;
  const uint16_t cellBytes = uint16_t(cells * 2);
  reply[4] = uint8_t(rows_ - 1);
  reply[5] = videoMode_;
  put16(reply, 12, uint16_t(cursorColumn_ | (cursorRow_ << 8)));
  reply[15] = keyboardStatus_;
  reply[16] = displayOrders_ ? 1 : 0;
  std::vector<uint8_t>& now = cells_[plane];
  std::vector<int16_t>& had = shadow_[plane];
  uint32_t first = offset / 2;
  while (first < cells && had[first] == now[first])
    ++first;
  if (first >= cells) {
    ++counters_.emptyPolls;
    put16(reply, 8, offset);
    put16(reply, 10, uint16_t(cellBytes + plane));
    reply.push_back(0);
    return reply;
  }
  // Cells from the first changed one, as many as the reply holds.
  uint32_t last = cells - 1;
  while (last > first && had[last] == now[last])
    --last;
  uint32_t end = last + 1;
  std::vector<uint8_t> data;
  while (true) {
    data.clear();
    appendRunLengthGroups(std::span<const uint8_t>(now.data() + first, end - first), data);
    if (kHeader + data.size() + 1 <= kReplyLimit) break;
    end = first + (end - first) / 2;
  }
  for (uint32_t i = first; i < end; ++i)
    had[i] = now[i];
  uint32_t next = end;
  while (next < cells && had[next] == now[next])
    ++next;
  put16(reply, 8, uint16_t(first * 2 + uint32_t(plane)));
  put16(reply, 10, uint16_t(next >= cells ? cellBytes + plane : end * 2 + uint32_t(plane)));
  reply.insert(reply.end(), data.begin(), data.end());
  reply.push_back(0);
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
    default: {
      // Palette requests: the sixteen colours of the text modes.
      std::vector<uint8_t> reply(2 + 48, 0);
      reply[0] = uint8_t(request[0] | kReplyBit);
      reply[1] = request[1];
      return reply;
    }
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
  videoMode_ = mode;
  for (auto& s : shadow_)
    std::fill(s.begin(), s.end(), -1);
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
