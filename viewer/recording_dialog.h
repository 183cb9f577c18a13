// The Recording Settings dialog (Options menu): record every remote-control
// session automatically into a folder, and the free space below which a
// recording stops. OK refuses a folder that is not there while automatic
// recording is on.
#pragma once

#include <QDialog>

#include "viewer/recording_options.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace zel::viewer {

class RecordingDialog final : public QDialog {
  Q_OBJECT

 public:
  RecordingDialog(const RecordingOptions& options, QWidget* owner);

  // What OK gives.
  RecordingOptions options() const;

  QCheckBox* everySessionBox() const { return every_; }
  QLineEdit* folderEdit() const { return folder_; }
  QSpinBox* freeSpaceBox() const { return freeSpace_; }

  void accept() override;

 private:
  QCheckBox* every_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QSpinBox* freeSpace_ = nullptr;
};

}  // namespace zel::viewer
