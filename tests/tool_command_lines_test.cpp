// The tools' command lines as an operator meets them: each program of the
// build runs as a child process with the arguments of a table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QImage>

#include "platform/options/program_options.h"
#include "refagent/scene/frame_buffer_scene.h"
#include "tests/connect_test_support.h"

extern char** environ;

namespace zel {
namespace {

namespace fs = std::filesystem;

// The tool programs are built beside the test executable, which /proc/self/exe names.
fs::path programDirectory() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// A file that is missing or cannot be opened reads as an empty string.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// exitCode stays -1 when the child never started or did not exit normally, for example when a
// signal killed it.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class ToolCommandLines : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the out and err files of concurrent or successive tests
    // apart.
    scratch_ = fs::temp_directory_path() /
               ("zel-tool-lines-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Starts `program` of the build with `arguments`; its output goes to files
  // (standard output to `outputFd` when that is given).
  pid_t start(const std::string& program, const std::vector<std::string>& arguments,
              int outputFd = -1) {
    const std::string path = (programDirectory() / program).string();
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a tool that reads input gets end of file instead of blocking
    // the test.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
      // The duplicate on descriptor 1 lacks close-on-exec, so the child keeps the caller's pipe
      // even though the caller opened it with O_CLOEXEC.
      posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    } else {
      // O_TRUNC empties the file each run, so finish reads only this child's output.
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (scratch_ / "out").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (scratch_ / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // A failed spawn returns -1; finish then skips waitpid, leaves exitCode at -1 and still reads
    // the files.
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  Outcome finish(pid_t pid) {
    Outcome outcome;
    int status = 0;
    // Only a normal exit sets the code; a child ended by a signal keeps -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      outcome.exitCode = WEXITSTATUS(status);
    }
    outcome.out = readAll(scratch_ / "out");
    outcome.err = readAll(scratch_ / "err");
    return outcome;
  }
  Outcome run(const std::string& program, const std::vector<std::string>& arguments) {
    return finish(start(program, arguments));
  }

  fs::path scratch_;
};

TEST_F(ToolCommandLines, HelpVersionAndBadArgumentsOfEveryTool) {
  // `--version` is expected to print the program name followed by this build version.
  const std::string version(options::buildVersion());
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;  // found in standard output ("" : nothing is printed there)
    std::string err;  // found in standard error ("" : nothing is printed there)
  };
  const std::vector<Case> cases = {
      {"zelquery", {"--help"}, 0, "usage: zelquery ADDRESS", ""},
      {"zelquery", {"-h"}, 0, "usage: zelquery ADDRESS", ""},
      {"zelquery", {"127.0.0.2", "--help"}, 0, "usage: zelquery ADDRESS", ""},
      {"zelquery", {"--version"}, 0, "zelquery " + version, ""},
      {"zelquery", {}, 2, "", "zelquery: no ADDRESS given (see zelquery --help)"},
      {"zelquery", {"127.0.0.2", "--colour"}, 2, "", "unknown option '--colour'"},
      {"zelquery",
       {"127.0.0.2", "--channel", "9"},
       2,
       "",
       "--channel needs a number from 0 to 6, not '9'"},
      {"zelquery", {"127.0.0.2", "--timeout"}, 2, "", "--timeout needs a value"},
      {"zelquery", {"127.0.0.2", "extra"}, 2, "", "unexpected argument 'extra'"},
      {"zelview", {"--help"}, 0, "usage: zelview ADDRESS", ""},
      {"zelview", {"--version"}, 0, "zelview " + version, ""},
      {"zelview", {"--replay"}, 2, "", "--replay needs a value"},
      {"zelview", {"--seconds", "x", "127.0.0.2"}, 2, "", "--seconds needs a number"},
      {"zelview", {"127.0.0.2", "--replay", "f"}, 2, "", "exclude each other"},
      {"zelview", {"--bogus"}, 2, "", "unknown option '--bogus'"},
      {"zelagent", {"--help"}, 0, "usage: zelagent", ""},
      {"zelagent", {"--version"}, 0, "zelagent " + version, ""},
      {"zelagent", {"--port", "70000"}, 2, "", "--port does not take '70000'"},
      {"zelagent", {"--ft-system", "beos"}, 2, "", "--ft-system does not take 'beos'"},
      {"zelagent", {"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
      {"zelagent", {"stray"}, 2, "", "unexpected argument 'stray'"},
      {"zelreg", {"--help"}, 0, "Usage: zelreg COMMAND", ""},
      {"zelreg", {"query", "HKLM\\X", "--help"}, 0, "Usage: zelreg COMMAND", ""},
      {"zelreg", {"--version"}, 0, "zelreg " + version, ""},
      {"zelreg", {"query", "HKLM\\X", "--bogus"}, 2, "", "--bogus"},
      {"zelregsvr", {"--help"}, 0, "usage: zelregsvr", ""},
      {"zelregsvr", {"--version"}, 0, "zelregsvr " + version, ""},
      {"zelregsvr", {"-x"}, 2, "", "unknown option '-x'"},
      {"zelregsvr", {}, 2, "", "no LIBRARY given"},
  };
  // Builds the command line for SCOPED_TRACE, so a failed expectation names the case it came from.
  for (const Case& c : cases) {
    std::string line = c.program;
    for (const std::string& a : c.arguments)
      line += " " + a;
    SCOPED_TRACE(line);
    const Outcome o = run(c.program, c.arguments);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.out << o.err;
    // An empty expectation means the stream must stay empty, not that it goes unchecked.
    if (c.out.empty()) {
      EXPECT_EQ(o.out, "");
    } else {
      EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
  }
}

TEST_F(ToolCommandLines, AFastReplayWithAScreenshotEndsWhenDrawn) {
  const fs::path recording = scratch_ / "scene.rec";
  // The agent writes a one-second 320x240 scene to a recording file, with no viewer involved.
  ASSERT_EQ(run("zelagent",
                {"--scene", "320x240", "--scene-seconds", "1", "--write-scene", recording.string()})
                .exitCode,
            0);
  const fs::path picture = scratch_ / "scene.png";
  const Outcome replayed =
      run("zelview", {"--replay", recording.string(), "--fast", "--screenshot", picture.string()});
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_GT(fs::file_size(picture), 0u);

  // A picture that cannot be written is a failure.
  const Outcome unwritable = run("zelview", {"--replay", recording.string(), "--fast",
                                             "--screenshot", (scratch_ / "no" / "x.png").string()});
  // The directory "no" does not exist, so the write fails. Exit code 1 is told apart from the 2
  // that the table expects for bad arguments.
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_NE(unwritable.err.find("cannot write the screenshot"), std::string::npos)
      << unwritable.err;
}

TEST_F(ToolCommandLines, AFrameBufferDesktopReplaysAsTheAgentSentIt) {
  const fs::path recording = scratch_ / "frame-buffer.rec";
  ASSERT_EQ(run("zelagent", {"--scene", "320x240", "--frame-buffer", "32", "--scene-seconds", "1",
                             "--write-scene", recording.string()})
                .exitCode,
            0);
  const fs::path picture = scratch_ / "frame-buffer.png";
  const Outcome replayed =
      run("zelview", {"--replay", recording.string(), "--fast", "--screenshot", picture.string()});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  const QImage shot =
      QImage(QString::fromStdString(picture.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shot.isNull());

  // The agent's own copy of its frame buffer (bottom-up rows of blue, green,
  // red and an unused byte) is what the window must show, pixel for pixel.
  refagent::scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 1000;
  // Rebuilds the scene with the same size, duration and 32-bit depth as the command line above,
  // giving the pixels the agent sent.
  const auto sent = refagent::scene::buildFrameBufferScene(options, 32);
  auto expected = [&sent](int x, int y) {
    // Rows are stored bottom-up, 4 bytes per pixel in blue, green, red order. Screen row 0 is
    // buffer row 239, and x=2 there starts at byte 239*1280+8.
    const uint8_t* p = &sent.pixels[size_t(239 - y) * 320 * 4 + size_t(x) * 4];
    return qRgb(p[2], p[1], p[0]);
  };
  auto matchesAt = [&](int ox, int oy, int step) {
    for (int y = 0; y < 240; y += step) {
      for (int x = 0; x < 320; x += step) {
        if (shot.pixel(ox + x, oy + y) != expected(x, y)) return false;
      }
    }
    return true;
  };
  bool found = false;
  // The screenshot can be larger than the desktop, so each offset where 320x240 fits is tried. A
  // 16-pixel grid rejects most offsets quickly before every pixel is compared.
  for (int oy = 0; oy + 240 <= shot.height() && !found; ++oy) {
    for (int ox = 0; ox + 320 <= shot.width() && !found; ++ox) {
      found = matchesAt(ox, oy, 16) && matchesAt(ox, oy, 1);
    }
  }
  EXPECT_TRUE(found) << "the desktop is not in the " << shot.width() << " x " << shot.height()
                     << " screenshot";
}

TEST_F(ToolCommandLines, ALiveViewThatLosesItsSessionSaysWhyAndFails) {
  testing::AgentHost host;
  int output[2];
  // The pipe's ends stay out of the child except through the dup2. The write end is closed here
  // after the spawn, so read returns 0 once the viewer ends.
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t viewer = start("zelview", {host.text(), "--seconds", "120"}, output[1]);
  ::close(output[1]);
  ASSERT_GT(viewer, 0);
  // The viewer says when it is connected (or ends); then the agent goes away.
  std::string said;
  char chunk[256];
  // Reads until the connected line arrives or the pipe reaches end of file; a negative read
  // appends nothing and is retried.
  for (ssize_t n; said.find("zelview: connected to") == std::string::npos &&
                  (n = ::read(output[0], chunk, sizeof chunk)) != 0;) {
    if (n > 0) said.append(chunk, static_cast<size_t>(n));
  }
  ASSERT_NE(said.find("zelview: connected to " + host.text()), std::string::npos)
      << said << readAll(scratch_ / "err");
  // With --seconds 120, the viewer does not end on its own during the test, so only the lost
  // session ends it.
  host.agent().stop();
  const Outcome o = finish(viewer);
  ::close(output[0]);
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_NE(o.err.find("zelview: the session with " + host.text() + " ended:"), std::string::npos)
      << o.err;
}

}  // namespace
}  // namespace zel
