#include "remoteview/stream/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace zel::remoteview {
namespace {

// One debug log per process; sessions on several threads write whole lines.
class DebugLog {
 public:
  explicit DebugLog(const std::string& target) {
    if (target == "stderr") {
      file_ = stderr;
    } else {
      file_ = std::fopen(target.c_str(), "a");
      owned_ = file_ != nullptr;
    }
  }
  ~DebugLog() {
    if (owned_) std::fclose(file_);
  }
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  void write(int level, std::string_view text) {
    if (!file_) return;
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "zelscreen[%d] %.*s\n", level, int(text.size()), text.data());
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

}  // namespace

Trace::Trace() : sink_(debugLogSink()) {}

void Trace::operator()(int level, const char* format, ...) const {
  if (!sink_) return;
  char text[kTextLimit];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink_(level, text);
}

Trace::Sink debugLogSink() {
  const char* target = std::getenv("ZEL_VIEW_TRACE");
  if (!target || !*target) return {};
  auto log = std::make_shared<DebugLog>(target);
  return [log](int level, std::string_view text) { log->write(level, text); };
}

}  // namespace zel::remoteview
