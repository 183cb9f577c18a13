// Which names from the agent a host may join to a local folder.
#include <gtest/gtest.h>

#include <string_view>

#include "ftengine/engine/entry_names.h"

namespace zel::ftengine {
namespace {

struct NameCase {
  std::string_view name;
  bool plain;     // as a listing's entry name
  bool relative;  // as a search result below the searched folder
};

TEST(EntryNames, OnlyNamesThatStayInsideTheFolder) {
  const NameCase cases[] = {
      {"report.txt", true, true},
      {"..report", true, true},
      {"a..b", true, true},
      {"...", true, true},
      {".hidden", true, true},
      {"docs\\report.txt", false, true},
      {"docs/deep/notes.txt", false, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"../up.txt", false, false},
      {"..\\up.txt", false, false},
      {"docs\\..\\..\\up.txt", false, false},
      {"docs/../report.txt", false, false},
      {"docs\\.\\here.txt", false, false},
      {"\\top.txt", false, false},
      {"/top.txt", false, false},
      {"/", false, false},
      {"docs\\\\twice.txt", false, false},
      {"docs/", false, false},
      {"docs\\..", false, false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(isSafeEntryName(c.name), c.plain) << c.name;
    EXPECT_EQ(isSafeRelativePath(c.name), c.relative) << c.name;
  }
}

}  // namespace
}  // namespace zel::ftengine
