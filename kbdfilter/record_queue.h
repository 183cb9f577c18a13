// A bounded queue of keyboard records: an insertion is refused when the
// queue already holds more than 32 records, so it holds at most 33. Not
// locked: the driver's lock guards it.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "kbdfilter/control_codes.h"
#include "kbdfilter/keyboard_record.h"

namespace zel::kbd {

class RecordQueue {
 public:
  // False (the record is lost) when the queue is full.
  bool push(const KeyboardRecord& record) {
    if (items_.size() >= kQueueLimit) return false;
    items_.push_back(record);
    return true;
  }
  // Takes up to `count` records from the front.
  std::vector<KeyboardRecord> take(size_t count) {
    const size_t n = count < items_.size() ? count : items_.size();
    std::vector<KeyboardRecord> out(items_.begin(), items_.begin() + long(n));
    items_.erase(items_.begin(), items_.begin() + long(n));
    return out;
  }
  void clear() { items_.clear(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  std::deque<KeyboardRecord> items_;
};

}  // namespace zel::kbd
