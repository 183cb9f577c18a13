// A component library for the tests: serves one class with the interface
// ISampleAdder through the three exports every component library has.
#include "platform/components/tests/sample_component.h"

#include <atomic>

#include "platform/components/class_server.h"
#include "platform/components/server_exports.h"

namespace zel::components::testing {
namespace {

std::atomic<int32_t> liveObjects{0};

class Adder final : public ISampleAdder {
 public:
  Adder() { ++liveObjects; }
  ~Adder() override { --liveObjects; }
  int32_t Add(int32_t a, int32_t b) override { return a + b; }
  int32_t LiveObjects() override { return liveObjects.load(); }
};

void* createAdder(std::string_view interfaceId) {
  if (!sameClassId(interfaceId, ISampleAdder::kInterfaceId)) return nullptr;
  return static_cast<ISampleAdder*>(new Adder);
}

const ClassRegistration kAdderRegistration{
    .classId = kSampleClassId,
    .className = "Adder Class",
    .progId = kSampleProgId,
    .versionIndependentProgId = kSampleIndependentProgId,
    .control = true,
    .insertable = true,
    .programmable = true,
    .toolboxBitmap = 101,
    .miscStatus = 131473,
    .typeLibrary = TypeLibraryRegistration{"{6A1E0C2D-5D3F-4E8A-9B71-0C2D4E6F8A10}", "1.0",
                                           "zelsample 1.0 Type Library"},
};

const ServedClass kClasses[] = {{kAdderRegistration, &createAdder}};

}  // namespace
}  // namespace zel::components::testing

using zel::components::testing::kClasses;

ZEL_SERVE_COMPONENT_CLASSES(kClasses)
