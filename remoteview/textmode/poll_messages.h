// The messages of the exchange with a text-mode agent: the 58-byte poll
// request with the operator's keys and mouse events, the initial request of
// a re-initialisation, and the fields of a poll reply.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zel::remoteview::textmode {

inline constexpr size_t kPollRequestBytes = 58;
inline constexpr size_t kLongRequestBytes = 512;
inline constexpr int32_t kReplyLimit = 512;
inline constexpr int32_t kRequestTimeoutMs = 10000;
inline constexpr size_t kMaxKeys = 10;
// A request holds 58 bytes: three whole mouse events (a fourth would be
// cut after its first four bytes).
inline constexpr size_t kMaxMouseEvents = 3;

inline constexpr uint8_t kKindPoll = 0;
inline constexpr uint8_t kKindLong = 1;
inline constexpr uint8_t kKindPalette = 2;
// A palette request: the code type and the kind.
inline constexpr size_t kPaletteRequestBytes = 2;

inline constexpr uint8_t kStatusData = 0;
inline constexpr uint8_t kStatusBusy = 18;

struct MouseEvent {
  uint8_t event = 0;
  int16_t x = 0;
  int16_t y = 0;
};

struct PollRequest {
  uint8_t codeType = 0;
  uint8_t kind = kKindPoll;
  uint16_t offset = 0;
  uint16_t segment = 0;
  uint16_t cellBytes = 0;
  bool graphics = false;
  uint8_t shiftState = 0;
  uint8_t keyboardStatus = 0;
  bool biosStuffing = false;
  std::vector<uint16_t> keys;  // at most kMaxKeys are written
  uint8_t planeIndex = 0;
  std::vector<MouseEvent> mouse;  // at most kMaxMouseEvents are written
};

// The request's bytes (kPollRequestBytes).
std::array<uint8_t, kPollRequestBytes> buildPollRequest(const PollRequest& request);

// The button byte of a mouse event: 1 left down, 2 right down, else 0.
uint8_t mouseButton(uint8_t event);

struct PollReply {
  uint8_t status = 0;
  uint8_t rowsLessOne = 0;
  uint8_t videoMode = 0;
  uint16_t position = 0;
  uint16_t nextOffset = 0;
  uint16_t cursor = 0;
  uint8_t keepMask = 0;
  uint8_t keyboardStatus = 0;
  uint8_t flags = 0;
  std::span<const uint8_t> cells;  // within the reply
};

inline constexpr size_t kReplyHeaderBytes = 22;
inline constexpr uint8_t kFlagDisplayOrders = 0x01;
inline constexpr uint8_t kFlagCodePage932 = 0x02;

// The reply's fields; none for a reply shorter than the fields its status
// needs (2 bytes for a status other than 0, 22 with screen data).
std::optional<PollReply> parsePollReply(std::span<const uint8_t> reply);

}  // namespace zel::remoteview::textmode
