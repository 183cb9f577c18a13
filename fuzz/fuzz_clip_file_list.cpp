// Decodes arbitrary bytes as a file list from the agent: every record's
// name lies inside its path, names that are called safe have no part that
// leads out of a folder, and a decoded list encodes and decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "clipboard/wire/file_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zel::clipboard;
  const auto records = decodeFileList(std::span(data, size), 4096);
  if (!records) return 0;
  for (const FileRecord& r : *records) {
    if (r.nameOffset >= r.path.size()) std::abort();
    if (const auto parts = safeNameParts(r.name())) {
      for (const std::string& part : *parts) {
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of("/\\:") != std::string::npos) {
          std::abort();
        }
      }
    }
  }
  const auto again = decodeFileList(encodeFileList(*records), 4096);
  if (!again || again->size() != records->size()) std::abort();
  for (std::size_t i = 0; i < records->size(); ++i) {
    const FileRecord& a = (*records)[i];
    const FileRecord& b = (*again)[i];
    if (a.path != b.path || a.nameOffset != b.nameOffset || a.size != b.size ||
        a.attributes != b.attributes || a.classId != b.classId || a.written != b.written) {
      std::abort();
    }
  }
  return 0;
}
