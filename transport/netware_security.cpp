#include "transport/netware_security.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "shared/byte_order.h"

namespace zel::transport {

namespace {

namespace result = netware_result;

constexpr size_t kListEntriesAt = 8;
constexpr size_t kListPasswordAccountAt = 4;
constexpr uint8_t kListMostEntries = 30;
constexpr uint8_t kDeniedFlags = 7;
constexpr uint8_t kNoUserFlags = 6;
constexpr uint8_t kOperatorFlags = 0;
constexpr uint32_t kOperatorRights = 0x01;  // remote control only
constexpr size_t kPasswordLimit = 78;
constexpr int kGroupDepthLimit = 8;
constexpr uint32_t kNamesBufferSize = 4096;
constexpr uint32_t kReplyBufferSize = 65536;
constexpr const char* kRoot = "[Root]";
constexpr const char* kUnknownUser = "Unknown User";

std::string nameText(const char* field, size_t size) {
  return std::string(field, ::strnlen(field, size));
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

NetWareOutcome ended(int32_t code) {
  NetWareOutcome outcome;
  outcome.result = code;
  return outcome;
}

NetWareOutcome denied(int32_t code) {
  NetWareOutcome outcome = ended(code);
  outcome.rights = 0;
  outcome.userSecurity = kDeniedFlags;
  return outcome;
}

NetWareOutcome noUser() {
  NetWareOutcome outcome = ended(result::kNoUser);
  outcome.rights = kNetWareAllRights;
  outcome.userSecurity = kNoUserFlags;
  return outcome;
}

// A connection to a bindery server, detached again when it was attached for the check.
class ServerConnection {
 public:
  ServerConnection(const NetWareCalls& calls, const std::string& server) : calls_(calls) {
    if (calls_.getConnectionHandle(server.c_str(), &connection_) == 0) {
      open_ = true;
    } else if (calls_.attachToFileServer(server.c_str(), &connection_) == 0) {
      open_ = attached_ = true;
    }
  }
  ~ServerConnection() {
    if (attached_) calls_.detachFromFileServer(connection_);
  }
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  bool open() const { return open_; }
  NWConnection id() const { return connection_; }

 private:
  const NetWareCalls& calls_;
  NWConnection connection_ = 0;
  bool open_ = false;
  bool attached_ = false;
};

NetWareOutcome evaluateBindery(const NetWareCalls& calls, uint32_t objectId,
                               const std::string& server, const NetWarePasswordPrompt& prompt) {
  if (objectId == kConsoleOperatorObject) {
    ServerConnection connection(calls, server);
    if (!connection.open() || calls.checkConsolePrivileges(connection.id()) != 0) return noUser();
    NetWareOutcome outcome = ended(0);
    outcome.rights = kOperatorRights;
    outcome.userSecurity = kOperatorFlags;
    outcome.securityString = server;
    return outcome;
  }
  ServerConnection connection(calls, server);
  if (!connection.open()) {
    NetWareOutcome outcome = denied(result::kServerUnreachable);
    outcome.serverName = server;
    return outcome;
  }
  char objectName[NW_NAME_SIZE] = {};
  uint16_t objectType = 0;
  uint16_t number = 0;
  char myName[NW_NAME_SIZE] = {};
  uint16_t myType = 0;
  uint32_t myId = 0;
  if (calls.getObjectName(connection.id(), objectId, objectName, &objectType) != 0 ||
      calls.getConnectionNumber(connection.id(), &number) != 0 ||
      calls.getConnectionInformation(connection.id(), number, myName, &myType, &myId) != 0) {
    return ended(result::kNotConfigured);
  }
  const std::string object = nameText(objectName, sizeof objectName);
  const std::string me = nameText(myName, sizeof myName);

  uint8_t list[NW_PROPERTY_SIZE] = {};
  if (calls.readPropertyValue(connection.id(), object.c_str(), objectType, "BRONTEL_ARL", list) !=
          0 &&
      calls.readPropertyValue(connection.id(), object.c_str(), objectType, "BRONTEL_ARL2", list) !=
          0 &&
      calls.readPropertyValue(connection.id(), object.c_str(), objectType,
                              "BRONTEL_SECURITY_TEMPLATE", list) != 0) {
    NetWareOutcome outcome = ended(result::kTemplateMissing);
    outcome.objectName = object;
    outcome.serverName = server;
    return outcome;
  }
  // More entries than the 128 bytes hold: the list is corrupt.
  const uint8_t entries = list[0];
  if (entries > kListMostEntries) return ended(result::kListCorrupt);
  const uint8_t flags = list[1];

  bool allowed = false;
  for (uint8_t i = 0; i < entries && !allowed; ++i) {
    const uint32_t id = shared::loadU32(list + kListEntriesAt + 4u * i);
    char entryName[NW_NAME_SIZE] = {};
    uint16_t entryType = 0;
    if (calls.getObjectName(connection.id(), id, entryName, &entryType) != 0) continue;
    if (entryType == NW_OBJECT_USER) {
      allowed = id == myId;
    } else if (entryType == NW_OBJECT_GROUP) {
      allowed = calls.isObjectInSet(connection.id(), entryName, NW_OBJECT_GROUP, "GROUP_MEMBERS",
                                    me.c_str(), myType) == 0;
    }
  }
  if (!allowed) return denied(result::kInsufficientRights);

  if ((flags & kNetWarePasswordRequired) != 0) {
    char accountName[NW_NAME_SIZE] = {};
    uint16_t accountType = 0;
    if (calls.getObjectName(connection.id(), shared::loadU32(list + kListPasswordAccountAt),
                            accountName, &accountType) != 0) {
      return ended(result::kListCorrupt);
    }
    const std::string account = nameText(accountName, sizeof accountName);
    std::optional<std::string> password = prompt ? prompt(account, server) : std::nullopt;
    if (!password) return ended(result::kBadPassword);
    const std::string given = upper(password->substr(0, kPasswordLimit));
    if (calls.verifyObjectPassword(connection.id(), account.c_str(), accountType, given.c_str()) !=
        0) {
      return ended(result::kBadPassword);
    }
  }
  NetWareOutcome outcome = ended(0);
  outcome.rights = kNetWareAllRights;
  outcome.userSecurity = flags;
  outcome.securityString = object;
  return outcome;
}

// A directory context set to "[Root]", freed at the end.
class DirectoryContext {
 public:
  explicit DirectoryContext(const NetWareCalls& calls) : calls_(calls) {
    context_ = calls_.createContext();
    if (context_ != NW_INVALID_CONTEXT &&
        calls_.setContext(context_, NW_CONTEXT_NAME, kRoot) != 0) {
      calls_.freeContext(context_);
      context_ = NW_INVALID_CONTEXT;
    }
  }
  ~DirectoryContext() {
    if (context_ != NW_INVALID_CONTEXT) calls_.freeContext(context_);
  }
  DirectoryContext(const DirectoryContext&) = delete;
  DirectoryContext& operator=(const DirectoryContext&) = delete;

  bool valid() const { return context_ != NW_INVALID_CONTEXT; }
  NWContext id() const { return context_; }

 private:
  const NetWareCalls& calls_;
  NWContext context_ = NW_INVALID_CONTEXT;
};

enum class Read { kValues, kAbsent, kFailed };

// The values of `attribute` of `object`.
Read readValues(const NetWareCalls& calls, NWContext context, const std::string& object,
                const char* attribute, std::vector<std::vector<uint8_t>>& values) {
  values.clear();
  NWBuffer* names = nullptr;
  NWBuffer* reply = nullptr;
  Read outcome = Read::kFailed;
  if (calls.allocBuf(kNamesBufferSize, &names) == 0 &&
      calls.allocBuf(kReplyBufferSize, &reply) == 0 &&
      calls.initBuf(context, NW_READ_VALUES, names) == 0 &&
      calls.putAttrName(context, names, attribute) == 0) {
    if (calls.read(context, object.c_str(), NW_READ_VALUES, names, reply) == 0) {
      uint32_t count = 0;
      outcome = calls.getAttrCount(context, reply, &count) == 0 ? Read::kAbsent : Read::kFailed;
      for (uint32_t a = 0; a < count && outcome != Read::kFailed; ++a) {
        char name[NW_NAME_SIZE] = {};
        uint32_t valueCount = 0;
        if (calls.getAttrName(context, reply, name, &valueCount) != 0) {
          outcome = Read::kFailed;
          break;
        }
        const bool wanted = sameName(nameText(name, sizeof name), attribute);
        for (uint32_t v = 0; v < valueCount; ++v) {
          uint32_t size = 0;
          if (calls.computeAttrValSize(context, reply, &size) != 0 || size > kReplyBufferSize) {
            outcome = Read::kFailed;
            break;
          }
          std::vector<uint8_t> value(size);
          if (calls.getAttrVal(context, reply, value.data()) != 0) {
            outcome = Read::kFailed;
            break;
          }
          if (wanted) {
            values.push_back(std::move(value));
            outcome = Read::kValues;
          }
        }
      }
    }
  }
  if (reply != nullptr) calls.freeBuf(reply);
  if (names != nullptr) calls.freeBuf(names);
  return outcome;
}

std::string valueText(const std::vector<uint8_t>& value) {
  return nameText(reinterpret_cast<const char*>(value.data()), value.size());
}

// Whether `me` is among `members`, directly or through groups (each group
// looked into once, however the groups nest).
Read memberOf(const NetWareCalls& calls, NWContext context,
              const std::vector<std::vector<uint8_t>>& members, const std::string& me,
              std::set<std::string>& visited, int depth) {
  bool failed = false;
  for (const auto& member : members) {
    const std::string name = valueText(member);
    if (sameName(name, me)) return Read::kValues;
  }
  if (depth >= kGroupDepthLimit) return Read::kAbsent;
  for (const auto& member : members) {
    const std::string name = valueText(member);
    if (!visited.insert(upper(name)).second) continue;
    char className[NW_NAME_SIZE] = {};
    if (calls.readObjectInfo(context, name.c_str(), className) != 0) continue;
    if (nameText(className, sizeof className) != "Group") continue;
    std::vector<std::vector<uint8_t>> inner;
    const Read read = readValues(calls, context, name, "Member", inner);
    if (read == Read::kFailed) {
      failed = true;
      continue;
    }
    const Read found = memberOf(calls, context, inner, me, visited, depth + 1);
    if (found == Read::kValues) return found;
    failed = failed || found == Read::kFailed;
  }
  return failed ? Read::kFailed : Read::kAbsent;
}

// The name without its leading component ("CN=PC7.OU=Lab.O=Acme" ->
// "OU=Lab.O=Acme"); empty at the top.
std::string container(const std::string& name) {
  const size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

NetWareOutcome evaluateDirectory(const NetWareCalls& calls, uint32_t objectId,
                                 const std::string& tree, const NetWarePasswordPrompt& prompt) {
  DirectoryContext context(calls);
  if (!context.valid()) return ended(result::kDirectoryUnreadable);
  char whoAmI[NW_NAME_SIZE] = {};
  std::string me = kUnknownUser;
  if (calls.whoAmI(context.id(), whoAmI) == 0 && whoAmI[0] != '\0') {
    me = nameText(whoAmI, sizeof whoAmI);
  }
  NWConnection connection = 0;
  const bool nearest = calls.getNearestDirectoryService(tree.c_str(), &connection) == 0;
  if (calls.isDSAuthenticated(tree.c_str()) != 1 && nearest) calls.authenticate(connection);
  char objectName[NW_NAME_SIZE] = {};
  const bool mapped = calls.mapIdToName(context.id(), connection, objectId, objectName) == 0;
  if (nearest) calls.freeConnectionSlot(connection);
  if (!mapped) return ended(result::kDirectoryUnreadable);
  const std::string object = nameText(objectName, sizeof objectName);

  std::vector<std::vector<uint8_t>> structure;
  for (std::string holder = object; !holder.empty(); holder = container(holder)) {
    // A container that cannot be read holds no structure: the walk goes on up.
    const Read read = readValues(calls, context.id(), holder, "DTA_SECURITY_STRUCT", structure);
    if (read == Read::kValues && !structure.front().empty()) break;
    structure.clear();
  }
  if (structure.empty()) {
    NetWareOutcome outcome = ended(result::kTemplateMissing);
    outcome.objectName = object;
    outcome.serverName = tree;
    return outcome;
  }
  const uint8_t flags = structure.front()[0];

  std::vector<std::vector<uint8_t>> members;
  if (readValues(calls, context.id(), object, "Member", members) == Read::kFailed) {
    return ended(result::kDirectoryUnreadable);
  }
  std::set<std::string> visited;
  const Read member = memberOf(calls, context.id(), members, me, visited, 0);
  if (member == Read::kFailed) return ended(result::kDirectoryUnreadable);
  if (member != Read::kValues) return denied(result::kInsufficientRights);

  if ((flags & kNetWarePasswordRequired) != 0) {
    std::optional<std::string> password = prompt ? prompt(me, tree) : std::nullopt;
    if (!password) return ended(result::kBadPassword);
    const std::string given = password->substr(0, kPasswordLimit);
    if (calls.verifyDSObjectPassword(context.id(), me.c_str(), given.c_str()) != 0) {
      return ended(result::kBadPassword);
    }
  }
  NetWareOutcome outcome = ended(0);
  outcome.rights = kNetWareAllRights;
  outcome.userSecurity = flags;
  outcome.objectName = object;
  outcome.serverName = tree;
  return outcome;
}

}  // namespace

NetWareOutcome evaluateNetWare(const NetWareClient* client, std::span<const uint8_t> identity,
                               bool directory, const NetWarePasswordPrompt& prompt) {
  if (client == nullptr) {
    return directory ? ended(result::kLibrariesMissing) : denied(result::kLibrariesMissing);
  }
  if (identity.size() < kNetWareNameAt) return ended(result::kNotConfigured);
  const uint32_t objectId = shared::loadU32(identity.data() + kNetWareObjectIdAt);
  const std::string server =
      nameText(reinterpret_cast<const char*>(identity.data() + kNetWareNameAt),
               identity.size() - kNetWareNameAt);
  if (objectId == kNoUserObject) return noUser();
  return directory ? evaluateDirectory(client->calls(), objectId, server, prompt)
                   : evaluateBindery(client->calls(), objectId, server, prompt);
}

}  // namespace zel::transport
