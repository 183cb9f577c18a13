// What every export needs: its handle looked up among the live objects.
#pragma once

#include <memory>

#include "ftengine/engine/engine_registry.h"
#include "ftengine/exports/fault_guard.h"

namespace zel::ftengine {

// The live session a handle names: FTERR_BAD_SESSION for null and
// FTERR_EXCEPTION for a value that names no live session.
struct SessionLookup {
  std::shared_ptr<FtSession> session;
  std::int32_t failure = FT_OK;
};
inline SessionLookup lookUpSession(FT_SESSION* handle) {
  if (handle == nullptr) return {nullptr, FTERR_BAD_SESSION};
  std::shared_ptr<FtSession> session = registry().sessions.find(handle);
  if (!session) return {nullptr, FTERR_EXCEPTION};
  return {std::move(session), FT_OK};
}

}  // namespace zel::ftengine
