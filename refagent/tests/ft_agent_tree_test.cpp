// How the agent's file-transfer server turns the console's paths into paths
// below its root, for each machine it can answer as.
#include <gtest/gtest.h>

#include "refagent/ft_agent_tree.h"

namespace zel::refagent::ft {
namespace {

TEST(AgentTree, PathsStayBelowTheRoot) {
  const AgentTree windows("/", Personality::Windows);
  const AgentTree unix("/", Personality::UnixTime);
  struct Case {
    const AgentTree* tree;
    const char* path;
    int32_t error;
    const char* relative;
    bool drives;
  };
  const Case cases[] = {
      {&windows, "", 0, "", true},
      {&windows, "C:", 0, "", false},
      {&windows, "c:\\", 0, "", false},
      {&windows, "C:\\a\\b.txt", 0, "a/b.txt", false},
      {&windows, "C:/a//b/./c", 0, "a/b/c", false},
      {&windows, "\\a", 0, "a", false},
      {&windows, "D:\\a", kPathNotFound, "", false},
      {&windows, "C:\\a\\..\\..\\etc", kAccessDenied, "", false},
      {&windows, "C:\\a:stream", kAccessDenied, "", false},
      {&unix, "", 0, "", false},
      {&unix, "/", 0, "", false},
      {&unix, "/a/b", 0, "a/b", false},
      {&unix, "/a\\b", 0, "a\\b", false},  // a backslash is part of a Unix name
      {&unix, "/../etc/passwd", kAccessDenied, "", false},
      {&unix, "C:\\x", 0, "C:\\x", false},
  };
  for (const Case& c : cases) {
    const AgentTree::Place p = c.tree->locate(c.path);
    EXPECT_EQ(p.error, c.error) << c.path;
    if (c.error == 0) {
      EXPECT_EQ(p.relative, c.relative) << c.path;
      EXPECT_EQ(p.drives, c.drives) << c.path;
    }
  }
}

}  // namespace
}  // namespace zel::refagent::ft
