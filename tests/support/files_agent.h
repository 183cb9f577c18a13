// An agent for the file-transfer tests: a scratch folder with a remote side,
// which the agent serves as its drive on channel 3 (and, when asked, runs
// command lines in on channel 6), and a local side for the console's files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "refagent/ft_agent_channel.h"
#include "tests/connect_test_support.h"

namespace zel::testing {

class FilesAgent {
 public:
  enum class Execute { kNo, kYes };

  explicit FilesAgent(Execute execute = Execute::kYes) {
    base_ = std::filesystem::path(::testing::TempDir()) /
            ("zelfiles-" + std::to_string(getpid()) + "-" + std::to_string(++serial_));
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(remote());
    std::filesystem::create_directories(local());
    host_.agent().view().setRecording(false);
    refagent::ft::FtServerOptions options;
    options.root = remote().string();
    options.allowExecute = execute == Execute::kYes;
    files_ = std::make_unique<refagent::ft::FtViewChannel>(host_.agent().view(), options, 3);
    if (execute == Execute::kYes)
      execute_ = std::make_unique<refagent::ft::FtViewChannel>(host_.agent().view(), options, 6);
  }
  ~FilesAgent() {
    execute_.reset();
    files_.reset();
    std::filesystem::remove_all(base_);
  }

  std::filesystem::path remote() const { return base_ / "remote"; }
  std::filesystem::path local() const { return base_ / "local"; }
  const std::string& address() const { return host_.text(); }
  AgentHost& host() { return host_; }
  refagent::ft::FtAgentServer& files() { return files_->server(); }
  refagent::ft::FtAgentServer& execute() { return execute_->server(); }

 private:
  static inline int serial_ = 0;
  AgentHost host_;
  std::filesystem::path base_;
  std::unique_ptr<refagent::ft::FtViewChannel> files_;
  std::unique_ptr<refagent::ft::FtViewChannel> execute_;
};

}  // namespace zel::testing
