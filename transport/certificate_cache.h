// The peer certificates this process holds for certificate security: four
// slots, each named by this side's 16-bit id, plus the console's own
// certificate under the id 0xFFFF. A slot is reserved (id given out, no
// certificate yet) or valid; when all four are in use, a new slot takes the
// place of the one least recently used, whose certificate and key are
// released.
//
// Not locked: its owner (the certificate security state) holds its lock
// around every use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace zel::transport {

struct CertificateHandles {
  void* certificate = nullptr;
  void* key = nullptr;
};

class CertificateCache {
 public:
  static constexpr size_t kPeerSlots = 4;
  static constexpr uint16_t kOwnId = 0xFFFF;

  enum class State : uint8_t { kFree, kReserved, kValid };

  struct Entry {
    State state = State::kFree;
    uint64_t lastUse = 0;
    CertificateHandles handles;
    uint16_t peerId = 0;  // the peer's id for this side's certificate
    uint16_t id = 0;      // this side's id
  };

  // `release` frees the handles of an entry that is dropped.
  explicit CertificateCache(std::function<void(const CertificateHandles&)> release);
  ~CertificateCache();
  CertificateCache(const CertificateCache&) = delete;
  CertificateCache& operator=(const CertificateCache&) = delete;

  // A new slot with a fresh id, reserved; the least recently used slot is
  // dropped when none is free.
  uint16_t reserve();
  // The entry with this side's id `id` (kOwnId: the console's own), counted
  // as a use; null when none has it.
  Entry* find(uint16_t id);
  // Stores a verified peer certificate in the reserved slot `id`, or, when
  // `id` names no reserved slot, in a new one. This side's id of the slot.
  uint16_t store(uint16_t id, const CertificateHandles& handles, uint16_t peerId);
  // The console's own certificate and private key (replacing and releasing
  // the ones held).
  void setOwn(const CertificateHandles& handles);
  const Entry& own() const { return own_; }
  // Releases every entry and the console's own.
  void clear();

  // For tests: the slots as they are.
  const std::array<Entry, kPeerSlots>& slots() const { return slots_; }

 private:
  Entry& freeOrOldest();
  void drop(Entry& entry);
  uint16_t nextId();

  std::function<void(const CertificateHandles&)> release_;
  std::array<Entry, kPeerSlots> slots_{};
  Entry own_;
  uint64_t uses_ = 0;
  uint16_t lastId_ = 0;
};

}  // namespace zel::transport
