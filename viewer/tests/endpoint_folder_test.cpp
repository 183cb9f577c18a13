// The folder of the viewers' endpoints under /tmp: made closed to others,
// and refused when someone else made it or opened it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "viewer/external_endpoint.h"

namespace zel::viewer {
namespace {

constexpr uid_t kOtherUser = 65534;

class EndpointFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("ZEL_NAMESPACE", ("folder-test-" + std::to_string(::getpid())).c_str(), 1);
    folder_ = viewerEndpointDirectory();
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::remove_all(folder_.string() + ".target", ignored);
    ::unsetenv("ZEL_NAMESPACE");
  }
  std::filesystem::path folder_;
};

TEST_F(EndpointFolderTest, AMissingFolderIsMadeClosedToOthers) {
  EXPECT_EQ(folder_.parent_path(), "/tmp");
  const mode_t previous = ::umask(0);
  EXPECT_EQ(prepareViewerEndpointDirectory(), "");
  ::umask(previous);
  struct stat st {};
  ASSERT_EQ(::lstat(folder_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  // A second viewer uses the same folder.
  EXPECT_EQ(prepareViewerEndpointDirectory(), "");
}

TEST_F(EndpointFolderTest, AFolderMadeByAnyoneElseIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> plant;
    const char* problem;
  };
  const Case cases[] = {
      {"another user's folder",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         ::chmod(folder.c_str(), 0700);
         ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
       },
       "belongs to another user"},
      {"a folder open to others",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         ::chmod(folder.c_str(), 0777);
       },
       "open to other users"},
      {"a link to a folder",
       [](const std::filesystem::path& folder) {
         const std::filesystem::path target = folder.string() + ".target";
         std::filesystem::create_directory(target);
         ::chmod(target.c_str(), 0700);
         std::filesystem::create_directory_symlink(target, folder);
       },
       "not a folder of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    std::filesystem::remove_all(folder_.string() + ".target");
    c.plant(folder_);
    struct stat before {};
    ASSERT_EQ(::lstat(folder_.c_str(), &before), 0);
    const std::string problem = prepareViewerEndpointDirectory();
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_NE(problem.find(folder_.string()), std::string::npos) << problem;
    EXPECT_TRUE(listViewerEndpoints().empty());
    struct stat after {};
    ASSERT_EQ(::lstat(folder_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "the folder was not taken over";
  }
}

}  // namespace
}  // namespace zel::viewer
