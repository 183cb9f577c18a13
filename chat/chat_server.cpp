// The exports of libchatter.so: the factory of the chat control and its
// registration step.
#include <string_view>

#include "chat/chat_control.h"
#include "chat/ichattr.h"
#include "platform/components/class_server.h"
#include "platform/components/server_exports.h"

namespace zel::chat {
namespace {

void* createChat(std::string_view interfaceId) {
  if (!components::sameClassId(interfaceId, Ichattr::kInterfaceId)) return nullptr;
  return static_cast<Ichattr*>(new ChatControl);
}

const components::ClassRegistration kRegistration = components::controlRegistration(
    kClassId, "chattr Class", kProgId, kVersionIndependentProgId,
    components::TypeLibraryRegistration{kTypeLibraryId, "1.0", "chatter 1.0 Type Library"});

const components::ServedClass kClasses[] = {{kRegistration, &createChat}};

}  // namespace
}  // namespace zel::chat

ZEL_SERVE_COMPONENT_CLASSES(zel::chat::kClasses)
