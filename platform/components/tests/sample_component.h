// The interface and identities of the sample component class that the tests
// register, create and destroy.
#pragma once

#include <cstdint>

#include "platform/components/component.h"

namespace zel::components::testing {

inline constexpr const char* kSampleClassId = "{6A1E0C2B-5D3F-4E8A-9B71-0C2D4E6F8A10}";
inline constexpr const char* kSampleProgId = "Zelsample.Adder.1";
inline constexpr const char* kSampleIndependentProgId = "Zelsample.Adder";

class ZEL_COMPONENT_INTERFACE ISampleAdder {
 public:
  static constexpr const char* kInterfaceId = "{6A1E0C2C-5D3F-4E8A-9B71-0C2D4E6F8A10}";
  virtual ~ISampleAdder() = default;
  virtual int32_t Add(int32_t a, int32_t b) = 0;
  // How many adders of the library are alive.
  virtual int32_t LiveObjects() = 0;
};

}  // namespace zel::components::testing
