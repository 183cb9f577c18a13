#include "shared/permission_requests.h"

#include <algorithm>

#include "shared/byte_order.h"

namespace zel::shared {

namespace {

constexpr uint8_t kGroup = 0x06;
constexpr uint16_t kStart = 0xCBB6;
constexpr uint16_t kStatus = 0xCBB7;
constexpr uint16_t kCancel = 0xCBB9;
constexpr uint16_t kStartTrailer = 0x0500;
constexpr uint8_t kStartMark = 0x31;

std::vector<uint8_t> head(uint16_t function) {
  std::vector<uint8_t> request(4, 0);
  request[0] = kGroup;
  request[1] = 0x00;
  storeU16(&request[2], function);
  return request;
}

void appendText(std::vector<uint8_t>& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
}

void appendU16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::string permissionArguments(std::string_view userName, std::string_view action,
                                int32_t timeoutSeconds) {
  userName = userName.substr(0, std::min(userName.size(), kPermissionUserNameLimit));
  std::string text = "\"";
  text.append(userName).append("\" \"").append(action).append("\" ");
  text += std::to_string(timeoutSeconds);
  return text;
}

std::vector<uint8_t> encodePermissionStart(std::string_view arguments, uint32_t tick) {
  std::vector<uint8_t> request = head(kStart);
  appendText(request, kPermissionProgram);
  appendText(request, arguments);
  appendU16(request, kStartTrailer);
  request.push_back(kStartMark);
  request.push_back(0);
  appendU16(request, static_cast<uint16_t>(tick));
  return request;
}

std::vector<uint8_t> encodePermissionStatus() {
  return head(kStatus);
}

std::vector<uint8_t> encodePermissionCancel() {
  return head(kCancel);
}

std::optional<int32_t> decodePermissionStatus(std::span<const uint8_t> reply) {
  if (reply.size() < 4) return std::nullopt;
  return loadU16(reply.data() + 2);
}

}  // namespace zel::shared
