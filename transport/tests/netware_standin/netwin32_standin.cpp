// A stand-in for the NetWare client's directory library ("NETWIN32.DLL"),
// serving the world of standin_data.h.
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "transport/netware_api.h"
#include "transport/tests/netware_standin/standin_data.h"

// The exports are declared by the function types zellink looks them up as.
#pragma GCC diagnostic ignored "-Wmissing-declarations"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

struct NWBuffer {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::vector<std::vector<uint8_t>>>> attributes;
  size_t attribute = 0;  // the next attribute GetAttrName gives
  size_t value = 0;      // the next value of the current attribute
};

namespace {

using namespace zel::netware_standin;

constexpr int32_t kFailed = -601;
constexpr NWContext kContext = 7;

const World::Object* directoryObject(const World& w, const std::string& name) {
  for (const auto& object : w.directoryObjects) {
    if (sameName(object.name, name)) return &object;
  }
  return nullptr;
}

// The current attribute's values, or null when GetAttrName has not been called.
std::vector<std::vector<uint8_t>>* current(NWBuffer* buffer) {
  if (buffer == nullptr || buffer->attribute == 0 ||
      buffer->attribute > buffer->attributes.size()) {
    return nullptr;
  }
  return &buffer->attributes[buffer->attribute - 1].second;
}

}  // namespace

STANDIN_EXPORT NWContext NWDSCreateContext(void) {
  return kContext;
}

STANDIN_EXPORT int32_t NWDSFreeContext(NWContext context) {
  return context == kContext ? 0 : kFailed;
}

STANDIN_EXPORT int32_t NWDSSetContext(NWContext context, int32_t key, const void* value) {
  if (context != kContext || key != NW_CONTEXT_NAME) return kFailed;
  return std::strcmp(static_cast<const char*>(value), "[Root]") == 0 ? 0 : kFailed;
}

STANDIN_EXPORT int32_t NWIsDSServer(NWConnection, char* tree) {
  tree[0] = '\0';
  return 1;
}

STANDIN_EXPORT int32_t NWDSWhoAmI(NWContext, char* name) {
  const World w = world();
  if (w.directoryMe.empty()) return kFailed;
  copyName(name, w.directoryMe);
  return 0;
}

STANDIN_EXPORT int32_t NWIsDSAuthenticated(const char* tree) {
  return world().authenticatedTrees.count(upper(tree)) != 0 ? 1 : 0;
}

STANDIN_EXPORT int32_t NWGetNearestDirectoryService(const char*, NWConnection* connection) {
  *connection = 1;
  return 0;
}

STANDIN_EXPORT int32_t NWGetPreferredConnName(char* name) {
  name[0] = '\0';
  return 0;
}

STANDIN_EXPORT int32_t NWDSAuthenticate(NWConnection) {
  return 0;
}

STANDIN_EXPORT int32_t NWFreeConnectionSlot(NWConnection) {
  return 0;
}

STANDIN_EXPORT int32_t NWDSMapIDToName(NWContext, NWConnection, uint32_t objectId, char* name) {
  for (const auto& object : world().directoryObjects) {
    if (object.id == objectId) {
      copyName(name, object.name);
      return 0;
    }
  }
  return kFailed;
}

STANDIN_EXPORT int32_t NWDSAllocBuf(uint32_t, NWBuffer** buffer) {
  *buffer = new NWBuffer();
  return 0;
}

STANDIN_EXPORT int32_t NWDSFreeBuf(NWBuffer* buffer) {
  delete buffer;
  return 0;
}

STANDIN_EXPORT int32_t NWDSInitBuf(NWContext, uint32_t, NWBuffer* buffer) {
  *buffer = NWBuffer();
  return 0;
}

STANDIN_EXPORT int32_t NWDSPutAttrName(NWContext, NWBuffer* buffer, const char* name) {
  buffer->names.emplace_back(name);
  return 0;
}

STANDIN_EXPORT int32_t NWDSRead(NWContext, const char* object, uint32_t, const NWBuffer* names,
                                NWBuffer* reply) {
  const World w = world();
  if (w.failing.count(upper(object)) != 0 || directoryObject(w, object) == nullptr) {
    return kFailed;
  }
  *reply = NWBuffer();
  for (const std::string& name : names->names) {
    const auto found = w.attributes.find(upper(object) + " " + upper(name));
    if (found != w.attributes.end()) reply->attributes.emplace_back(name, found->second);
  }
  return 0;
}

STANDIN_EXPORT int32_t NWDSGetAttrCount(NWContext, NWBuffer* reply, uint32_t* count) {
  *count = static_cast<uint32_t>(reply->attributes.size());
  return 0;
}

STANDIN_EXPORT int32_t NWDSGetAttrName(NWContext, NWBuffer* reply, char* name,
                                       uint32_t* valueCount) {
  if (reply->attribute >= reply->attributes.size()) return kFailed;
  const auto& attribute = reply->attributes[reply->attribute++];
  reply->value = 0;
  copyName(name, attribute.first);
  *valueCount = static_cast<uint32_t>(attribute.second.size());
  return 0;
}

STANDIN_EXPORT int32_t NWDSComputeAttrValSize(NWContext, NWBuffer* reply, uint32_t* size) {
  const auto* values = current(reply);
  if (values == nullptr || reply->value >= values->size()) return kFailed;
  *size = static_cast<uint32_t>((*values)[reply->value].size());
  return 0;
}

STANDIN_EXPORT int32_t NWDSGetAttrVal(NWContext, NWBuffer* reply, void* value) {
  const auto* values = current(reply);
  if (values == nullptr || reply->value >= values->size()) return kFailed;
  const auto& bytes = (*values)[reply->value++];
  if (!bytes.empty()) std::memcpy(value, bytes.data(), bytes.size());
  return 0;
}

STANDIN_EXPORT int32_t NWDSReadObjectInfo(NWContext, const char* object, char* className) {
  const World w = world();
  const World::Object* found = directoryObject(w, object);
  if (found == nullptr) return kFailed;
  copyName(className, found->className);
  return 0;
}

STANDIN_EXPORT int32_t NWDSVerifyObjectPassword(NWContext, const char* object,
                                                const char* password) {
  const World w = world();
  const auto found = w.directoryPasswords.find(upper(object));
  return found != w.directoryPasswords.end() && found->second == password ? 0 : kFailed;
}
