// NetWare directory security against stand-ins for the NetWare client
// libraries that serve a small bindery and directory from a data file:
// every result of the bindery and the directory evaluation, and the
// libraries missing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "transport/netware_security.h"

namespace zel::transport {
namespace {

namespace fs = std::filesystem;
namespace result = netware_result;

// An access rights list as hex: entries, flags, the password account, the ids.
std::string rightsList(std::vector<uint32_t> ids, uint8_t flags, uint32_t account = 0,
                       int entries = -1) {
  std::vector<uint8_t> bytes(8, 0);
  bytes[0] = static_cast<uint8_t>(entries >= 0 ? entries : static_cast<int>(ids.size()));
  bytes[1] = flags;
  for (int i = 0; i < 4; ++i)
    bytes[4 + i] = static_cast<uint8_t>(account >> (8 * i));
  for (uint32_t id : ids) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(id >> (8 * i)));
  }
  std::string hex;
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

std::vector<uint8_t> identity(uint32_t objectId, const std::string& server) {
  std::vector<uint8_t> block(100, 0);
  for (int i = 0; i < 4; ++i)
    block[2 + i] = static_cast<uint8_t>(objectId >> (8 * i));
  std::copy(server.begin(), server.end(), block.begin() + 6);
  return block;
}

const std::string kBindery =
    "connected FS1\n"
    "attachable FS2\n"
    "operator FS1\n"
    "me 100 256 ALICE\n"
    "object 100 256 ALICE\n"
    "object 200 256 BOB\n"
    "object 300 512 OPERATORS\n"
    "object 400 256 GUARD\n"
    "object 77 1 PC7\n"
    "member OPERATORS ALICE\n"
    "password GUARD SECRET\n";

const std::string kDirectory =
    "dsme CN=Alice.O=Acme\n"
    "dsauthenticated ACME_TREE\n"
    "dsobject 77 Computer CN=PC7.OU=Lab.O=Acme\n"
    "dsobject 78 Computer CN=PC8.OU=Lab.O=Acme\n"
    "dsobject 79 Computer CN=PC9.O=Other\n"
    "dsobject 1 Organizational_Unit OU=Lab.O=Acme\n"
    "dsobject 2 Organization O=Acme\n"
    "dsobject 10 Group CN=Staff.O=Acme\n"
    "dsobject 11 Group CN=Inner.O=Acme\n"
    "dsattr OU=Lab.O=Acme DTA_SECURITY_STRUCT hex:03\n"
    "dsattr CN=Staff.O=Acme Member CN=Inner.O=Acme\n"
    "dsattr CN=Inner.O=Acme Member CN=Staff.O=Acme\n"
    "dsattr CN=Inner.O=Acme Member CN=Alice.O=Acme\n"
    "dspassword CN=Alice.O=Acme Open-Sesame\n";

class NetWareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::path(::testing::TempDir()) / ("zel-netware-" + std::to_string(getpid()));
    setenv("ZEL_NETWARE_STANDIN", data_.c_str(), 1);
    client_ = NetWareClient::load(NETWARE_STANDIN_DIRECTORY);
    ASSERT_TRUE(client_);
    void* calls = dlopen(NETWARE_STANDIN_DIRECTORY "/libcalwin32.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(calls, nullptr);
    openAttachments_ = reinterpret_cast<int32_t (*)()>(dlsym(calls, "StandInOpenAttachments"));
    dlclose(calls);
    ASSERT_NE(openAttachments_, nullptr);
  }
  void TearDown() override {
    fs::remove(data_);
    unsetenv("ZEL_NETWARE_STANDIN");
  }

  void world(const std::string& text) { std::ofstream(data_) << text; }

  NetWareOutcome evaluate(uint32_t objectId, const std::string& server, bool directory,
                          std::optional<std::string> password = std::nullopt) {
    prompted_.clear();
    return evaluateNetWare(client_.get(), identity(objectId, server), directory,
                           [&](std::string_view user, std::string_view where) {
                             prompted_ = std::string(user) + "@" + std::string(where);
                             return password;
                           });
  }

  fs::path data_;
  std::unique_ptr<NetWareClient> client_;
  int32_t (*openAttachments_)() = nullptr;
  std::string prompted_;
};

struct Expected {
  int32_t result;
  std::optional<uint32_t> rights;
  std::optional<uint8_t> flags;
};

void check(const NetWareOutcome& outcome, const Expected& expected, const char* name) {
  EXPECT_EQ(outcome.result, expected.result) << name;
  EXPECT_EQ(outcome.rights, expected.rights) << name;
  EXPECT_EQ(outcome.userSecurity, expected.flags) << name;
}

TEST_F(NetWareTest, BinderyResults) {
  struct Case {
    const char* name;
    std::string list;  // the world's extra lines
    uint32_t objectId;
    std::string server;
    std::optional<std::string> password;
    Expected expected;
  };
  const uint32_t all = kNetWareAllRights;
  const std::vector<Case> cases{
      {"user listed",
       "property PC7 BRONTEL_ARL " + rightsList({200, 100}, 0x03) + "\n",
       77,
       "FS1",
       {},
       {0, all, 0x03}},
      {"group listed",
       "property PC7 BRONTEL_ARL " + rightsList({300}, 0x01) + "\n",
       77,
       "FS1",
       {},
       {0, all, 0x01}},
      {"second list",
       "property PC7 BRONTEL_ARL2 " + rightsList({100}, 0) + "\n",
       77,
       "FS1",
       {},
       {0, all, 0}},
      {"template",
       "property PC7 BRONTEL_SECURITY_TEMPLATE " + rightsList({100}, 0) + "\n",
       77,
       "FS1",
       {},
       {0, all, 0}},
      {"no entries",
       "property PC7 BRONTEL_ARL " + rightsList({}, 0x01) + "\n",
       77,
       "FS1",
       {},
       {result::kInsufficientRights, 0, 7}},
      {"not listed",
       "property PC7 BRONTEL_ARL " + rightsList({200}, 0) + "\n",
       77,
       "FS1",
       {},
       {result::kInsufficientRights, 0, 7}},
      {"no list", "", 77, "FS1", {}, {result::kTemplateMissing, {}, {}}},
      {"more entries than fit",
       "property PC7 BRONTEL_ARL " + rightsList({100}, 0, 0, 31) + "\n",
       77,
       "FS1",
       {},
       {result::kListCorrupt, {}, {}}},
      {"password account unknown",
       "property PC7 BRONTEL_ARL " + rightsList({100}, 0x08, 999) + "\n",
       77,
       "FS1",
       "secret",
       {result::kListCorrupt, {}, {}}},
      {"password right (upper-cased)",
       "property PC7 BRONTEL_ARL " + rightsList({100}, 0x08, 400) + "\n",
       77,
       "FS1",
       "secret",
       {0, all, 0x08}},
      {"password wrong",
       "property PC7 BRONTEL_ARL " + rightsList({100}, 0x08, 400) + "\n",
       77,
       "FS1",
       "guess",
       {result::kBadPassword, {}, {}}},
      {"password cancelled",
       "property PC7 BRONTEL_ARL " + rightsList({100}, 0x08, 400) + "\n",
       77,
       "FS1",
       std::nullopt,
       {result::kBadPassword, {}, {}}},
      {"server unreachable", "", 77, "FS9", {}, {result::kServerUnreachable, 0, 7}},
      {"agent object unknown", "", 999, "FS1", {}, {result::kNotConfigured, {}, {}}},
      {"no user at the agent", "", 0, "FS1", {}, {result::kNoUser, all, 6}},
      {"console operator", "", kConsoleOperatorObject, "FS1", {}, {0, 0x01, 0}},
      {"not a console operator", "", kConsoleOperatorObject, "FS2", {}, {result::kNoUser, all, 6}},
      {"attached for the check",
       "property PC7 BRONTEL_ARL " + rightsList({100}, 0) + "\n",
       77,
       "FS2",
       {},
       {0, all, 0}},
  };
  for (const Case& c : cases) {
    world(kBindery + c.list);
    const NetWareOutcome outcome = evaluate(c.objectId, c.server, false, c.password);
    check(outcome, c.expected, c.name);
    EXPECT_EQ(openAttachments_(), 0) << c.name << ": connections attached for the check stay";
  }
  world(kBindery);
  const NetWareOutcome missing = evaluate(77, "FS1", false);
  EXPECT_EQ(missing.objectName, "PC7");
  EXPECT_EQ(missing.serverName, "FS1");
  world(kBindery + "property PC7 BRONTEL_ARL " + rightsList({100}, 0x08, 400) + "\n");
  evaluate(77, "FS1", false, "secret");
  EXPECT_EQ(prompted_, "GUARD@FS1");
}

TEST_F(NetWareTest, DirectoryResults) {
  struct Case {
    const char* name;
    std::string extra;
    uint32_t objectId;
    std::optional<std::string> password;
    Expected expected;
  };
  const uint32_t all = kNetWareAllRights;
  const std::string member = "dsattr CN=PC7.OU=Lab.O=Acme Member CN=Staff.O=Acme\n";
  const std::vector<Case> cases{
      {"member through nested groups, structure on the container", member, 77, {}, {0, all, 0x03}},
      {"structure on the object itself",
       member + "dsattr CN=PC7.OU=Lab.O=Acme DTA_SECURITY_STRUCT hex:01\n",
       77,
       {},
       {0, all, 0x01}},
      {"directly named",
       "dsattr CN=PC7.OU=Lab.O=Acme Member CN=Alice.O=Acme\n",
       77,
       {},
       {0, all, 0x03}},
      {"not a member",
       "dsattr CN=PC7.OU=Lab.O=Acme Member CN=Bob.O=Acme\n",
       77,
       {},
       {result::kInsufficientRights, 0, 7}},
      {"no structure anywhere", "", 79, {}, {result::kTemplateMissing, {}, {}}},
      {"group unreadable",
       member + "dsfail CN=Staff.O=Acme\n",
       77,
       {},
       {result::kDirectoryUnreadable, {}, {}}},
      {"object unknown", "", 555, {}, {result::kDirectoryUnreadable, {}, {}}},
      {"password right",
       member + "dsattr CN=PC7.OU=Lab.O=Acme DTA_SECURITY_STRUCT hex:08\n",
       77,
       "Open-Sesame",
       {0, all, 0x08}},
      {"password wrong",
       member + "dsattr CN=PC7.OU=Lab.O=Acme DTA_SECURITY_STRUCT hex:08\n",
       77,
       "open-sesame",
       {result::kBadPassword, {}, {}}},
      {"password cancelled",
       member + "dsattr CN=PC7.OU=Lab.O=Acme DTA_SECURITY_STRUCT hex:08\n",
       77,
       std::nullopt,
       {result::kBadPassword, {}, {}}},
      {"no user at the agent", "", 0, {}, {result::kNoUser, all, 6}},
  };
  for (const Case& c : cases) {
    world(kDirectory + c.extra);
    check(evaluate(c.objectId, "ACME_TREE", true, c.password), c.expected, c.name);
  }
  world(kDirectory + member);
  const NetWareOutcome granted = evaluate(77, "ACME_TREE", true);
  EXPECT_EQ(granted.objectName, "CN=PC7.OU=Lab.O=Acme");
  EXPECT_EQ(granted.serverName, "ACME_TREE");
  const NetWareOutcome missing = evaluate(79, "ACME_TREE", true);
  EXPECT_EQ(missing.objectName, "CN=PC9.O=Other");
}

TEST(NetWareLibraries, MissingLibrariesMakeNetWareSecurityUnavailable) {
  const fs::path empty =
      fs::path(::testing::TempDir()) / ("zel-no-netware-" + std::to_string(getpid()));
  fs::create_directories(empty);
  EXPECT_FALSE(NetWareClient::load(empty));
  // One library without the other is as good as none.
  fs::copy_file(fs::path(NETWARE_STANDIN_DIRECTORY) / "libcalwin32.so", empty / "libcalwin32.so");
  EXPECT_FALSE(NetWareClient::load(empty));
  fs::remove_all(empty);

  const std::vector<uint8_t> block = identity(77, "FS1");
  check(evaluateNetWare(nullptr, block, false, {}), {result::kLibrariesMissing, 0, 7}, "bindery");
  check(evaluateNetWare(nullptr, block, true, {}), {result::kLibrariesMissing, {}, {}},
        "directory");
}

}  // namespace
}  // namespace zel::transport
