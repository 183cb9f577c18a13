// The area every synchroniser and the clipboard host share: the named
// section "RCCLIP_mmapfile" (190 bytes), guarded by the mutex
// "RCCB_MMFMutex", and the manual-reset events "RCCB_StateChangedEvent" (a
// new announcement of the agent is stored) and "RCCB_DieEvent" (the host is
// to end). The objects live in the user's own kernel-object namespace, whose
// files only that user can open.
//
// Layout: u32 host process id at 0 (0: none); u32 host thread handle at 4,
// valid in the host's process; u32 number of announced formats at 8; 7
// entries of 6 bytes (u16 format, u32 0) at 12; u32 owner (the id of the
// synchroniser whose session announced them) at 54; i32 number of registered
// synchronisers at 58; 32 u32 synchroniser ids at 62, 0 marking a free slot.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/kernel/handle.h"

namespace zel::clipboard {

inline constexpr const char* kAreaName = "RCCLIP_mmapfile";
inline constexpr const char* kAreaMutexName = "RCCB_MMFMutex";
inline constexpr const char* kStateChangedEventName = "RCCB_StateChangedEvent";
inline constexpr const char* kDieEventName = "RCCB_DieEvent";
inline constexpr size_t kAreaSize = 190;
inline constexpr size_t kAreaFormats = 7;
inline constexpr size_t kAreaSlots = 32;
inline constexpr uint32_t kAreaWaitMs = 20000;
inline constexpr uint32_t kAreaShortWaitMs = 5000;

struct Announcement {
  std::vector<uint16_t> formats;  // at most kAreaFormats
  uint32_t owner = 0;
};

class SharedArea {
 public:
  // Creates or opens the section, the mutex and both events; null when any
  // of them cannot be had.
  static std::unique_ptr<SharedArea> open();
  ~SharedArea();
  SharedArea(const SharedArea&) = delete;
  SharedArea& operator=(const SharedArea&) = delete;

  // Holds the mutex while it lives (an abandoned mutex counts as acquired).
  class Lock {
   public:
    explicit Lock(kernel::Handle mutex) : mutex_(mutex) {}
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    kernel::Handle mutex_;
  };
  // Nullopt when the mutex is not acquired within `timeoutMs`.
  std::optional<Lock> lock(uint32_t timeoutMs = kAreaWaitMs);

  // The accessors below expect the lock to be held.

  // Puts `id` into the first free slot; false when none is free or the
  // count says the table is full.
  bool registerSynchroniser(uint32_t id);
  // Frees the slot of `id` and clears the announcement it owns; returns the
  // number of synchronisers left registered.
  int32_t unregisterSynchroniser(uint32_t id);
  std::vector<uint32_t> synchronisers() const;
  int32_t registeredCount() const;

  // Stores at most kAreaFormats entries of `formats` with their owner.
  void storeAnnouncement(std::span<const uint16_t> formats, uint32_t owner);
  Announcement announcement() const;

  uint32_t hostProcess() const;
  // Whether the host named at offsets 0 and 4 still runs.
  bool hostAlive() const;
  // Makes the calling thread's process the host (offsets 0 and 4).
  void becomeHost(kernel::Handle ownThread);
  // Clears offsets 0 and 4 when they name this process.
  void leaveHost();

  kernel::Handle stateChangedEvent() const { return stateChanged_; }
  kernel::Handle dieEvent() const { return die_; }

 private:
  SharedArea() = default;
  uint32_t word(size_t offset) const;
  void setWord(size_t offset, uint32_t value);

  kernel::Handle section_ = kernel::kNullHandle;
  kernel::Handle mutex_ = kernel::kNullHandle;
  kernel::Handle stateChanged_ = kernel::kNullHandle;
  kernel::Handle die_ = kernel::kNullHandle;
  uint8_t* bytes_ = nullptr;
};

}  // namespace zel::clipboard
