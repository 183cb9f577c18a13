#include "transport/tests/netware_standin/standin_data.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zel::netware_standin {

namespace {

std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

}  // namespace

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool sameName(const std::string& a, const std::string& b) {
  return upper(a) == upper(b);
}

void copyName(char* out, const std::string& name) {
  const size_t length = std::min<size_t>(name.size(), 259);
  std::memcpy(out, name.data(), length);
  out[length] = '\0';
}

int& openAttachments() {
  static int count = 0;
  return count;
}

World world() {
  World w;
  const char* file = std::getenv("ZEL_NETWARE_STANDIN");
  if (file == nullptr) return w;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, a, b, c;
    fields >> kind;
    if (kind == "connected" && fields >> a) {
      w.connected.insert(upper(a));
    } else if (kind == "attachable" && fields >> a) {
      w.attachable.insert(upper(a));
    } else if (kind == "operator" && fields >> a) {
      w.operators.insert(upper(a));
    } else if (kind == "me" && fields >> a >> b >> c) {
      w.myId = static_cast<uint32_t>(std::stoul(a, nullptr, 0));
      w.myType = static_cast<uint16_t>(std::stoul(b, nullptr, 0));
      w.myName = c;
    } else if (kind == "object" && fields >> a >> b >> c) {
      w.objects.push_back({static_cast<uint32_t>(std::stoul(a, nullptr, 0)),
                           static_cast<uint16_t>(std::stoul(b, nullptr, 0)),
                           c,
                           {}});
    } else if (kind == "property" && fields >> a >> b >> c) {
      std::vector<uint8_t> value = hexBytes(c);
      value.resize(128, 0);
      w.properties[upper(a) + " " + upper(b)] = value;
    } else if (kind == "member" && fields >> a >> b) {
      w.members.insert(upper(a) + " " + upper(b));
    } else if (kind == "password" && fields >> a >> b) {
      w.passwords[upper(a)] = b;
    } else if (kind == "dsme" && fields >> a) {
      w.directoryMe = a;
    } else if (kind == "dsauthenticated" && fields >> a) {
      w.authenticatedTrees.insert(upper(a));
    } else if (kind == "dsobject" && fields >> a >> b >> c) {
      w.directoryObjects.push_back({static_cast<uint32_t>(std::stoul(a, nullptr, 0)), 0, c, b});
    } else if (kind == "dsattr" && fields >> a >> b >> c) {
      std::vector<uint8_t> value;
      if (c.rfind("hex:", 0) == 0) {
        value = hexBytes(c.substr(4));
      } else {
        value.assign(c.begin(), c.end());
        value.push_back(0);
      }
      w.attributes[upper(a) + " " + upper(b)].push_back(value);
    } else if (kind == "dspassword" && fields >> a >> b) {
      w.directoryPasswords[upper(a)] = b;
    } else if (kind == "dsfail" && fields >> a) {
      w.failing.insert(upper(a));
    }
  }
  w.servers.assign(w.connected.begin(), w.connected.end());
  w.servers.insert(w.servers.end(), w.attachable.begin(), w.attachable.end());
  return w;
}

}  // namespace zel::netware_standin
