// The launcher object behind IExec2.
#pragma once

#include "launchers/iexec2.h"

namespace zel::launchers {

class Exec2Object final : public IExec2 {
 public:
  int32_t ExecuteApp(const char* bstrApp) override;
  int32_t RemoteIP(const char* bstrAddress) override;
  int32_t RemoteIPX(const char* bstrAddress) override;
  int32_t RemoteName(const char* bstrName) override;
};

}  // namespace zel::launchers
