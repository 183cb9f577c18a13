// Lines typed at zelagent's terminal that copy and paste on the agent's
// clipboard (for the demo):
//   text WORDS...     copies the text (Latin-1 characters as the agent's code page)
//   picture FILE.bmp  copies the picture of a BMP file
//   files NAME...     copies entries of the agent's clipboard folder
//   paste             pastes what the console offers into "received" below
//                     that folder (text to clipboard.txt, a picture to
//                     clipboard.bmp, files under their names)
// Threads: one reader thread, ended by stop() (also by the destructor).
#pragma once

#include <string>
#include <thread>

#include "refagent/clip/clip_agent_service.h"

namespace zel::refagent::clip {

class ClipAgentCommands {
 public:
  // Reads lines from `inputFd` and answers on standard output.
  ClipAgentCommands(ClipAgentService& service, int inputFd);
  ~ClipAgentCommands();
  ClipAgentCommands(const ClipAgentCommands&) = delete;
  ClipAgentCommands& operator=(const ClipAgentCommands&) = delete;
  void stop();

  // Runs one command line; the answer to print.
  static std::string run(ClipAgentService& service, const std::string& line);

 private:
  void read();

  ClipAgentService& service_;
  const int inputFd_;
  int stopFd_ = -1;
  std::thread reader_;
};

}  // namespace zel::refagent::clip
