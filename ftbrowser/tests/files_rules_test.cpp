// The library's rules that need no agent: the walk over received bodies,
// the paths of copy-list entries, the texts of failures and the settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ftbrowser/batch/copy_record.h"
#include "ftbrowser/connection/connection.h"
#include "ftbrowser/connection/receive_walk.h"
#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/texts/files_texts.h"
#include "platform/registry/registry.h"

namespace zel::ftbrowser {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes frame(const Bytes& message) {
  const size_t length = message.size() + 4;
  Bytes f{0xBD, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), 3};
  f.insert(f.end(), message.begin(), message.end());
  return f;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ReceiveWalk, HandsOnWholeFramesAndStopsAtTheFirstBadLength) {
  const Bytes a{1, 2, 3, 4, 5, 6, 7};
  const Bytes b(300, 0x42);
  struct Case {
    const char* name;
    Bytes body;
    std::vector<Bytes> messages;
    size_t discarded;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}, 0},
      {"one frame", frame(a), {a}, 0},
      {"two frames", join({frame(a), frame(b)}), {a, b}, 0},
      {"empty message", frame({}), {Bytes{}}, 0},
      {"zero length", Bytes{0xBD, 0, 0, 3, 9, 9}, {}, 6},
      {"length below the header", Bytes{0xBD, 3, 0, 3, 9}, {}, 5},
      {"length beyond the body", Bytes{0xBD, 0xFF, 0xFF, 3, 1, 2}, {}, 6},
      {"good then oversized", join({frame(a), Bytes{0xBD, 50, 0, 3, 1}}), {a}, 5},
      {"good then a short tail", join({frame(a), Bytes{0xBD, 4}}), {a}, 2},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> seen;
    const WalkResult result = walkReceived(
        c.body, [&](std::span<const uint8_t> m) { seen.emplace_back(m.begin(), m.end()); });
    EXPECT_EQ(seen, c.messages) << c.name;
    EXPECT_EQ(result.messages, c.messages.size()) << c.name;
    EXPECT_EQ(result.discardedBytes, c.discarded) << c.name;
  }
}

ZelCopyRecord record(const std::string& source, const std::string& destination,
                     const std::string& name) {
  ZelCopyRecord r{};
  std::snprintf(r.sourceFolder, sizeof r.sourceFolder, "%s", source.c_str());
  std::snprintf(r.destinationFolder, sizeof r.destinationFolder, "%s", destination.c_str());
  std::snprintf(r.fileName, sizeof r.fileName, "%s", name.c_str());
  return r;
}

TEST(CopyListPaths, FoldersGetTheirSidesSeparatorAndOverlongPathsAreRefused) {
  const std::string longFolder(250, 'd');
  struct Case {
    const char* name;
    ZelCopyRecord record;
    bool toRemote;
    char remoteSeparator;
    std::string source;  // empty: refused
    std::string destination;
  };
  const std::vector<Case> cases = {
      {"to a Linux agent", record("/home/op", "/srv/in", "a.txt"), true, '/', "/home/op/a.txt",
       "/srv/in/a.txt"},
      {"to a Windows agent", record("/home/op/", "C:\\in", "a.txt"), true, '\\', "/home/op/a.txt",
       "C:\\in\\a.txt"},
      {"from a Windows agent", record("C:\\out\\", "/tmp", "b"), false, '\\', "C:\\out\\b",
       "/tmp/b"},
      {"from a Mac", record("HD:Docs", "/tmp", "c"), false, ':', "HD:Docs:c", "/tmp/c"},
      {"empty folder", record("", "C:", "d"), true, '\\', "d", "C:\\d"},
      {"remote path over its limit", record("/l", longFolder, "0123456789"), true, '/', "", ""},
      {"local path within its limit", record(longFolder, "C:\\x", "n"), true, '\\',
       longFolder + "/n", "C:\\x\\n"},
  };
  for (const Case& c : cases) {
    const CopyPathsResult result = copyPaths(c.record, c.toRemote, c.remoteSeparator);
    if (c.source.empty()) {
      EXPECT_FALSE(result.paths.has_value()) << c.name;
      EXPECT_FALSE(result.refused.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(result.paths.has_value()) << c.name;
    EXPECT_EQ(result.paths->source, c.source) << c.name;
    EXPECT_EQ(result.paths->destination, c.destination) << c.name;
  }

  // A field that fills its 260 bytes has lost its end: refused, never cut
  // down to the name of another file.
  ZelCopyRecord unended = record("/l", "/r", "x");
  std::memset(unended.fileName, 'f', sizeof unended.fileName);
  const CopyPathsResult refused = copyPaths(unended, true, '/');
  EXPECT_FALSE(refused.paths.has_value());
  EXPECT_EQ(refused.refused, std::string(ZEL_COPY_PATH_FIELD, 'f'));
}

TEST(FailureTexts, EveryEngineCodeHasItsOwnMeaning) {
  struct Case {
    int32_t code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {FTERR_NOT_SUPPORTED, "The agent does not support this operation."},
      {FTERR_WRITE_TIMEOUT, "Unable to write the destination file."},
      {FTERR_SIZE_MISMATCH,
       "The file's size did not match the size the agent announced for it; the destination was "
       "left as it was."},
      {FTERR_TIMEOUT, "The client is not responding."},
      {FTERR_SEND,
       "The transport layer failed.  Network communication with this client will not be "
       "available."},
      {-13, "The task could not be completed because an error occurred. (-13)"},
      {FTERR_CRC, "The task could not be completed because an error occurred. (-27)"},
      {193, "The file is not a valid executable."},
      {5, "Access is denied."},
      {206, "The filename or extension is too long."},
      {9999, "System error 9999."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engineErrorText(c.code), c.text) << c.code;

  EXPECT_EQ(connectErrorText(ZEL_ERR_NO_AGENT),
            "Unable to find the client on the specified address.");
  EXPECT_EQ(connectErrorText(ZEL_ERR_PERMISSION_DENIED), "");
  EXPECT_EQ(connectErrorText(-99), "Unable to locate the agent.");
}

TEST(FilesSettings, DefaultsStoredValuesAndTransferFlags) {
  registry::deleteKey(registry::Hive::kLocalMachine, kFilesKey);
  FilesSettings defaults = loadFilesSettings();
  EXPECT_EQ(defaults.replyTimeoutMs(), 120000u);
  EXPECT_EQ(defaults.transferFlags(), 0);

  struct Case {
    uint32_t settings;
    int32_t flags;
  };
  for (const Case& c : std::vector<Case>{
           {0x04, FTF_COMPRESS}, {0x0C, FTF_COMPRESS | FTF_TEXT}, {0x08, 0}, {0x1F3, 0}}) {
    ASSERT_EQ(
        registry::writeNumber(registry::Hive::kLocalMachine, kFilesKey, "Settings", c.settings),
        registry::Status::kOk);
    EXPECT_EQ(loadFilesSettings().transferFlags(), c.flags) << c.settings;
  }
  for (const auto& [stored, seconds] :
       std::vector<std::pair<uint32_t, uint32_t>>{{30, 30}, {0, 120}, {0xFFFFFFFFu, 120}}) {
    registry::writeNumber(registry::Hive::kLocalMachine, kFilesKey, "FileTransferTimeout", stored);
    EXPECT_EQ(loadFilesSettings().replyTimeoutSeconds, seconds) << stored;
  }
  registry::writeMultiText(registry::Hive::kLocalMachine, kFilesKey, "Apps", {"ls", "make"});
  EXPECT_EQ(loadRememberedApps(), (std::vector<std::string>{"ls", "make"}));
  EXPECT_TRUE(loadRememberedAddresses().empty());
}

TEST(RemoteSystems, OstypeAndSeparatorFromTheCapabilities) {
  struct Case {
    uint32_t platform;
    uint8_t systemType;
    uint32_t ostype;
    char separator;
  };
  for (const Case& c : std::vector<Case>{{2, 0, ostype::kWindowsNt, '\\'},
                                         {1, 0, ostype::kWindows9x, '\\'},
                                         {0, 3, ostype::kMacOs, ':'},
                                         {0, 18, ostype::kMacOsX, ':'},
                                         {0, 2, ostype::kOther, '/'}}) {
    FT_CAPS caps{};
    caps.platform = c.platform;
    caps.systemType = c.systemType;
    EXPECT_EQ(ostypeOf(caps), c.ostype);
    EXPECT_EQ(separatorOf(ostypeOf(caps)), c.separator);
  }
}

}  // namespace
}  // namespace zel::ftbrowser
