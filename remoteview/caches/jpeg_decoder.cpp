#include "remoteview/caches/jpeg_decoder.h"

#include <turbojpeg.h>

namespace zel::remoteview {
namespace {

// The start-of-scan markers of a picture. Coded data never holds the marker
// bytes (a 0xFF there is followed by 0), so each one starts a scan.
int scanCount(std::span<const uint8_t> data) {
  int scans = 0;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xDA) ++scans;
  }
  return scans;
}

}  // namespace

bool decodeJpeg(std::span<const uint8_t> data, uint64_t maxPixels, JpegPicture* out) {
  if (data.empty() || data.size() > UINT32_MAX) return false;
  if (scanCount(data) > kMaxJpegScans) return false;
  tjhandle handle = tjInitDecompress();
  if (!handle) return false;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  bool ok = tjDecompressHeader3(handle, data.data(), static_cast<unsigned long>(data.size()),
                                &width, &height, &subsampling, &colourspace) == 0 &&
            width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= maxPixels;
  if (ok) {
    out->width = width;
    out->height = height;
    out->bgr.assign(size_t(width) * size_t(height) * 3, 0);
    ok = tjDecompress2(handle, data.data(), static_cast<unsigned long>(data.size()),
                       out->bgr.data(), width, 0, height, TJPF_BGR, TJFLAG_NOREALLOC) == 0;
  }
  tjDestroy(handle);
  return ok;
}

}  // namespace zel::remoteview
