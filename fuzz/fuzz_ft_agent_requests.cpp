// Runs the reference agent's readers of the console's file-transfer
// messages over arbitrary bytes: the input is cut into messages by their
// length fields; each goes through the header, path and file-description
// readers, the translation of its paths below the served root for every
// machine the agent answers as, and the agent's unpacker as a block of a
// packed upload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "refagent/ft_agent_packer.h"
#include "refagent/ft_agent_tree.h"
#include "refagent/ft_agent_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace zel::refagent::ft;

void locateEverywhere(const std::string& path) {
  static const AgentTree trees[] = {{"/nonexistent-root", Personality::Windows},
                                    {"/nonexistent-root", Personality::UnixTime}};
  for (const AgentTree& tree : trees) {
    const AgentTree::Place p = tree.locate(path);
    // Nothing below the root may name a parent.
    if (p.error == 0 &&
        (p.relative == ".." || p.relative.starts_with("../") ||
         p.relative.find("/../") != std::string::npos || p.relative.ends_with("/.."))) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> rest(data, size);
  AgentUnpacker unpacker(size % 2 == 0, [](std::span<const uint8_t>) { return true; });
  while (rest.size() >= 3) {
    const std::size_t length = load16(rest, 1);
    if (length < 3 || length > rest.size()) break;
    const View m = rest.first(length);
    rest = rest.subspan(length);
    if (!readHeader(m)) continue;
    if (auto p = pathAt17(m)) locateEverywhere(*p);
    if (auto p = twoPaths(m)) {
      locateEverywhere(p->first);
      locateEverywhere(p->second);
    }
    uint32_t second = 0;
    if (auto p = pathAt21(m, second)) locateEverywhere(*p);
    if (auto d = readFileDescription(m)) locateEverywhere(d->path);
    if (m.size() >= 24) unpacker.write(m.subspan(23, m.size() - 24));
  }
  unpacker.finish();
  return 0;
}
