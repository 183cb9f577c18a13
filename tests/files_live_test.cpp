// The file-transfer browser library (libzelfiles.so) as the viewer and
// scripts use it: its exports against the reference agent's file-transfer
// server on channels 3 and 6 of its view link, through zellink and the
// zelrelay proxy, with real files on both sides.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ftbrowser/zelfiles.h"
#include "platform/modules/module_directory.h"
#include "platform/registry/registry.h"
#include "refagent/ft_agent_channel.h"
#include "tests/connect_test_support.h"
#include "tests/support/files_agent.h"
#include "tests/support/test_files.h"
#include "viewer/batch_list.h"
#include "viewer/file_transfer_library.h"

namespace zel::testing {
namespace {

namespace fs = std::filesystem;
using refagent::ft::FtFaults;

bool channelOpen(const std::string& formatted, int channel) {
  const int32_t count = EnumConnectedClients(nullptr, 0);
  if (count <= 0) return false;
  std::vector<ZelClientListRecord> sessions(static_cast<size_t>(count));
  if (EnumConnectedClients(sessions.data(), count) != 0) return false;
  for (const ZelClientListRecord& s : sessions) {
    if (formatted == s.address && (s.openChannels & (1u << channel)) != 0) return true;
  }
  return false;
}

bool logHas(const std::vector<LogLine>& lines, const std::string& part) {
  for (const LogLine& line : lines) {
    if (line.text.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(FilesConnections, SharedAcrossExportsUntilTheLastReferenceGoes) {
  FilesAgent agent;
  writeFile(agent.local() / "one.bin", patterned(70000, 1));
  int32_t error = 99;
  ZelFilesConnection* first = BatchConnect(agent.address().c_str(), &error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(channelOpen(agent.host().formatted(), ZEL_CHANNEL_FILE_TRANSFER));

  // A second connect to the same agent shares the open connection.
  ZelFilesConnection* second = BatchConnect(agent.address().c_str(), &error);
  EXPECT_EQ(second, first);
  EXPECT_EQ(BatchSendFile(first, (agent.local() / "one.bin").c_str(), "C:\\one.bin"), 0);
  BatchDisconnect(first);
  // Still held by the second reference: every export goes on working.
  EXPECT_EQ(BatchGetFile(second, (agent.local() / "back.bin").c_str(), "C:\\one.bin"), 0);
  EXPECT_EQ(readFile(agent.local() / "back.bin"), patterned(70000, 1));
  int32_t exitCode = -1;
  EXPECT_EQ(BatchExecute(second, "exit 5", 1, &exitCode), 0);
  EXPECT_EQ(exitCode, 5);

  // The last reference frees it: the channel closes and the handle is
  // refused from then on instead of being followed.
  BatchDisconnect(second);
  EXPECT_FALSE(channelOpen(agent.host().formatted(), ZEL_CHANNEL_FILE_TRANSFER));
  EXPECT_EQ(BatchSendFile(second, (agent.local() / "one.bin").c_str(), "C:\\two.bin"), -1);
  EXPECT_EQ(BatchExecute(second, "true", 0, nullptr), -1);
  BatchDisconnect(second);  // ignored, as is null
  BatchDisconnect(nullptr);
  EXPECT_FALSE(fs::exists(agent.remote() / "two.bin"));
}

TEST(FilesConnections, ArgumentsAndUnreachableAgents) {
  int32_t error = 0;
  EXPECT_EQ(BatchConnect(nullptr, &error), nullptr);
  EXPECT_EQ(error, -1);
  // Nobody listens there: null with the transport's code, no dialog.
  EXPECT_EQ(BatchConnect("127.77.77.0:1761", &error), nullptr);
  EXPECT_NE(error, 0);
  EXPECT_EQ(BatchExecute(nullptr, "true", 0, nullptr), -1);
  EXPECT_EQ(BatchSendFile(nullptr, "/a", "C:\\a"), -1);
  EXPECT_EQ(BatchGetFile(nullptr, "/a", "C:\\a"), -1);
  char buffer[16] = "keep";
  EXPECT_EQ(BrowseForExe(nullptr, nullptr, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "keep");
  FT_EXEC_STATUS status{};
  EXPECT_EQ(ExecuteApp(nullptr, "true", 0, &status), -1);
  EXPECT_EQ(GetAppStatus(nullptr, &status), -1);
  EXPECT_EQ(StopExecuteSession(nullptr), 0);
  EXPECT_EQ(Launch(), 0);
}

TEST(FilesConnections, LostLinkDropsTheConnectionAndTheNextConnectReconnects) {
  FilesAgent agent;
  writeFile(agent.remote() / "big.bin", patterned(2 * 1024 * 1024, 2));
  int32_t error = 0;
  ZelFilesConnection* lost = BatchConnect(agent.address().c_str(), &error);
  ASSERT_NE(lost, nullptr);

  // A download that the agent holds up after its first block; then the
  // link dies under it.
  FtFaults stall;
  stall.stallBeforeBlock = 3;
  stall.stall = std::chrono::seconds(100);
  agent.files().setFaults(stall);
  auto download = std::async(std::launch::async, [&] {
    return BatchGetFile(lost, (agent.local() / "big.bin").c_str(), "C:\\big.bin");
  });
  ASSERT_TRUE(agent.files().waitFor([](const auto& c) { return c.blocksSent >= 2; },
                                    std::chrono::seconds(60)));
  agent.host().agent().view().resetConnection();
  // The transport's notice ends the copy (cancelled by the dropped
  // connection), not the engine's reply time-out; nothing half-written stays.
  EXPECT_EQ(download.get(), FTERR_CANCELLED);
  EXPECT_FALSE(fs::exists(agent.local() / "big.bin"));
  EXPECT_NE(BatchGetFile(lost, (agent.local() / "big.bin").c_str(), "C:\\big.bin"), 0);

  agent.files().setFaults(FtFaults{});
  ZelFilesConnection* fresh = BatchConnect(agent.address().c_str(), &error);
  ASSERT_NE(fresh, nullptr) << error;
  EXPECT_NE(fresh, lost);
  EXPECT_EQ(BatchGetFile(fresh, (agent.local() / "big.bin").c_str(), "C:\\big.bin"), 0);
  EXPECT_EQ(readFile(agent.local() / "big.bin"), readFile(agent.remote() / "big.bin"));
  BatchDisconnect(lost);
  BatchDisconnect(fresh);
}

TEST(FilesBatch, ListsCopyAFolderBothWaysByteForByte) {
  FilesAgent agent;
  fs::create_directories(agent.local() / "out");
  fs::create_directories(agent.remote() / "in");
  const std::vector<std::pair<std::string, size_t>> files = {
      {"empty.txt", 0}, {"small.txt", 17}, {"block.bin", 32768}, {"large.bin", 1000003}};
  for (size_t i = 0; i < files.size(); ++i)
    writeFile(agent.local() / "out" / files[i].first, patterned(files[i].second, 10 + i));

  // The viewer's batch list: up, then back into another folder, then a
  // list file of its own, through the library loaded by name.
  fs::create_directories(agent.local() / "back");
  fs::create_directories(agent.local() / "again");
  std::string list = "File List:";
  std::ofstream listFile(agent.local() / "list.txt");
  for (const auto& [name, size] : files) {
    list += "1," + (agent.local() / "out" / name).string() + ",C:\\in\\" + name + ";";
    list += "0,C:\\in\\" + name + "," + (agent.local() / "back" / name).string() + "\n";
    listFile << "0,C:\\in\\" << name << "," << (agent.local() / "again" / name).string() << "\n";
  }
  listFile << "9,not,an,item\n";
  listFile.close();
  list += "bad item;3," + (agent.local() / "list.txt").string();
  const viewer::FileTransferLibrary library = viewer::FileTransferLibrary::load(
      modules::moduleDirectory(reinterpret_cast<const void*>(&BatchConnect)));
  ASSERT_TRUE(library.batch().complete());
  viewer::runBatchList(list, agent.address(), library.batch());
  for (const auto& [name, size] : files) {
    const std::string content = readFile(agent.local() / "out" / name);
    EXPECT_EQ(readFile(agent.remote() / "in" / name), content) << name;
    EXPECT_EQ(readFile(agent.local() / "back" / name), content) << name;
    EXPECT_EQ(readFile(agent.local() / "again" / name), content) << name;
  }

  // The copy list of records: a folder to the agent and back.
  std::vector<ZelCopyRecord> records(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::snprintf(records[i].sourceFolder, ZEL_COPY_PATH_FIELD, "%s",
                  (agent.local() / "out").c_str());
    std::snprintf(records[i].destinationFolder, ZEL_COPY_PATH_FIELD, "C:\\listed");
    std::snprintf(records[i].fileName, ZEL_COPY_PATH_FIELD, "%s", files[i].first.c_str());
    records[i].next = i + 1 < files.size() ? &records[i + 1] : nullptr;
  }
  EXPECT_EQ(CreateFolder(agent.address().c_str(), "C:\\listed"), 0);
  EXPECT_EQ(CopyFileList(agent.address().c_str(), records.data(), 1), 0);
  fs::create_directories(agent.local() / "listed");
  for (ZelCopyRecord& r : records) {
    std::snprintf(r.sourceFolder, ZEL_COPY_PATH_FIELD, "C:\\listed\\");
    std::snprintf(r.destinationFolder, ZEL_COPY_PATH_FIELD, "%s",
                  (agent.local() / "listed").c_str());
  }
  EXPECT_EQ(CopyFileList(agent.address().c_str(), records.data(), 0), 0);
  for (const auto& [name, size] : files) {
    const std::string content = readFile(agent.local() / "out" / name);
    EXPECT_EQ(readFile(agent.remote() / "listed" / name), content) << name;
    EXPECT_EQ(readFile(agent.local() / "listed" / name), content) << name;
  }

  // An entry whose name does not end within its field fails alone; the
  // rest of the list is copied.
  std::memset(records[0].fileName, 'x', ZEL_COPY_PATH_FIELD);
  fs::remove_all(agent.local() / "listed");
  fs::create_directories(agent.local() / "listed");
  EXPECT_EQ(CopyFileList(agent.address().c_str(), records.data(), 0), 206);
  EXPECT_EQ(readFile(agent.local() / "listed" / files[1].first),
            readFile(agent.local() / "out" / files[1].first));
  EXPECT_EQ(
      std::distance(fs::directory_iterator(agent.local() / "listed"), fs::directory_iterator()),
      static_cast<long>(files.size() - 1));
}

TEST(FilesExecute, ProgramsRunToTheirEndOrFailWithTheirText) {
  FilesAgent agent;
  ClientHandle messages = openChannel(agent.address(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_NE(messages, nullptr);
  ASSERT_EQ(ConnectToClient(messages, nullptr, 0), 0);
  drainLog(messages);

  // Waited for in one call, from a batch connection and by address.
  struct Waited {
    const char* commandLine;
    int32_t exitCode;
  };
  int32_t error = 0;
  ZelFilesConnection* batch = BatchConnect(agent.address().c_str(), &error);
  ASSERT_NE(batch, nullptr);
  for (const Waited& w :
       std::vector<Waited>{{"exit 0", 0}, {"exit 3", 3}, {"sh -c 'kill $$'", 143}}) {
    int32_t exitCode = -1;
    EXPECT_EQ(BatchExecute(batch, w.commandLine, 1, &exitCode), 0) << w.commandLine;
    EXPECT_EQ(exitCode, w.exitCode) << w.commandLine;
    exitCode = -1;
    EXPECT_EQ(RemoteExecForAddress(w.commandLine, agent.address().c_str(), 1, &exitCode), 0);
    EXPECT_EQ(exitCode, w.exitCode) << w.commandLine;
  }
  EXPECT_EQ(BatchExecute(batch, "touch started", 0, nullptr), 0);

  // The bar's way: a remote-execute session, the start, status polls until
  // the program ends (it waits for the test to open its gate).
  ASSERT_EQ(mkfifo((agent.remote() / "gate").c_str(), 0600), 0);
  ZelFilesConnection* session = StartExecuteSession(nullptr, agent.address().c_str(), &error);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(channelOpen(agent.host().formatted(), ZEL_CHANNEL_REMOTE_EXECUTE));
  FT_EXEC_STATUS status{};
  ASSERT_EQ(ExecuteApp(session, "read line < gate; exit 4", 0, &status), 0);
  EXPECT_NE(status.running, 0u);
  EXPECT_NE(status.runId, 0u);
  EXPECT_EQ(GetAppStatus(session, &status), 0);
  EXPECT_NE(status.running, 0u);
  {
    const int gate = open((agent.remote() / "gate").c_str(), O_WRONLY);
    ASSERT_GE(gate, 0);
    ASSERT_EQ(write(gate, "go\n", 3), 3);
    close(gate);
  }
  for (int polls = 0; polls < 1200 && status.running != 0; ++polls) {
    ASSERT_EQ(GetAppStatus(session, &status), 0);
    if (status.running != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status.running, 0u);
  EXPECT_EQ(status.exitCode, 4u);

  // Failures: the start refused, a status poll refused.
  struct Refused {
    uint8_t opcode;
    int32_t code;
    const char* text;
  };
  for (const Refused& r :
       std::vector<Refused>{{refagent::ft::kExec, 2, "The system cannot find the file specified."},
                            {refagent::ft::kExec, 193, "The file is not a valid executable."},
                            {refagent::ft::kExecStatus, 87, ""}}) {
    FtFaults faults;
    faults.errorFor[r.opcode] = r.code;
    agent.execute().setFaults(faults);
    agent.files().setFaults(faults);
    int32_t exitCode = -1;
    EXPECT_EQ(BatchExecute(batch, "sleep 1", 1, &exitCode), r.code);
    EXPECT_EQ(exitCode, -1);
    if (r.opcode == refagent::ft::kExec) {
      EXPECT_EQ(ExecuteApp(session, "missing-program", 0, &status), r.code);
      EXPECT_EQ(status.running, 0u);
    }
  }
  agent.execute().setFaults(FtFaults{});
  agent.files().setFaults(FtFaults{});

  const std::vector<LogLine> lines = drainLog(messages);
  EXPECT_TRUE(
      logHas(lines, "\"read line < gate; exit 4\" was executed successfully with process ID"));
  EXPECT_TRUE(logHas(lines, "terminated with exit code 4 on " + agent.host().formatted()));
  EXPECT_TRUE(logHas(lines, "\"missing-program\" failed to execute on " + agent.host().formatted() +
                                ": The system cannot find the file specified."));
  EXPECT_TRUE(logHas(lines, ": The file is not a valid executable."));

  StopExecuteSession(session);
  BatchDisconnect(batch);
  EXPECT_TRUE(fs::exists(agent.remote() / "started"));
  CloseClientHandle(messages);
}

TEST(FilesHostile, BadAgentRepliesCostTheOperationAndNothingElse) {
  FilesAgent agent;
  const std::string content = patterned(300000, 7);
  writeFile(agent.remote() / "data.bin", content);
  ClientHandle messages = openChannel(agent.address(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_NE(messages, nullptr);
  ASSERT_EQ(ConnectToClient(messages, nullptr, 0), 0);
  int32_t error = 0;
  ZelFilesConnection* connection = BatchConnect(agent.address().c_str(), &error);
  ASSERT_NE(connection, nullptr);

  struct Case {
    const char* name;
    FtFaults faults;
    int32_t status;  // 0: any failure
  };
  std::vector<Case> cases(5);
  cases[0] = {"wrong CRC", {}, 0};
  cases[0].faults.badCrcAtBlock = 2;
  cases[1] = {"skipped block", {}, 0};
  cases[1].faults.skipSequenceAtBlock = 2;
  cases[2] = {"announced too long", {}, FTERR_SIZE_MISMATCH};
  cases[2].faults.announcedSizeDelta = 1000;
  cases[3] = {"announced too short", {}, FTERR_SIZE_MISMATCH};
  cases[3].faults.announcedSizeDelta = -1000;
  cases[4] = {"refused", {}, 5};
  cases[4].faults.errorFor[refagent::ft::kGet] = 5;
  const fs::path destination = agent.local() / "data.bin";
  for (const Case& c : cases) {
    writeFile(destination, "old");
    agent.files().setFaults(c.faults);
    const int32_t status = BatchGetFile(connection, destination.c_str(), "C:\\data.bin");
    if (c.status != 0) {
      EXPECT_EQ(status, c.status) << c.name;
    } else {
      EXPECT_NE(status, 0) << c.name;
    }
    EXPECT_EQ(readFile(destination), "old") << c.name;
  }
  agent.files().setFaults(FtFaults{});

  // Bodies of the file-transfer channel with broken frames, an unknown
  // opcode and a reply for a tag nobody asked: discarded, logged, and the
  // connection goes on.
  const std::vector<std::vector<uint8_t>> hostile = {
      {0xBD, 0xFF, 0xFF, 3, 1, 2, 3},
      {0xBD, 0x00, 0x00, 3, 9, 9, 9},
      {0xBD, 20, 0, 3, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xBD, 20, 0, 3, 0x89, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& body : hostile)
    EXPECT_TRUE(agent.host().agent().view().send(body));
  EXPECT_EQ(BatchGetFile(connection, destination.c_str(), "C:\\data.bin"), 0);
  EXPECT_EQ(readFile(destination), content);
  EXPECT_TRUE(logHas(drainLog(messages), "A malformed file-transfer message from " +
                                             agent.host().formatted() + " was discarded"));
  BatchDisconnect(connection);

  // An agent without its file-transfer module: no connection, its code.
  FtFaults noModule;
  noModule.noAgentModule = true;
  agent.files().setFaults(noModule);
  EXPECT_EQ(BatchConnect(agent.address().c_str(), &error), nullptr);
  EXPECT_EQ(error, FTERR_NO_AGENT_MODULE);
  CloseClientHandle(messages);
}

}  // namespace
}  // namespace zel::testing
