// The viewer's command line as a launcher or a web page may hand it: the
// bytes are tokenised and parsed, and what the parse keeps goes through the
// rules that use it (the session log's name, the batch list's items, the
// start time).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "viewer/batch_list.h"
#include "viewer/command_line.h"
#include "viewer/save_log_name.h"
#include "viewer/start_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> tokens = zel::viewer::tokenizeCommandLine(text);
  for (const std::string& token : tokens) {
    if (token.size() > zel::viewer::kTokenLimit) std::abort();
  }
  const zel::viewer::ParsedCommandLine parsed = zel::viewer::parseCommandLine(tokens);
  const zel::viewer::StartupOptions& options = parsed.options;
  for (const std::string& address : options.addresses) {
    if (address.size() > zel::viewer::kAddressLimit) std::abort();
  }
  if (options.saveLogPath.size() > zel::viewer::kSaveLogPathLimit) std::abort();
  (void)zel::viewer::sessionLogFileName(
      options.saveLogPath, options.addresses.empty() ? "" : options.addresses.front(),
      options.startTime ? options.startTime->textForm : "", "1_2P");
  if (options.startTime) {
    (void)zel::viewer::delayedStartWait(*options.startTime, std::chrono::system_clock::now());
  }
  if (options.batchFileList) {
    for (const std::string& item : zel::viewer::splitBatchList(*options.batchFileList)) {
      (void)zel::viewer::parseBatchItem(item, true);
    }
  }
  // The batch list's own grammar, on the raw bytes too.
  for (const std::string& item : zel::viewer::splitBatchList(text)) {
    (void)zel::viewer::parseBatchItem(item, true);
  }
  return 0;
}
