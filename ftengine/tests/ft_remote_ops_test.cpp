// Every remote operation of the engine against the reference agent's
// file-transfer server, over the in-process link.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "ftengine/tests/agent_link.h"
#include "ftengine/wire/ft_file_time.h"
#include "ftengine/wire/ft_protocol.h"

namespace zel::ftengine::testing {
namespace {

class RemoteOps : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root_ / "a.txt", "alpha");
    writeFile(root_ / "b.bin", patternBytes(1000));
    writeFile(root_ / "docs/report.txt", "report");
    writeFile(root_ / "docs/deep/notes.txt", "notes");
    fs::create_directories(root_.path() / "empty");
  }
  AgentLink& link(agent::Personality personality = agent::Personality::Windows) {
    if (!link_) {
      agent::FtServerOptions o = serve(root_, personality);
      o.allowExecute = true;
      o.faults.listingMessageLimit = 400;  // listings of a few entries span messages
      link_ = std::make_unique<AgentLink>(o);
      EXPECT_EQ(link_->open(), 0);
    }
    return *link_;
  }
  FT_SESSION* session() { return link().session(); }

  ScratchFolder root_;
  std::unique_ptr<AgentLink> link_;
};

TEST_F(RemoteOps, OpenFillsTheCapabilitiesAndCloseIsAcknowledged) {
  FT_CAPS caps{};
  ASSERT_EQ(FTGetCapabilities(session(), &caps), 0);
  EXPECT_EQ(caps.platform, 2u);
  EXPECT_NE(caps.buildNumber, 0u);
  EXPECT_STREQ(caps.computerName, "REFAGENT");
  EXPECT_NE(caps.capabilities & 0x4000, 0u);
  EXPECT_EQ(link().close(), 0);
  EXPECT_EQ(link().closedCalls, 1);
}

TEST_F(RemoteOps, RefusedOpenSendsNothingAndLeavesNoSession) {
  AgentLink refused(serve(root_));
  refused.acceptOpen = 0;
  EXPECT_EQ(refused.open(), FTERR_REFUSED);
  EXPECT_EQ(refused.session(), nullptr);
  EXPECT_EQ(refused.agent().counters().requests[agent::kOpen], 0u);
}

TEST_F(RemoteOps, MissingAgentModuleLeavesTheCapabilitiesZero) {
  agent::FtServerOptions o = serve(root_);
  o.faults.noAgentModule = true;
  AgentLink noModule(o);
  EXPECT_EQ(noModule.open(), FTERR_NO_AGENT_MODULE);
  ASSERT_NE(noModule.session(), nullptr);  // still to be closed
  FT_CAPS caps;
  std::memset(&caps, 0xEE, sizeof caps);
  ASSERT_EQ(FTGetCapabilities(noModule.session(), &caps), 0);
  EXPECT_EQ(caps.capabilities, 0u);
  EXPECT_EQ(caps.computerName[0], 0);
  // Without capabilities every operation is refused before anything is sent.
  EXPECT_EQ(FTCreateNewFolder(noModule.session(), "C:\\x"), FTERR_NOT_SUPPORTED);
}

TEST_F(RemoteOps, SilentAgentTimesOutTheOpen) {
  agent::FtServerOptions o = serve(root_);
  o.faults.silentFor = {agent::kOpen};
  AgentLink silent(o);
  EXPECT_EQ(silent.open(200), FTERR_TIMEOUT);
  EXPECT_NE(silent.session(), nullptr);
}

TEST_F(RemoteOps, EmptyPathListsDrivesOnWindowsAndTheRootOnUnix) {
  Listing drives;
  ASSERT_EQ(FTEnum(session(), "", 0, &drives), 0);
  ASSERT_EQ(drives.drives.size(), 1u);
  EXPECT_EQ(drives.drives[0].letter, 'C');
  EXPECT_EQ(drives.drives[0].fileSystem, "NTFS");
  EXPECT_EQ(drives.drives[0].driveType, 3u);
  EXPECT_TRUE(drives.files.empty());

  AgentLink unix(serve(root_, agent::Personality::UnixTime));
  ASSERT_EQ(unix.open(), 0);
  Listing rootFolder;
  ASSERT_EQ(FTEnum(unix.session(), "", 0, &rootFolder), 0);
  EXPECT_TRUE(rootFolder.drives.empty());
  EXPECT_EQ(rootFolder.names(), (std::vector<std::string>{"a.txt", "b.bin", "docs", "empty"}));
}

TEST_F(RemoteOps, ListingModesAndAListingSpreadOverMessages) {
  struct Case {
    const char* path;
    int mode;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"C:\\", 0, {"a.txt", "b.bin", "docs", "empty"}},
      {"C:\\", 1, {"docs", "empty"}},
      {"C:\\", 2, {"a.txt", "b.bin"}},
      {"C:\\docs\\report.txt", 3, {"report.txt"}},
      {"C:\\docs", 4, {"docs"}},
      {"C:\\empty", 0, {}},
  };
  for (const Case& c : cases) {
    Listing l;
    EXPECT_EQ(FTEnum(session(), c.path, c.mode, &l), 0) << c.path << " " << c.mode;
    EXPECT_EQ(l.names(), c.names) << c.path << " " << c.mode;
  }
  for (int i = 0; i < 30; ++i)
    writeFile(root_ / ("many/f" + std::to_string(100 + i)), "x");
  fs::create_directories(root_.path() / "many/sub");
  Listing many;
  ASSERT_EQ(FTEnum(session(), "C:\\many", 2, &many), 0);
  ASSERT_EQ(many.files.size(), 30u);
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(many.files[static_cast<std::size_t>(i)].name, "f" + std::to_string(100 + i));
  EXPECT_EQ(many.files[0].size, 1u);
}

TEST_F(RemoteOps, ListingFailuresCarryTheAgentsCode) {
  Listing l;
  EXPECT_EQ(FTEnum(session(), "C:\\missing", 0, &l), 3);
  EXPECT_EQ(FTEnum(session(), "C:\\a.txt", 4, &l), 3);
  EXPECT_EQ(FTEnum(session(), "C:\\nothing.txt", 3, &l), 2);
  EXPECT_EQ(FTEnum(session(), "D:\\", 0, &l), 3);
  EXPECT_TRUE(l.files.empty());
}

TEST_F(RemoteOps, HostStopsTheListingAndTheSessionGoesOn) {
  for (int i = 0; i < 40; ++i)
    writeFile(root_ / ("many/f" + std::to_string(i)), "x");
  Listing l;
  l.stopAfter = 1;
  EXPECT_EQ(FTEnum(session(), "C:\\many", 0, &l), 0);
  EXPECT_EQ(l.files.size(), 1u);
  // The rest of that stream finds no listener and disturbs nothing.
  EXPECT_EQ(FTCreateNewFolder(session(), "C:\\after"), 0);
  EXPECT_TRUE(fs::is_directory(root_.path() / "after"));
}

TEST_F(RemoteOps, NamesThatWouldLeaveTheFolderAreNotHandedOver) {
  agent::FtServerOptions o = serve(root_);
  o.faults.hostileNames = true;
  AgentLink hostile(o);
  ASSERT_EQ(hostile.open(), 0);
  Listing l;
  ASSERT_EQ(FTEnum(hostile.session(), "C:\\", 0, &l), 0);
  EXPECT_EQ(l.names(), (std::vector<std::string>{"a.txt", "b.bin", "docs", "empty"}));
}

TEST_F(RemoteOps, SearchResultsThatWouldLeaveTheFolderAreNotHandedOver) {
  agent::FtServerOptions o = serve(root_);
  o.faults.hostileNames = true;
  AgentLink hostile(o);
  ASSERT_EQ(hostile.open(), 0);
  std::uint8_t record[41] = {};
  std::memcpy(record, "*.txt", 5);
  Listing l;
  ASSERT_EQ(FTFindFile(hostile.session(), record, &l), 0);
  std::vector<std::string> names = l.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"a.txt", "docs\\deep\\notes.txt", "docs\\report.txt"}));
}

TEST_F(RemoteOps, PathsCannotLeaveTheServedRoot) {
  ScratchFolder outside;
  writeFile(outside / "secret.txt", "secret");
  fs::create_symlink(outside.path() / "secret.txt", root_.path() / "link.txt");
  fs::create_symlink(outside.path(), root_.path() / "outdir");
  Listing l;
  EXPECT_EQ(FTEnum(session(), "C:\\..", 0, &l), 5);
  EXPECT_EQ(FTEnum(session(), "C:\\docs\\..\\..", 0, &l), 5);
  EXPECT_NE(FTEnum(session(), "C:\\outdir", 0, &l), 0);
  ASSERT_EQ(FTEnum(session(), "C:\\", 0, &l), 0);
  const auto names = l.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "link.txt"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "outdir"), 0);
  EXPECT_NE(FTDeleteFile(session(), "C:\\outdir\\secret.txt", 1), 0);
  EXPECT_NE(FTCreateNewFolder(session(), "C:\\outdir\\made"), 0);
  EXPECT_NE(FTRenameFile(session(), "C:\\a.txt", "C:\\..\\a.txt"), 0);
  EXPECT_NE(FTCopyFile(session(), "C:\\outdir\\secret.txt", "C:\\copied.txt", 0), 0);
  EXPECT_EQ(readFile(outside / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(outside.path() / "made"));
  EXPECT_FALSE(fs::exists(root_.path() / "copied.txt"));
  EXPECT_FALSE(fs::exists(root_.path().parent_path() / "a.txt"));
}

TEST_F(RemoteOps, UnixTimeAgentTimesArrivesAsFileTimes) {
  const std::string file = root_ / "a.txt";
  const struct timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  AgentLink unix(serve(root_, agent::Personality::UnixTime));
  ASSERT_EQ(unix.open(), 0);
  Listing l;
  ASSERT_EQ(FTEnum(unix.session(), "/a.txt", 3, &l), 0);
  ASSERT_EQ(l.files.size(), 1u);
  EXPECT_EQ(l.files[0].lastWriteTime, fromUnixPeerTime(1600000000));
  EXPECT_EQ(l.files[0].lastAccessTime, fromUnixPeerTime(1500000000));
  EXPECT_NE(l.files[0].unixMode, 0u);
  // A Windows agent sends FILETIMEs, which arrive unchanged.
  Listing w;
  ASSERT_EQ(FTEnum(session(), "C:\\a.txt", 3, &w), 0);
  EXPECT_EQ(w.files.at(0).lastWriteTime, fileTimeOf(1600000000));
}

TEST_F(RemoteOps, DriveInformationAndFolderSize) {
  std::uint8_t entry[FT_DRIVE_ENTRY_MAX] = {};
  ASSERT_EQ(FTGetDriveInfo(session(), "C:", entry), 0);
  DriveEntry drive;
  ASSERT_NE(decodeDriveEntry(std::span(entry), drive), 0u);
  EXPECT_EQ(drive.letter, 'C');
  EXPECT_GT(drive.totalBytes, 0u);
  EXPECT_EQ(FTGetDriveInfo(session(), "Q:", entry), 3);

  FT_FOLDER_SIZE size{1, 2, 3};
  ASSERT_EQ(FTGetFolderSize(session(), "C:\\", &size), 0);
  EXPECT_EQ(size.folders, 3u);  // docs, docs\deep, empty
  EXPECT_EQ(size.files, 4u);
  EXPECT_EQ(size.bytes, 5u + 1000u + 6u + 5u);
  EXPECT_EQ(FTGetFolderSize(session(), "C:\\missing", &size), 3);
  EXPECT_EQ(size.files, 0u);  // zeroed first
}

TEST_F(RemoteOps, IconsInColourMonochromeAndNone) {
  writeFile(root_ / "plain.mono", "m");
  writeFile(root_ / "blank.noicon", "n");
  FT_ICON* big = nullptr;
  FT_ICON* small = nullptr;
  ASSERT_EQ(FTGetIcon(session(), "C:\\docs", nullptr, 16, &big, &small), 0);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(big->width, 32u);
  EXPECT_EQ(small->width, 16u);
  EXPECT_EQ(big->pixels[0] >> 24, 0u);                // a corner is transparent
  EXPECT_EQ(big->pixels[16 * 32 + 16], 0xFFFFCC40u);  // the folder's yellow
  FTDestroyIcon(big);
  FTDestroyIcon(small);

  ASSERT_EQ(FTGetIcon(session(), "C:\\plain.mono", nullptr, 16, &big, &small), 0);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->height, 32u);
  EXPECT_EQ(big->pixels[16 * 32 + 16], 0xFFFFFFFFu);  // white inside
  EXPECT_EQ(big->pixels[4 * 32 + 4], 0xFF000000u);    // black outline
  FTDestroyIcon(big);
  FTDestroyIcon(small);

  ASSERT_EQ(FTGetIcon(session(), "C:\\blank.noicon", nullptr, 16, &big, &small), 0);
  EXPECT_EQ(big, nullptr);
  EXPECT_EQ(small, nullptr);

  FT_ICON* untouched = reinterpret_cast<FT_ICON*>(0x1);
  EXPECT_EQ(FTGetIcon(session(), "C:\\missing", nullptr, 16, &untouched, &small), 2);
  EXPECT_EQ(untouched, reinterpret_cast<FT_ICON*>(0x1));
}

TEST_F(RemoteOps, AttributesReadAndSet) {
  std::uint32_t value = 0;
  ASSERT_EQ(FTAttrib(session(), "C:\\a.txt", 0, 0, &value), 0);
  EXPECT_EQ(value & 0x11, 0u);
  ASSERT_EQ(FTAttrib(session(), "C:\\docs", 0, 0, &value), 0);
  EXPECT_EQ(value & 0x10, 0x10u);
  ASSERT_EQ(FTAttrib(session(), "C:\\a.txt", 1, 0x1, &value), 0);
  EXPECT_EQ(value & 0x1, 0x1u);
  EXPECT_EQ(fs::status(root_.path() / "a.txt").permissions() & fs::perms::owner_write,
            fs::perms::none);
  EXPECT_EQ(FTAttrib(session(), "C:\\missing", 0, 0, &value), 2);
}

TEST_F(RemoteOps, DeleteRenameNewFolderAndCopy) {
  EXPECT_EQ(FTDeleteFile(session(), "C:\\a.txt", 1), 0);
  EXPECT_FALSE(fs::exists(root_.path() / "a.txt"));
  EXPECT_EQ(FTDeleteFile(session(), "C:\\a.txt", 1), 2);
  EXPECT_EQ(FTDeleteFile(session(), "C:\\docs", 0), 145);  // not empty
  EXPECT_EQ(FTDeleteFile(session(), "C:\\empty", 0), 0);

  EXPECT_EQ(FTCreateNewFolder(session(), "C:\\made"), 0);
  EXPECT_EQ(FTCreateNewFolder(session(), "C:\\made"), 183);
  EXPECT_EQ(FTCreateNewFolder(session(), "C:\\no\\such"), 3);

  EXPECT_EQ(FTRenameFile(session(), "C:\\b.bin", "C:\\made\\c.bin"), 0);
  EXPECT_EQ(readFile(root_ / "made/c.bin"), patternBytes(1000));
  EXPECT_EQ(FTRenameFile(session(), "C:\\docs\\report.txt", "C:\\made\\c.bin"), 183);

  EXPECT_EQ(FTCopyFile(session(), "C:\\docs", "C:\\docs2", 0), 0);
  EXPECT_EQ(readFile(root_ / "docs2/deep/notes.txt"), "notes");
  EXPECT_EQ(FTCopyFile(session(), "C:\\docs\\report.txt", "C:\\made\\c.bin", 1), 80);
  EXPECT_EQ(FTCopyFile(session(), "C:\\docs\\report.txt", "C:\\made\\c.bin", 0), 0);
  EXPECT_EQ(readFile(root_ / "made/c.bin"), "report");

  EXPECT_EQ(FTDeleteFile(session(), "C:\\docs", 1), 0);
  EXPECT_FALSE(fs::exists(root_.path() / "docs"));
}

TEST_F(RemoteOps, RemoteExecuteReportsTheExitCode) {
  FT_EXEC_STATUS status{};
  ASSERT_EQ(FTRemoteExecute(session(), "sleep 0.2; exit 3", 0, &status), 0);
  EXPECT_NE(status.running, 0u);
  EXPECT_NE(status.processId, 0u);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (status.running != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(FTQueryRemoteExecuteStatus(session(), status.runId, &status), 0);
  }
  EXPECT_EQ(status.running, 0u);
  EXPECT_EQ(status.exitCode, 3u);
  EXPECT_EQ(FTQueryRemoteExecuteStatus(session(), 999, &status), 87);

  AgentLink locked(serve(root_));  // execution not allowed there
  ASSERT_EQ(locked.open(), 0);
  EXPECT_EQ(FTRemoteExecute(locked.session(), "true", 0, &status), 5);
}

TEST_F(RemoteOps, ChangeNotificationUntilCancelled) {
  std::uint32_t id = 0;
  ASSERT_EQ(FTRegisterChangeNotification(session(), 7, 0, "C:\\docs", &id), 0);
  EXPECT_NE(id, 0u);
  writeFile(root_ / "docs/new.txt", "new");
  ASSERT_TRUE(link().waitForChange(20s));
  EXPECT_EQ(link().changes().front(), id);
  EXPECT_EQ(FTCancelChangeNotification(session(), id), 0);
  EXPECT_EQ(link().agent().counters().watches, 0u);
  EXPECT_EQ(FTCancelChangeNotification(session(), id), 87);
  EXPECT_EQ(FTRegisterChangeNotification(session(), 7, 0, "C:\\missing", &id), 3);
}

TEST_F(RemoteOps, FindNamesFilesBelowTheRoot) {
  std::uint8_t record[41] = {};
  std::memcpy(record, "*.txt", 5);
  Listing l;
  ASSERT_EQ(FTFindFile(session(), record, &l), 0);
  std::vector<std::string> names = l.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"a.txt", "docs\\deep\\notes.txt", "docs\\report.txt"}));
}

TEST_F(RemoteOps, MissingCapabilitySendsNothing) {
  agent::FtServerOptions o = serve(root_);
  o.capabilities &= ~0x10u;  // no delete
  AgentLink limited(o);
  ASSERT_EQ(limited.open(), 0);
  EXPECT_EQ(FTDeleteFile(limited.session(), "C:\\a.txt", 1), FTERR_NOT_SUPPORTED);
  EXPECT_EQ(limited.agent().counters().requests[agent::kDelete], 0u);
  EXPECT_TRUE(fs::exists(root_.path() / "a.txt"));
}

TEST_F(RemoteOps, AgentErrorsAndSilenceReachTheCaller) {
  agent::FtServerOptions o = serve(root_);
  o.faults.errorFor = {{agent::kDelete, 32}, {agent::kEnum, 21}};
  o.faults.silentFor = {agent::kMkdir};
  AgentLink faulty(o);
  ASSERT_EQ(faulty.open(300), 0);
  EXPECT_EQ(FTDeleteFile(faulty.session(), "C:\\a.txt", 1), 32);
  Listing l;
  EXPECT_EQ(FTEnum(faulty.session(), "C:\\", 0, &l), 21);
  EXPECT_EQ(FTCreateNewFolder(faulty.session(), "C:\\x"), FTERR_TIMEOUT);
  // The session still works after a time-out.
  EXPECT_EQ(FTRenameFile(faulty.session(), "C:\\a.txt", "C:\\z.txt"), 0);
}

TEST_F(RemoteOps, FailedSendIsReported) {
  link().failSends = true;
  EXPECT_EQ(FTCreateNewFolder(session(), "C:\\x"), FTERR_SEND);
  Listing l;
  EXPECT_EQ(FTEnum(session(), "C:\\", 0, &l), FTERR_SEND);
  link().failSends = false;
}

}  // namespace
}  // namespace zel::ftengine::testing
