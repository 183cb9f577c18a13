// Times of day and durations written in the user's time pattern.
#pragma once

#include <string>
#include <string_view>

namespace zel::texts {

// "h:m:s" of a duration or time of day written with the user's time pattern
// (Qt's notation: "HH:mm:ss", "h:mm:ss AP", "'at' H.mm"), forced to 24-hour
// form without a time marker or zone. Hours are written as given (24 stays
// 24).
std::string formatTimeOfDay(int hours, int minutes, int seconds, std::string_view pattern);

}  // namespace zel::texts
