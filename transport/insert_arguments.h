// The arguments of a text with numbered inserts ("%1!s! in tree %2!s!") as
// a caller passes them through "...": the text itself says what type each
// insert has, so the arguments are read in insert order, each as its first
// use in the text converts it.
#pragma once

#include <cstdarg>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texts/format_argument.h"

namespace zel::transport {

enum class InsertKind { kText, kInt, kWideInt, kCharacter };

// The kinds of inserts 1, 2, ... that `pattern` uses, up to the first
// number it does not use (the arguments after a gap cannot be reached
// safely) or the first insert whose conversion this reader does not know.
std::vector<InsertKind> insertKinds(std::string_view pattern);

// Reads one argument per kind from `arguments`. Texts are copied into
// `storage`, which must outlive the returned arguments.
std::vector<texts::FormatArgument> readInsertArguments(const std::vector<InsertKind>& kinds,
                                                       va_list arguments,
                                                       std::deque<std::string>& storage);

}  // namespace zel::transport
