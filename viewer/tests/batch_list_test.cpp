#include "viewer/batch_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zel::viewer {
namespace {

TEST(BatchList, ItemsSplitAtNewLinesAndSemicolonsAfterTheHead) {
  EXPECT_EQ(splitBatchList("File List:0,a,b;;1,c,d\r\n\n2,e,1;"),
            (std::vector<std::string>{"0,a,b", "1,c,d", "2,e,1"}));
  EXPECT_TRUE(splitBatchList("File List:").empty());
  EXPECT_TRUE(splitBatchList("File").empty());
  EXPECT_EQ(splitBatchList("File List:" + std::string(1500, 'x')).front().size(), 1023u);
}

TEST(BatchList, AnItemRunsOnlyWithExactlyTheFieldsOfItsType) {
  struct Case {
    const char* text;
    int type;  // -1: not run
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"0,C:\\log.txt,%TEMP%\\log.txt", 0, {"C:\\log.txt", "%TEMP%\\log.txt"}},
      {"1,/tmp/a,,D:\\b", 1, {"/tmp/a", "D:\\b"}},
      {"2,notepad.exe,1", 2, {"notepad.exe", "1"}},
      {"3,/tmp/list.txt", 3, {"/tmp/list.txt"}},
      {" 1 ,a,b", 1, {"a", "b"}},
      {"0,a", -1, {}},
      {"0,a,b,c", -1, {}},
      {"4,a,b", -1, {}},
      {"x,a,b", -1, {}},
      {"1x,a,b", -1, {}},
      {"1", -1, {}},
      {"", -1, {}},
  };
  for (const Case& c : cases) {
    const auto item = parseBatchItem(c.text, true);
    EXPECT_EQ(item.has_value(), c.type >= 0) << c.text;
    if (item && c.type >= 0) {
      EXPECT_EQ(item->type, c.type) << c.text;
      EXPECT_EQ(item->fields, c.fields) << c.text;
    }
  }
  EXPECT_FALSE(parseBatchItem("3,/tmp/list.txt", false)) << "no list file inside a list file";
  EXPECT_FALSE(parseBatchItem("0," + std::string(261, 'p') + ",b", true)) << "a path too long";
  EXPECT_FALSE(parseBatchItem("2,cmd," + std::string(40, '1'), true));
}

TEST(BatchList, EnvironmentReferencesAreExpanded) {
  ::setenv("ZEL_BATCH_TEST", "/var/tmp", 1);
  EXPECT_EQ(expandEnvironment("%ZEL_BATCH_TEST%/x", 260), "/var/tmp/x");
  EXPECT_EQ(expandEnvironment("${ZEL_BATCH_TEST}/y", 260), "/var/tmp/y");
  EXPECT_EQ(expandEnvironment("%ZEL_NOT_SET_ANYWHERE%/z", 260), "%ZEL_NOT_SET_ANYWHERE%/z");
  EXPECT_EQ(expandEnvironment("100% sure", 260), "100% sure");
  EXPECT_FALSE(expandEnvironment("%ZEL_BATCH_TEST%", 5).has_value());
}

// A stand-in for the file-transfer browser's batch exports that records
// the calls.
struct Calls {
  static inline std::vector<std::string> log;
  static inline int connections = 0;
};

BatchFunctions recordingFunctions() {
  BatchFunctions f;
  f.connect = [](const char* address, int32_t* error) -> void* {
    *error = 0;
    Calls::log.push_back(std::string("connect ") + address);
    ++Calls::connections;
    return &Calls::connections;
  };
  f.disconnect = [](void*) { Calls::log.push_back("disconnect"); };
  f.execute = [](void*, const char* command, int32_t wait, int32_t*) {
    Calls::log.push_back(std::string("execute ") + command + " " + std::to_string(wait));
    return 0;
  };
  f.sendFile = [](void*, const char* local, const char* remote) {
    Calls::log.push_back(std::string("send ") + local + " " + remote);
    return -1;  // a failed item does not stop the list
  };
  f.getFile = [](void*, const char* local, const char* remote) {
    Calls::log.push_back(std::string("get ") + local + " " + remote);
    return 0;
  };
  return f;
}

TEST(BatchList, ARunConnectsRunsEachItemAndListFilesThenDisconnects) {
  const auto listFile =
      std::filesystem::temp_directory_path() / ("zel-batch-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(listFile) << "1,/local/one,remote1\n3,/nested/list\nbad line\n0,r2,/local/two\n";
  ::setenv("ZEL_BATCH_LIST", listFile.c_str(), 1);
  Calls::log.clear();
  runBatchList("File List:1,/a,B:\\a;2,prog.exe,1;3,%ZEL_BATCH_LIST%;0,R:\\c,/c;9,x", "10.1.2.3",
               recordingFunctions());
  EXPECT_EQ(Calls::log,
            (std::vector<std::string>{"connect 10.1.2.3", "send /a B:\\a", "execute prog.exe 1",
                                      "send /local/one remote1", "get /local/two r2",
                                      "get /c R:\\c", "disconnect"}));
  std::filesystem::remove(listFile);

  Calls::log.clear();
  BatchFunctions incomplete = recordingFunctions();
  incomplete.getFile = nullptr;
  runBatchList("File List:1,a,b", "10.1.2.3", incomplete);
  EXPECT_TRUE(Calls::log.empty()) << "a missing export skips the whole run";
}

}  // namespace
}  // namespace zel::viewer
