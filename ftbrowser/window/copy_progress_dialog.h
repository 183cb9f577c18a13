// The "Copying..." dialog of a copy job: two text lines, the current file's
// progress, the remaining-time estimate and Cancel. It owns the job: it
// starts its worker, shows the worker's conflict prompts over itself (the
// worker waits for the answer), and when the worker ends it closes and
// shows the job's error, if any. Closing it cancels the job.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <QDialog>
#include <QElapsedTimer>

#include "ftbrowser/window/copy_job.h"
#include "ftbrowser/window/item_texts.h"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zel::ftbrowser::window {

class CopyProgressDialog : public QDialog {
  Q_OBJECT

 public:
  CopyProgressDialog(std::unique_ptr<CopyJob> job, QWidget* owner);
  ~CopyProgressDialog() override;

  CopyJob& job() { return *job_; }
  // The prompt now shown, if any.
  QMessageBox* prompt() const { return prompt_; }
  QPushButton* cancelButton() const { return cancel_; }
  QString estimateText() const;
  // One tick of the timer (the lines, the bar, the estimate).
  void tick();
  // Cancel: the transfer in progress and every later item.
  void reject() override;

 signals:
  // The job ended and the dialog closed: 0, its failure or FTERR_CANCELLED.
  void jobEnded(int result);
  // A prompt is shown (for those who answer it).
  void promptShown(QMessageBox* prompt);

 private:
  Answer askOnGui(const Conflict& conflict);
  void showPrompt(const Conflict& conflict);
  void answer(Answer given);
  void workerEnded();

  std::unique_ptr<CopyJob> job_;
  QLabel* line1_ = nullptr;
  QLabel* line2_ = nullptr;
  QLabel* estimate_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* timer_ = nullptr;
  QMessageBox* prompt_ = nullptr;
  QElapsedTimer started_;
  std::optional<Estimate> shown_;
  bool ended_ = false;

  std::mutex lock_;  // the prompt the worker waits for
  std::condition_variable answered_;
  std::optional<Answer> answer_;
  bool closing_ = false;
};

}  // namespace zel::ftbrowser::window
