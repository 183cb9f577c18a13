/*
 * Formats a diagnostic line, cut to 511 characters by the buffer, and prints it with its prefix.
 */
#include "clipboard/sync/clip_log.h"

#include <cstdarg>
#include <cstdio>

namespace zel::clipboard {

void clipLog(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "zelboard: %s\n", line);
}

}  // namespace zel::clipboard
