// Parses a signed block from the agent. What parses is written out again
// (with a stand-in signer) and must parse to the same elements, and no
// element may claim more bytes than the input held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "transport/signed_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using zel::transport::block::Element;

bool same(const Element& a, const Element& b) {
  if (a.type != b.type || a.slot != b.slot || a.value != b.value || a.bytes != b.bytes ||
      a.children.size() != b.children.size()) {
    return false;
  }
  for (size_t i = 0; i < a.children.size(); ++i) {
    if (!same(a.children[i], b.children[i])) return false;
  }
  return true;
}

size_t total(const Element& element) {
  size_t bytes = element.bytes.size() + element.signature.size();
  for (const Element& child : element.children)
    bytes += total(child);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace block = zel::transport::block;
  const auto parsed = block::parse(std::span<const uint8_t>(data, size));
  if (!parsed) return 0;
  size_t content = 0;
  for (const Element& element : *parsed)
    content += total(element);
  if (content > size) std::abort();
  const block::Signer sign = [](std::span<const uint8_t>) {
    return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(block::kMinSignatureLength, 1));
  };
  for (const Element& element : *parsed) {
    std::vector<uint8_t> out;
    if (!block::serialize(element, out, sign)) continue;
    const auto again = block::parse(out);
    if (!again || again->size() != 1 || !same(again->front(), element)) std::abort();
  }
  return 0;
}
