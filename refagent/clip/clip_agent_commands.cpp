/*
 * Lets a terminal drive the agent's clipboard. A reader thread polls the input descriptor and an
 * eventfd, splits what it reads into lines, runs each through run and prints the answer. run maps
 * a command word to ClipAgentService copy or paste calls, converting text between UTF-8 and
 * Latin-1 and removing or adding the BMP file header. stop must end the thread before the
 * destructor closes the eventfd.
 */
#include "refagent/clip/clip_agent_commands.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zel::refagent::clip {
namespace {

std::string utf8ToLatin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = uint8_t(utf8[i]);
    if (c < 0x80) {
      out.push_back(char(c));
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // Example: "é" (C3 A9) gives (0x03 << 6) | 0x29 = 0xE9. A two-byte character at or above
      // U+0100, such as C4 80, becomes '?'.
      const uint32_t code = (uint32_t(c & 0x1F) << 6) | (uint8_t(utf8[++i]) & 0x3F);
      out.push_back(code < 0x100 ? char(code) : '?');
    } else {
      // Longer sequences, and stray bytes, become one '?', with their continuation bytes skipped.
      out.push_back('?');
      while (i + 1 < utf8.size() && (uint8_t(utf8[i + 1]) & 0xC0) == 0x80)
        ++i;
    }
  }
  return out;
}

std::string latin1ToUtf8(const Bytes& text) {
  std::string out;
  for (uint8_t c : text) {
    // Text stops at the zero byte that ends clipboard text, and CRs are dropped, so 0xE9 becomes
    // C3 A9 and CRLF becomes LF.
    if (c == 0) break;
    if (c == '\r') continue;
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

ClipAgentCommands::ClipAgentCommands(ClipAgentService& service, int inputFd)
    : service_(service), inputFd_(inputFd) {
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  // Without an eventfd no reader thread is started, and no lines are read.
  if (stopFd_ >= 0) reader_ = std::thread([this] { read(); });
}

ClipAgentCommands::~ClipAgentCommands() {
  stop();
  if (stopFd_ >= 0) ::close(stopFd_);
}

void ClipAgentCommands::stop() {
  if (stopFd_ >= 0) {
    const uint64_t one = 1;
    // Adding to the eventfd's count wakes the poll in read.
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
  }
  if (reader_.joinable()) reader_.join();
}

void ClipAgentCommands::read() {
  std::string pending;
  while (true) {
    pollfd fds[2] = {{inputFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // A poll error or a stop signal ends the thread, even if input is waiting.
    if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
    char piece[1024];
    const ssize_t n = ::read(inputFd_, piece, sizeof piece);
    if (n <= 0) return;  // the terminal closed
    pending.append(piece, size_t(n));
    // Only whole lines run; an unfinished tail stays in pending until the rest arrives.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::printf("%s\n", run(service_, line).c_str());
      std::fflush(stdout);
    }
  }
}

std::string ClipAgentCommands::run(ClipAgentService& service, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  std::string rest;
  // rest is everything after the command word, with leading whitespace removed.
  std::getline(words >> std::ws, rest);
  if (command == "text") {
    return service.copyText(utf8ToLatin1(rest)) ? "copied the text" : "no console to tell";
  }
  if (command == "picture") {
    std::ifstream in(rest, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file needs its 14-byte BMP file header plus at least a 40-byte info header. What gets
    // copied is the file without those first 14 bytes.
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') return "not a BMP file";
    return service.copyPicture(Bytes(file.begin() + 14, file.end())) ? "copied the picture"
                                                                     : "no console to tell";
  }
  if (command == "files") {
    std::istringstream names(rest);
    std::vector<std::string> list;
    for (std::string name; names >> name;)
      list.push_back(name);
    return service.copyFiles(list) ? "copied the files" : "no console to tell";
  }
  if (command == "paste") {
    const auto announced = service.announcements();
    if (announced.empty() || announced.back().empty()) return "the console offers nothing";
    const auto into = service.receivedFolder();
    std::filesystem::create_directories(into);
    std::string said;
    // Files take precedence: when the latest announcement lists format 15, only the files are
    // pasted.
    for (uint16_t format : announced.back()) {
      if (format == 15) {
        const auto names = service.pasteFiles(std::chrono::seconds(60));
        said += names ? "pasted " + std::to_string(names->size()) + " files into " + into.string()
                      : "the files could not be pasted";
        return said;
      }
    }
    // Otherwise, formats are tried in announced order, and the first text (1) or picture (8)
    // pasted is written. Other formats are passed over.
    for (uint16_t format : announced.back()) {
      const auto data = service.paste(format, std::chrono::seconds(60));
      if (!data) continue;
      if (format == 1) {
        std::ofstream(into / "clipboard.txt", std::ios::binary) << latin1ToUtf8(*data);
        return "pasted the text into " + (into / "clipboard.txt").string();
      }
      if (format == 8) {
        // The file header is rebuilt: the total size is the data plus 14, and the data offset 54
        // is the 14 header bytes plus a 40-byte info header.
        const uint32_t total = uint32_t(data->size() + 14);
        std::ofstream out(into / "clipboard.bmp", std::ios::binary);
        const uint8_t header[14] = {'B',
                                    'M',
                                    uint8_t(total),
                                    uint8_t(total >> 8),
                                    uint8_t(total >> 16),
                                    uint8_t(total >> 24),
                                    0,
                                    0,
                                    0,
                                    0,
                                    54,
                                    0,
                                    0,
                                    0};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
        return "pasted the picture into " + (into / "clipboard.bmp").string();
      }
    }
    return "nothing could be pasted";
  }
  return "commands: text WORDS | picture FILE.bmp | files NAME... | paste";
}

}  // namespace zel::refagent::clip
