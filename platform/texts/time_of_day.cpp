#include "platform/texts/time_of_day.h"

#include <cstdio>

namespace zel::texts {

namespace {

void appendNumber(std::string& out, int value, bool twoDigits) {
  char digits[16];
  std::snprintf(digits, sizeof digits, twoDigits ? "%02d" : "%d", value);
  out += digits;
}

bool isMarkerOrZone(char c) {
  return c == 'A' || c == 'a' || c == 'P' || c == 'p' || c == 't';
}

}  // namespace

std::string formatTimeOfDay(int hours, int minutes, int seconds, std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {  // a quoted literal; '' stands for a quote, inside or out
      size_t at = i + 1;
      if (at < pattern.size() && pattern[at] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      while (at < pattern.size()) {
        if (pattern[at] != '\'') {
          out += pattern[at++];
        } else if (at + 1 < pattern.size() && pattern[at + 1] == '\'') {
          out += '\'';
          at += 2;
        } else {
          break;
        }
      }
      i = at + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c)
      ++run;
    if (c == 'h' || c == 'H') {
      appendNumber(out, hours, run >= 2);
    } else if (c == 'm') {
      appendNumber(out, minutes, run >= 2);
    } else if (c == 's') {
      appendNumber(out, seconds, run >= 2);
    } else if (c == 'z') {
      // Milliseconds are not shown; drop the separator written before them.
      if (!out.empty() && (out.back() == '.' || out.back() == ',')) out.pop_back();
    } else if (isMarkerOrZone(c)) {
      // A time marker or zone is left out, with the blank that sets it apart.
      while (!out.empty() && out.back() == ' ')
        out.pop_back();
    } else {
      out.append(run, c);
    }
    i += run;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

}  // namespace zel::texts
