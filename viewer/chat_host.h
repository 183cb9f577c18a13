// The chat pane: the docking pane "Chat" (child id 10010) that hosts the
// chat control, created by ProgID on its first use, and what the frame's
// Chat command, address changes, tool activation and closing do with it.
// Hiding the pane stops the chat; the operator closing the pane's own window
// counts as that too.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "chat/ichattr.h"
#include "platform/components/component_factory.h"
#include "viewer/pane_placement.h"

class QAction;
class QDockWidget;
class QMainWindow;

namespace zel::viewer {

inline constexpr const char* kChatProgId = "Chat.Chat.1";
inline constexpr const char* kChatPaneName = "Chat";
inline constexpr int kChatPaneId = 10010;

class ChatHost final : public QObject {
  Q_OBJECT

 public:
  // `action` is Tools > Chat (its check mark shows that the pane is shown
  // and its chat started).
  ChatHost(QMainWindow& frame, QAction& action, QString title);
  ~ChatHost() override;

  // Tools > Chat: creates, shows and starts the chat, or stops and hides it.
  void toggle(const std::string& address);
  // A new agent address: the chat stops and takes it; a shown pane starts
  // again.
  void changeAddress(const std::string& address);
  // Tool activation: focuses the shown pane; false when there is none.
  bool focus();
  // Closing the frame: the chat stops.
  void stop();
  // Destroying the frame: the pane's place is saved and the control goes.
  void saveAndRelease();

  QDockWidget* pane() const { return pane_.data(); }
  chat::Ichattr* control() const { return control_.get(); }

 private:
  bool create();
  void paneHidden();

  QMainWindow& frame_;
  QAction& action_;
  const QString title_;
  QPointer<QDockWidget> pane_;
  components::ComponentPtr<chat::Ichattr> control_;
  PanePlacement placement_;
  bool hiding_ = false;  // the frame hides the pane itself
};

}  // namespace zel::viewer
