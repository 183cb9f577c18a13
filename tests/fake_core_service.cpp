// A stand-in for the core service client library, for tests of zellink's
// core-service path: the management core server it talks to cannot run
// here. It answers from a script and writes down every call.
//
//   ZEL_FAKE_CORE_SCRIPT  answers of successive calls, separated by ";":
//                         a number, or "0:<secret>" (the last one repeats)
//   ZEL_FAKE_CORE_LOG     a file to which each call appends one line:
//                         server|target|user|password|domain
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/texts/wide_string.h"
#include "transport/core_service_api.h"

namespace {

std::mutex callLock;
size_t calls = 0;

std::vector<std::string> scriptEntries() {
  std::vector<std::string> entries;
  const char* script = std::getenv("ZEL_FAKE_CORE_SCRIPT");
  std::stringstream in(script != nullptr ? script : "-1");
  std::string entry;
  while (std::getline(in, entry, ';'))
    entries.push_back(entry);
  if (entries.empty()) entries.push_back("-1");
  return entries;
}

std::string text(const char* value) {
  return value != nullptr ? value : "(null)";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t StartRemoteControl(
    const char* coreServer, char16_t* target, char16_t** secret, const char* userName,
    const char* password, const char* domain) {
  std::lock_guard lock(callLock);
  const std::vector<std::string> entries = scriptEntries();
  const std::string entry = entries[std::min(calls, entries.size() - 1)];
  ++calls;
  if (const char* log = std::getenv("ZEL_FAKE_CORE_LOG")) {
    std::ofstream out(log, std::ios::app);
    out << text(coreServer) << '|'
        << zel::texts::utf16ToUtf8(std::u16string_view(target, zel::texts::sysStringLength(target)))
        << '|' << text(userName) << '|' << text(password) << '|' << text(domain) << '\n';
  }
  const int32_t result = std::atoi(entry.c_str());
  const size_t colon = entry.find(':');
  if (result == 0 && colon != std::string::npos && secret != nullptr) {
    *secret = zel::texts::sysAllocString(zel::texts::utf8ToUtf16(entry.substr(colon + 1)));
  }
  return result;
}
