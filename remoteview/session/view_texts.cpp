#include "remoteview/session/view_texts.h"

namespace zel::remoteview {

std::string_view viewText(uint32_t number) {
  switch (number) {
    case kTextTransitioning:
      return "Transitioning between hardware and software agents...";
    case kTextRefreshing:
      return "Refreshing Screen...";
    case kTextRefreshingAll:
      return "Refreshing Screen And Data...";
    default:
      return {};
  }
}

}  // namespace zel::remoteview
