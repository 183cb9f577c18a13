// The remote view's diagnostic trace: short texts with a level (1 or 2) that
// say what went wrong with an order. They are formatted into 300 bytes and
// handed to a sink; without a sink nothing is formatted. The default sink is
// the debug log named by ZEL_VIEW_TRACE ("stderr" or a file path), or none.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace zel::remoteview {

class Trace {
 public:
  using Sink = std::function<void(int level, std::string_view text)>;
  static constexpr size_t kTextLimit = 300;

  Trace();
  explicit Trace(Sink sink) : sink_(std::move(sink)) {}

  void setSink(Sink sink) { sink_ = std::move(sink); }
  bool enabled() const { return static_cast<bool>(sink_); }

  void operator()(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

 private:
  Sink sink_;
};

// The sink that ZEL_VIEW_TRACE asks for, or an empty one.
Trace::Sink debugLogSink();

}  // namespace zel::remoteview
