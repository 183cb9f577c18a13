// Selecting a brush slot into a pass's device context for the length of one
// order: the slot's pattern origin is applied (moved with the view on the
// window pass, so that window and offscreen bitmap show the pattern at the
// same remote pixels), and deselecting restores the previous brush and
// origin.
#pragma once

#include <cstdint>
#include <memory>

#include "gdi/brush.h"
#include "gdi/device_context.h"
#include "remoteview/stream/handler_table.h"

namespace zel::remoteview {

class ViewSession;

class BrushSelection {
 public:
  // Selects slot `slot` (0..14; other values select none).
  BrushSelection(ViewSession& session, gdi::DeviceContext& dc, uint8_t slot, const DrawPass& pass);
  ~BrushSelection();
  BrushSelection(const BrushSelection&) = delete;
  BrushSelection& operator=(const BrushSelection&) = delete;

  bool selected() const { return previous_ != nullptr; }

 private:
  ViewSession& session_;
  gdi::DeviceContext& dc_;
  int slot_ = -1;
  std::shared_ptr<gdi::Brush> previous_;
  gdi::Point previousOrigin_;
};

// The brush origin a slot's origin byte gives on a pass.
gdi::Point brushOrigin(uint8_t originByte, const DrawPass& pass);

}  // namespace zel::remoteview
