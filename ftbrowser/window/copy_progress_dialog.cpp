/*
 * Drives a CopyJob from the GUI thread. The constructor wires the job's prompt and finished
 * callbacks, starts a one-second timer that polls the job's lines, current-file progress and byte
 * totals, and then starts the worker. Conflict prompts cross threads: the worker blocks in
 * askOnGui on the condition variable while showPrompt runs queued on the GUI thread, and answer
 * stores the choice and wakes it. Once the dialog is cancelled or destroyed, closing_ (guarded by
 * lock_) releases any waiting worker with Cancel. workerEnded is queued from the worker's finished
 * callback or called from reject; it runs once, shows a failure box over the owner and closes the
 * dialog.
 */
#include "ftbrowser/window/copy_progress_dialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/item_texts.h"
#include "platform/texts/message_format.h"

namespace zel::ftbrowser::window {

namespace {

namespace w = window_text;

constexpr int kTickMs = 1000;
// The remaining-time estimate is computed only once this many milliseconds have passed since the
// job started.
constexpr qint64 kEstimateAfterMs = 7999;
// The bar shows the current file as a percentage, 0 to 100.
constexpr int kBarEnd = 100;

}  // namespace

CopyProgressDialog::CopyProgressDialog(std::unique_ptr<CopyJob> job, QWidget* owner)
    : QDialog(owner), job_(std::move(job)) {
  setObjectName(QStringLiteral("CopyProgressDialog"));
  setWindowTitle(qWindowText(w::kCopying));
  auto* layout = new QVBoxLayout(this);
  line1_ = new QLabel(this);
  line2_ = new QLabel(this);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, kBarEnd);
  estimate_ = new QLabel(this);
  cancel_ = new QPushButton(tr("Cancel"), this);
  layout->addWidget(line1_);
  layout->addWidget(line2_);
  layout->addWidget(bar_);
  layout->addWidget(estimate_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, &CopyProgressDialog::reject);
  if (owner != nullptr) move(owner->mapToGlobal(QPoint(40, 75)));

  // Called on the worker thread; it blocks there until the GUI thread answers or the dialog
  // closes.
  job_->setPrompt([this](const Conflict& conflict) { return askOnGui(conflict); });
  // The worker calls this, so workerEnded is queued to the GUI thread and touches widgets only
  // there.
  job_->setFinished([this] {
    QMetaObject::invokeMethod(
        this, [this] { workerEnded(); }, Qt::QueuedConnection);
  });
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &CopyProgressDialog::tick);
  timer_->start(kTickMs);
  // Started before the job so the elapsed time covers the whole copy.
  started_.start();
  job_->start();
}

// closing_ is set and the worker woken before the join; a worker waiting in askOnGui would
// otherwise never return and the join would never end.
CopyProgressDialog::~CopyProgressDialog() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  answered_.notify_all();
  job_->cancel();
  job_->join();
}

QString CopyProgressDialog::estimateText() const {
  return estimate_->text();
}

void CopyProgressDialog::tick() {
  const auto [first, second] = job_->lines();
  line1_->setText(QString::fromStdString(first));
  line2_->setText(QString::fromStdString(second));
  const uint64_t size = job_->fileSize();
  // The done count is clamped to the size; e.g. 30 of 120 bytes gives 30 * 100 / 120 = 25. A size
  // of 0 shows 0 and avoids a division by zero.
  bar_->setValue(
      size == 0 ? 0
                : static_cast<int>(std::min<uint64_t>(job_->fileDone(), size) * kBarEnd / size));
  if (started_.elapsed() >= kEstimateAfterMs) {
    // The previous estimate is passed back in. When nothing comes back, the label keeps its last
    // text.
    shown_ = estimateRemaining(job_->totalBytes(), job_->doneBytes(),
                               static_cast<uint64_t>(started_.elapsed()), shown_);
    if (shown_) estimate_->setText(QString::fromStdString(shown_->text));
  }
}

// The dialog is not closed here: it stays until workerEnded calls done, either directly when the
// worker has already ended or later from the worker's queued call.
void CopyProgressDialog::reject() {
  // Cancel: the transfer in progress and every later item.
  timer_->stop();
  job_->cancel();
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  answered_.notify_all();
  if (QMessageBox* shown = prompt_) {
    // prompt_ is cleared before close so the box's finished handler sees it is no longer current
    // and gives no second answer.
    prompt_ = nullptr;
    shown->close();
  }
  if (job_->finished()) workerEnded();
}

Answer CopyProgressDialog::askOnGui(const Conflict& conflict) {
  // Runs on the worker thread. answer_ is reset under the lock before the prompt is queued, so an
  // answer left from an earlier prompt cannot satisfy this wait.
  std::unique_lock<std::mutex> hold(lock_);
  // Already cancelled or closing: Cancel without showing a prompt.
  if (closing_) return Answer::Cancel;
  answer_.reset();
  QMetaObject::invokeMethod(
      this, [this, conflict] { showPrompt(conflict); }, Qt::QueuedConnection);
  // The lock is held until wait releases it, so answer cannot store its value before the wait
  // starts. The predicate also covers spurious wakeups.
  answered_.wait(hold, [this] { return closing_ || answer_.has_value(); });
  return answer_.value_or(Answer::Cancel);
}

void CopyProgressDialog::showPrompt(const Conflict& conflict) {
  // The timer is paused while the box is open; answer restarts it unless the worker has ended.
  timer_->stop();
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Question);
  const std::string title =
      conflict.folder ? texts::formatMessage(filesText(w::kReplaceFolder), {conflict.name})
                      : texts::formatMessage(filesText(conflict.readOnly ? w::kReplaceReadOnlyFile
                                                                         : w::kReplaceFile),
                                             {conflict.name});
  box->setWindowTitle(conflict.folder ? tr("Confirm Folder Replace") : tr("Confirm File Replace"));
  box->setText(QString::fromStdString(title));
  if (!conflict.folder) {
    box->setInformativeText(
        tr("Would you like to replace the existing file\n%1\n\nwith this one?\n%2")
            .arg(QString::fromStdString(conflict.existing),
                 QString::fromStdString(conflict.incoming)));
  }
  QPushButton* yes = box->addButton(tr("&Yes"), QMessageBox::YesRole);
  QPushButton* all = nullptr;
  QPushButton* cancel = nullptr;
  // Folder prompts and prompts in jobs of several items get Yes to All and Cancel. A single-file
  // prompt has only Yes and No, and No is its escape.
  const bool full = conflict.folder || !conflict.single;
  if (full) all = box->addButton(tr("Yes to &All"), QMessageBox::YesRole);
  QPushButton* no = box->addButton(tr("&No"), QMessageBox::NoRole);
  if (full) cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
  box->setEscapeButton(full ? cancel : no);
  box->setDefaultButton(yes);
  prompt_ = box;
  // The box is answered once: by a button, or by Esc or closing it, which
  // count as its escape button.
  connect(box, &QMessageBox::finished, this, [=, this] {
    // A box closed by reject was already cleared from prompt_, so its finished signal is ignored.
    if (prompt_ != box) return;
    prompt_ = nullptr;
    QAbstractButton* button = box->clickedButton();
    if (button == yes) {
      answer(Answer::Yes);
    } else if (button == all) {
      answer(Answer::YesToAll);
    } else if (button == no || (button == nullptr && !full)) {
      answer(Answer::No);
    } else {
      answer(Answer::Cancel);
    }
  });
  // open shows the box without blocking; promptShown lets others find and answer it.
  box->open();
  emit promptShown(box);
}

void CopyProgressDialog::answer(Answer given) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = given;
  }
  answered_.notify_all();
  // Cancel in a prompt cancels the whole job, just like the dialog's Cancel button.
  if (given == Answer::Cancel) {
    reject();
  } else if (!ended_) {
    timer_->start(kTickMs);
  }
}

void CopyProgressDialog::workerEnded() {
  // workerEnded can be reached from both the queued finished call and reject, so it runs only
  // once.
  if (ended_) return;
  ended_ = true;
  timer_->stop();
  tick();
  bar_->setValue(kBarEnd);
  const int32_t result = job_->result();
  // The error box is parented to the owner because the dialog closes right after. There is no box
  // on success, on cancel, or without an owner.
  if (result != 0 && result != FTERR_CANCELLED && parentWidget() != nullptr) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, qWindowText(text_number::kCaption),
                        QString::fromStdString(job_->errorText()), QMessageBox::Ok, parentWidget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("CopyError"));
    box->open();
  }
  // Only a result of 0 is Accepted.
  done(result == 0 ? QDialog::Accepted : QDialog::Rejected);
  emit jobEnded(result);
}

}  // namespace zel::ftbrowser::window
