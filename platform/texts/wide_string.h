// Wide strings as the component interfaces pass them: UTF-16 text allocated
// with sysAllocString and released by whoever receives it with
// sysFreeString. The block carries its length in bytes in front of the text
// and a terminating 0 after it, so a pointer to the text works both as a
// terminated string and with its length. All modules share the C library's
// allocator, so a string made by one module may be freed by another.
#pragma once

#include <string>
#include <string_view>

namespace zel::texts {

// A new string holding `text`; null when memory is short.
char16_t* sysAllocString(std::u16string_view text);
// Releases a string from sysAllocString; null is ignored.
void sysFreeString(char16_t* text);
// The string's length in characters (0 for null).
size_t sysStringLength(const char16_t* text);

// UTF-8 to UTF-16 and back; malformed input becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace zel::texts
