// Reads arbitrary bytes as a session recording: the reader's records must
// lie within the file and come in time order, and playing them (keyframes,
// session messages, display orders) and seeking back and forth must end
// without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "remoteview/recording/playback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace rec = zel::remoteview::recording;
  const std::span<const uint8_t> file(data, size);
  rec::Playback playback(file);
  const rec::RecordingIndex& index = playback.index();
  if (index.goodBytes > size) std::abort();
  uint32_t last = 0;
  for (const rec::RecordEntry& r : index.records) {
    if (r.offset + r.size > index.goodBytes || r.atMs < last) std::abort();
    last = r.atMs;
  }
  if (!playback.valid()) return 0;
  playback.seek(index.durationMs / 2);
  playback.advanceTo(index.durationMs);
  playback.seek(index.durationMs / 3);
  playback.seek(0);
  return 0;
}
