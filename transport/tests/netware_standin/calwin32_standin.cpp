// A stand-in for the NetWare client's bindery and connection library
// ("CALWIN32.DLL"), serving the world of standin_data.h.
#include <cctype>
#include <cstring>

#include "transport/netware_api.h"
#include "transport/tests/netware_standin/standin_data.h"

// The exports are declared by the function types zellink looks them up as.
#pragma GCC diagnostic ignored "-Wmissing-declarations"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace zel::netware_standin;

constexpr int32_t kFailed = 0x89FF;

// Connection n (from 1) of the world's server list; attached ones are
// numbered above 1000.
const std::string* serverOf(const World& w, NWConnection connection) {
  const NWConnection index = connection > 1000 ? connection - 1000 : connection;
  if (index == 0 || index > w.servers.size()) return nullptr;
  return &w.servers[index - 1];
}

const World::Object* objectById(const World& w, uint32_t id) {
  for (const auto& object : w.objects) {
    if (object.id == id) return &object;
  }
  return nullptr;
}

NWConnection numberOf(const World& w, const std::string& server) {
  for (size_t i = 0; i < w.servers.size(); ++i) {
    if (sameName(w.servers[i], server)) return static_cast<NWConnection>(i + 1);
  }
  return 0;
}

}  // namespace

STANDIN_EXPORT int32_t NWCallsInit(void) {
  return 0;
}

STANDIN_EXPORT int32_t NWGetConnectionHandle(const char* server, NWConnection* connection) {
  const World w = world();
  const std::string name = upper(server != nullptr ? server : "");
  if (w.connected.count(name) == 0) return kFailed;
  *connection = numberOf(w, name);
  return 0;
}

STANDIN_EXPORT int32_t NWCheckConsolePrivileges(NWConnection connection) {
  const World w = world();
  const std::string* server = serverOf(w, connection);
  if (server == nullptr) return kFailed;
  return w.operators.count(*server) != 0 ? 0 : kFailed;
}

STANDIN_EXPORT int32_t NWAttachToFileServer(const char* server, NWConnection* connection) {
  const World w = world();
  const std::string name = upper(server != nullptr ? server : "");
  if (w.attachable.count(name) == 0) return kFailed;
  *connection = 1000 + numberOf(w, name);
  ++openAttachments();
  return 0;
}

STANDIN_EXPORT int32_t NWDetachFromFileServer(NWConnection connection) {
  if (connection <= 1000) return kFailed;
  --openAttachments();
  return 0;
}

STANDIN_EXPORT int32_t NWGetObjectName(NWConnection connection, uint32_t objectId, char* name,
                                       uint16_t* objectType) {
  const World w = world();
  const World::Object* object = serverOf(w, connection) ? objectById(w, objectId) : nullptr;
  if (object == nullptr) return kFailed;
  copyName(name, object->name);
  *objectType = object->type;
  return 0;
}

STANDIN_EXPORT int32_t NWGetConnectionNumber(NWConnection connection, uint16_t* number) {
  *number = static_cast<uint16_t>(connection);
  return 0;
}

STANDIN_EXPORT int32_t NWGetConnectionInformation(NWConnection connection, uint16_t, char* name,
                                                  uint16_t* objectType, uint32_t* objectId) {
  const World w = world();
  if (serverOf(w, connection) == nullptr || w.myName.empty()) return kFailed;
  copyName(name, w.myName);
  *objectType = w.myType;
  *objectId = w.myId;
  return 0;
}

STANDIN_EXPORT int32_t NWReadPropertyValue(NWConnection connection, const char* objectName,
                                           uint16_t, const char* property, uint8_t* value) {
  const World w = world();
  if (serverOf(w, connection) == nullptr) return kFailed;
  const std::string key = upper(std::string(objectName) + " " + property);
  const auto found = w.properties.find(key);
  if (found == w.properties.end()) return kFailed;
  std::memcpy(value, found->second.data(), NW_PROPERTY_SIZE);
  return 0;
}

STANDIN_EXPORT int32_t NWIsObjectInSet(NWConnection connection, const char* objectName, uint16_t,
                                       const char* property, const char* member, uint16_t) {
  const World w = world();
  if (serverOf(w, connection) == nullptr || std::string(property) != "GROUP_MEMBERS") {
    return kFailed;
  }
  const std::string key = upper(std::string(objectName) + " " + member);
  return w.members.count(key) != 0 ? 0 : kFailed;
}

STANDIN_EXPORT int32_t NWGetFileServerName(NWConnection connection, char* name) {
  const World w = world();
  const std::string* server = serverOf(w, connection);
  if (server == nullptr) return kFailed;
  copyName(name, *server);
  return 0;
}

STANDIN_EXPORT int32_t NWVerifyObjectPassword(NWConnection connection, const char* objectName,
                                              uint16_t, const char* password) {
  const World w = world();
  const std::string key = upper(objectName);
  const auto found = w.passwords.find(key);
  if (serverOf(w, connection) == nullptr || found == w.passwords.end()) return kFailed;
  return found->second == password ? 0 : kFailed;
}

// For tests: connections attached and not detached.
STANDIN_EXPORT int32_t StandInOpenAttachments(void) {
  return openAttachments();
}
