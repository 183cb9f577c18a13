// What every component interface shares: the attribute that keeps an
// interface's type identity the same in the host and in the library that
// serves it, the result codes of interface methods, and the base of the
// interfaces of controls (objects that bring a widget).
//
// An interface is an abstract class with plain parameters (integers, texts as
// const char*, caller buffers as pointer and size); no exception leaves a
// method. The host deletes an object through its interface, which destroys
// the object's widget with it.
#pragma once

#include <cstdint>

#define ZEL_COMPONENT_INTERFACE __attribute__((visibility("default")))

class QWidget;

namespace zel::components {

// Results of interface methods, with the values the component world gives
// them, so that a result may be passed on unchanged.
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kFalse = 1;
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);

class ZEL_COMPONENT_INTERFACE IControl {
 public:
  virtual ~IControl() = default;
  // The control's widget, owned by the object. The host may give it a parent
  // and lay it out; it must delete the object before that parent goes.
  virtual QWidget* widget() = 0;
};

}  // namespace zel::components
