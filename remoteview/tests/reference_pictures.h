// The reference pictures of the remote view's rendering tests (the
// reference/ folder beside the tests).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "gdi/tests/reference_image.h"

namespace zel::remoteview::testing {

inline gdi::testing::Picture referencePicture(const std::string& name) {
  std::ifstream f(std::string(ZEL_VIEW_REFERENCE_DIR) + "/" + name + ".txt");
  EXPECT_TRUE(f.good()) << "missing reference " << name;
  std::stringstream ss;
  ss << f.rdbuf();
  return gdi::testing::parsePicture(ss.str());
}

}  // namespace zel::remoteview::testing
