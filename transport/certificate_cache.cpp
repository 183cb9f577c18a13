#include "transport/certificate_cache.h"

#include <utility>

namespace zel::transport {

CertificateCache::CertificateCache(std::function<void(const CertificateHandles&)> release)
    : release_(std::move(release)) {
  own_.id = kOwnId;
}

CertificateCache::~CertificateCache() {
  clear();
}

uint16_t CertificateCache::nextId() {
  // 0 means "not known yet" on the wire and kOwnId names the console's own.
  do {
    ++lastId_;
  } while (lastId_ == 0 || lastId_ == kOwnId);
  return lastId_;
}

void CertificateCache::drop(Entry& entry) {
  if (entry.handles.certificate != nullptr || entry.handles.key != nullptr) {
    if (release_) release_(entry.handles);
  }
  const uint16_t id = entry.id;
  entry = Entry{};
  if (&entry == &own_) entry.id = id;
}

CertificateCache::Entry& CertificateCache::freeOrOldest() {
  Entry* oldest = &slots_[0];
  for (Entry& entry : slots_) {
    if (entry.state == State::kFree) return entry;
    if (entry.lastUse < oldest->lastUse) oldest = &entry;
  }
  drop(*oldest);
  return *oldest;
}

uint16_t CertificateCache::reserve() {
  Entry& entry = freeOrOldest();
  entry.state = State::kReserved;
  entry.id = nextId();
  entry.lastUse = ++uses_;
  return entry.id;
}

CertificateCache::Entry* CertificateCache::find(uint16_t id) {
  if (id == kOwnId) return own_.state == State::kValid ? &own_ : nullptr;
  if (id == 0) return nullptr;
  for (Entry& entry : slots_) {
    if (entry.state != State::kFree && entry.id == id) {
      entry.lastUse = ++uses_;
      return &entry;
    }
  }
  return nullptr;
}

uint16_t CertificateCache::store(uint16_t id, const CertificateHandles& handles, uint16_t peerId) {
  Entry* entry = nullptr;
  for (Entry& candidate : slots_) {
    if (id != 0 && candidate.state == State::kReserved && candidate.id == id) entry = &candidate;
  }
  if (entry == nullptr) {
    entry = &freeOrOldest();
    entry->id = nextId();
  }
  entry->state = State::kValid;
  entry->handles = handles;
  entry->peerId = peerId;
  entry->lastUse = ++uses_;
  return entry->id;
}

void CertificateCache::setOwn(const CertificateHandles& handles) {
  drop(own_);
  own_.handles = handles;
  own_.state = State::kValid;
}

void CertificateCache::clear() {
  for (Entry& entry : slots_)
    drop(entry);
  drop(own_);
}

}  // namespace zel::transport
