/*
 * Maps the named section shared by the synchronisers and the host, and reads and writes its fields
 * at the fixed offsets of the layout. Callers first take lock(), whose Lock releases the mutex
 * when it is destroyed, and then use the accessors. Through those accessors, synchronisers
 * register their ids in the slot table, store the agent's announcement with its owner, and check
 * or claim the host fields. Storing an announcement, or clearing the owner's announcement on
 * unregister, sets the manual-reset state-changed event.
 */
#include "clipboard/sync/shared_area.h"

#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/section.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "shared/byte_order.h"

namespace zel::clipboard {
namespace {

// Byte offsets into the section, matching the header's layout; kEntrySize is one format entry, of
// which only the first two bytes are written.
constexpr size_t kHostProcess = 0;
constexpr size_t kHostThread = 4;
constexpr size_t kFormatCount = 8;
constexpr size_t kFormats = 12;
constexpr size_t kOwner = 54;
constexpr size_t kRegistered = 58;
constexpr size_t kSlots = 62;
constexpr size_t kEntrySize = 6;

}  // namespace

std::unique_ptr<SharedArea> SharedArea::open() {
  std::unique_ptr<SharedArea> area(new SharedArea);
  area->mutex_ = kernel::create_mutex(false, kAreaMutexName);
  area->stateChanged_ =
      kernel::create_event(kernel::EventReset::kManual, false, kStateChangedEventName);
  area->die_ = kernel::create_event(kernel::EventReset::kManual, false, kDieEventName);
  area->section_ = kernel::create_section(kAreaSize, kAreaName);
  // Any missing object, or a section smaller than kAreaSize, gives null; the destructor of the
  // discarded object closes the handles that were made.
  if (area->mutex_ == kernel::kNullHandle || area->stateChanged_ == kernel::kNullHandle ||
      area->die_ == kernel::kNullHandle || area->section_ == kernel::kNullHandle ||
      kernel::section_size(area->section_) < kAreaSize) {
    return nullptr;
  }
  area->bytes_ = static_cast<uint8_t*>(kernel::map_view(area->section_));
  if (area->bytes_ == nullptr) return nullptr;
  return area;
}

SharedArea::~SharedArea() {
  if (bytes_ != nullptr) kernel::unmap_view(bytes_);
  for (kernel::Handle h : {section_, die_, stateChanged_, mutex_}) {
    if (h != kernel::kNullHandle) kernel::close_handle(h);
  }
}

SharedArea::Lock::~Lock() {
  kernel::release_mutex(mutex_);
}

std::optional<SharedArea::Lock> SharedArea::lock(uint32_t timeoutMs) {
  const kernel::WaitResult r = kernel::wait_one(mutex_, timeoutMs);
  // Any other status, such as a time-out, gives nullopt and builds no Lock, so only an acquired
  // mutex is ever released.
  if (r.status != kernel::WaitStatus::kSignalled && r.status != kernel::WaitStatus::kAbandoned) {
    return std::nullopt;
  }
  return std::optional<Lock>(std::in_place, mutex_);
}

uint32_t SharedArea::word(size_t offset) const {
  return shared::loadU32(bytes_ + offset);
}

void SharedArea::setWord(size_t offset, uint32_t value) {
  shared::storeU32(bytes_ + offset, value);
}

bool SharedArea::registerSynchroniser(uint32_t id) {
  const auto count = int32_t(word(kRegistered));
  // The count is read signed and clamped at 0 when raised, so a negative stored count still lets
  // an id in, while a count of 32 refuses even when a slot is free.
  if (id == 0 || count >= int32_t(kAreaSlots)) return false;
  for (size_t i = 0; i < kAreaSlots; ++i) {
    if (word(kSlots + 4 * i) == 0) {
      setWord(kSlots + 4 * i, id);
      setWord(kRegistered, uint32_t(std::max(count, 0) + 1));
      return true;
    }
  }
  return false;
}

int32_t SharedArea::unregisterSynchroniser(uint32_t id) {
  // Afterwards announcement() yields no formats and owner 0, and waiters on the event are woken as
  // for a new announcement.
  if (word(kOwner) == id) {
    setWord(kOwner, 0);
    setWord(kFormatCount, 0);
    std::fill(bytes_ + kFormats, bytes_ + kFormats + kAreaFormats * kEntrySize, uint8_t(0));
    kernel::set_event(stateChanged_);
  }
  auto count = int32_t(word(kRegistered));
  for (size_t i = 0; i < kAreaSlots; ++i) {
    // Every slot holding `id` is freed, and each one lowers the count, never below 0.
    if (word(kSlots + 4 * i) == id) {
      setWord(kSlots + 4 * i, 0);
      count = std::max(count - 1, 0);
      setWord(kRegistered, uint32_t(count));
    }
  }
  return count;
}

std::vector<uint32_t> SharedArea::synchronisers() const {
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < kAreaSlots; ++i) {
    if (const uint32_t id = word(kSlots + 4 * i); id != 0) ids.push_back(id);
  }
  return ids;
}

int32_t SharedArea::registeredCount() const {
  return int32_t(word(kRegistered));
}

void SharedArea::storeAnnouncement(std::span<const uint16_t> formats, uint32_t owner) {
  const size_t n = std::min(formats.size(), kAreaFormats);
  // The whole table is zeroed first so that entries of an earlier, longer announcement do not
  // linger; for example, 9 formats store the first 7 and a count of 7.
  std::fill(bytes_ + kFormats, bytes_ + kFormats + kAreaFormats * kEntrySize, uint8_t(0));
  for (size_t i = 0; i < n; ++i) {
    shared::storeU16(bytes_ + kFormats + i * kEntrySize, formats[i]);
  }
  setWord(kFormatCount, uint32_t(n));
  setWord(kOwner, owner);
  kernel::set_event(stateChanged_);
}

Announcement SharedArea::announcement() const {
  Announcement a;
  // A stored count above kAreaFormats is capped, so the read never passes the table.
  const size_t n = std::min<size_t>(word(kFormatCount), kAreaFormats);
  for (size_t i = 0; i < n; ++i) {
    a.formats.push_back(shared::loadU16(bytes_ + kFormats + i * kEntrySize));
  }
  a.owner = word(kOwner);
  return a;
}

uint32_t SharedArea::hostProcess() const {
  return word(kHostProcess);
}

bool SharedArea::hostAlive() const {
  const uint32_t process = word(kHostProcess);
  // The handle is valid only in the host's process, so it is duplicated from that process before
  // the query, and the copy is closed afterwards.
  const kernel::Handle thread = word(kHostThread);
  if (process == 0 || thread == kernel::kNullHandle) return false;
  const kernel::Handle copy = kernel::duplicate_handle(process, thread);
  if (copy == kernel::kNullHandle) return false;
  const bool running = kernel::thread_running(copy);
  kernel::close_handle(copy);
  return running;
}

void SharedArea::becomeHost(kernel::Handle ownThread) {
  setWord(kHostProcess, kernel::current_process_id());
  setWord(kHostThread, ownThread);
}

void SharedArea::leaveHost() {
  // Only the recorded host process clears the fields, so a process that is no longer host leaves
  // its successor in place.
  if (word(kHostProcess) == kernel::current_process_id()) {
    setWord(kHostProcess, 0);
    setWord(kHostThread, 0);
  }
}

}  // namespace zel::clipboard
