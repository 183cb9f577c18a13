// A stand-in for the viewer: an App Paths entry for "zelconsole.exe" names
// a script that runs the process probe, which writes its arguments and
// working directory into a FIFO the test reads.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/app_paths.h"
#include "platform/process/tests/probe_report.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_dir_fixture.h"

namespace zel::launchers::testing {

inline constexpr const char* kFifoVariable = "ZEL_STANDIN_FIFO";

class StandinViewer {
 public:
  // Registers the stand-in in the registry the test uses; `directory` is the
  // App Paths "PATH" value.
  explicit StandinViewer(const std::filesystem::path& directory) : directory_(directory) {
    script_ = directory_ / "standin-viewer";
    std::ofstream(script_) << "#!/bin/sh\nexec '"
                           << process::testing_support::probeProgram().string() << "' report \"$"
                           << kFifoVariable << "\" \"$@\"\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    const std::string key = std::string(process::kAppPathsKey) + "\\zelconsole.exe";
    registry::writeText(registry::Hive::kLocalMachine, key, "", script_.string());
    registry::writeText(registry::Hive::kLocalMachine, key, "PATH", directory_.string());
  }

  // The next start's report: its arguments (after the probe's own) and its
  // working directory. Call prepare() before the start.
  struct Start {
    std::vector<std::string> arguments;
    std::string directory;
  };
  void prepare() {
    pipe_.reset();
    std::filesystem::remove_all(directory_ / "fifo");
    std::filesystem::create_directories(directory_ / "fifo");
    pipe_ = std::make_unique<process::testing_support::ReportPipe>(directory_ / "fifo");
    ::setenv(kFifoVariable, pipe_->path().c_str(), 1);
  }
  Start next() {
    const process::testing_support::ProbeReport report =
        process::testing_support::parseReport(pipe_->read());
    Start start;
    if (report.arguments.size() >= 2) {
      start.arguments.assign(report.arguments.begin() + 2, report.arguments.end());
    }
    auto cwd = report.fields.find("cwd");
    if (cwd != report.fields.end()) start.directory = cwd->second;
    return start;
  }

 private:
  std::filesystem::path directory_;
  std::filesystem::path script_;
  std::unique_ptr<process::testing_support::ReportPipe> pipe_;
};

// A test with its own registry and a stand-in viewer ready for a start.
class StandinViewerTest : public registry::testing::RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    viewer_ = std::make_unique<StandinViewer>(scratch_);
    viewer_->prepare();
  }
  void TearDown() override {
    viewer_.reset();
    RegistryDirTest::TearDown();
  }

  std::unique_ptr<StandinViewer> viewer_;
};

}  // namespace zel::launchers::testing
