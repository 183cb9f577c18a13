// The run, connect and settings dialogs.
#include "ftbrowser/window/window_dialogs.h"

#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/item_texts.h"
#include "ftbrowser/window/remote_runner.h"
#include "ftbrowser/window/window_connection.h"
#include "platform/texts/message_format.h"

namespace zel::ftbrowser::window {

namespace {

namespace w = window_text;

// Interval between status queries while a run is still going; showStatus restarts the timer with
// it after each reply.
constexpr int kPollMs = 750;
// Set as the edit line's maximum length, so a typed command line never exceeds this many
// characters.
constexpr int kCommandMost = 260;
// Together with kFileNotFound, these results are shown on the status line with the focus back on
// the command box, instead of in a warning box.
constexpr int32_t kPathNotFound = 3;
constexpr int32_t kFileNotFound = 2;

// Clears first, so a refill replaces the list instead of adding to it. On the editable boxes this
// also fires editTextChanged, which is why callers set the edit text again afterwards.
void fill(QComboBox* box, const std::vector<std::string>& entries) {
  box->clear();
  for (const std::string& entry : entries)
    box->addItem(QString::fromStdString(entry));
}

// The run dialog of one machine: runs the typed command line there and
// polls its status until it ends.
class RunDialog : public QDialog {
 public:
  // One dialog serves one address for its whole life; showRunDialog keys openDialogs by the same
  // string.
  RunDialog(QWidget* owner, std::string address, const std::string& command)
      : QDialog(owner), address_(std::move(address)) {
    setObjectName(QStringLiteral("RunDialog"));
    // Closing deletes the dialog. The destructor then drops its openDialogs entry, so the next
    // request for that machine builds a new dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr(" Run"));
    auto* layout = new QVBoxLayout(this);
    std::string machine = address_;
    // Uses the open connection's computer name when there is one, and otherwise the raw address.
    if (ConnectionRef connection = openConnection(address_)) machine = connection->computerName();
    auto* prompt = new QLabel(qWindowText(w::kRunPrompt, {machine}), this);
    prompt->setWordWrap(true);
    commandBox_ = new QComboBox(this);
    commandBox_->setEditable(true);
    commandBox_->lineEdit()->setMaxLength(kCommandMost);
    fill(commandBox_, loadRememberedApps());
    // A given command replaces the edit text that fill left behind.
    if (!command.empty()) commandBox_->setEditText(QString::fromStdString(command));
    status_ = new QLabel(qWindowText(w::kNone), this);
    status_->setObjectName(QStringLiteral("RunStatus"));
    auto* buttons = new QDialogButtonBox(this);
    run_ = buttons->addButton(tr("&Run"), QDialogButtonBox::AcceptRole);
    close_ = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(prompt);
    layout->addWidget(commandBox_);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    connect(run_, &QPushButton::clicked, this, &RunDialog::start);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(commandBox_, &QComboBox::editTextChanged, this, [this] {
      // Editing the command stops the polling.
      poll_.stop();
      // Bumping the generation makes any result still in flight stale, so its callback returns
      // without touching the dialog.
      ++generation_;
      status_->setText(qWindowText(w::kNone));
    });
    // Each timeout sends one status query while the timer runs. Only showStatus starts it.
    connect(&poll_, &QTimer::timeout, this, &RunDialog::query);
    // The work callables below capture only copies and a shared status, never `this`; only the
    // result callables use the dialog, and they check the generation first.
    runner_ = new RemoteRunner(this);
  }
  // QPointer alone would only go null; erasing the entry also keeps the map from holding dead
  // addresses.
  ~RunDialog() override { openDialogs().erase(address_); }

  // A function-local static holding one guarded pointer per address. The pointer reads null once
  // its dialog is deleted.
  static std::map<std::string, QPointer<RunDialog>>& openDialogs() {
    static std::map<std::string, QPointer<RunDialog>> dialogs;
    return dialogs;
  }

 private:
  // An empty command does nothing. Otherwise it stops any polling of the previous run, and the
  // result is matched by the generation taken here.
  void start() {
    const std::string command = commandBox_->currentText().toStdString();
    if (command.empty()) return;
    poll_.stop();
    const int generation = ++generation_;
    status_->setText(qWindowText(w::kNone));
    // Shared, so the engine fills the same struct that the result callback later reads, even after
    // start has returned.
    auto status = std::make_shared<FT_EXEC_STATUS>();
    const std::string address = address_;
    runner_->run(
        [address, command, status] {
          ConnectionRef connection = openConnection(address);
          // No new connection is made here: without an open one, the run fails with a bad-session
          // result.
          if (!connection) return int32_t{FTERR_BAD_SESSION};
          const int32_t result =
              FTRemoteExecute(connection->session(), command.c_str(), 0, status.get());
          noteEngineResult(*connection, result);
          return result;
        },
        [this, generation, status, command](int32_t result) {
          if (generation != generation_) return;
          if (result == 0) {
            // fill and setEditText each fire editTextChanged, which stops the timer and bumps the
            // generation. That is why showStatus comes last, after them, so its timer start is not
            // undone.
            fill(commandBox_, rememberEntry("Apps", command));
            commandBox_->setEditText(QString::fromStdString(command));
            ++generation_;
            close_->setFocus();
            showStatus(*status);
            return;
          }
          if (result == kFileNotFound || result == kPathNotFound) {
            status_->setText(qWindowText(w::kPathNotFound));
            commandBox_->setFocus();
            return;
          }
          // Any other failure is reported in a box; no polling starts, so the status line stays
          // empty.
          QMessageBox::warning(this, qWindowText(text_number::kCaption),
                               QString::fromStdString(engineErrorText(result)));
        });
  }

  // Remembers the run id for later queries. A nonzero running flag keeps polling; otherwise the
  // timer stops and the exit code is shown.
  void showStatus(const FT_EXEC_STATUS& status) {
    runId_ = status.runId;
    if (status.running != 0) {
      status_->setText(qWindowText(w::kRunning));
      poll_.start(kPollMs);
    } else {
      poll_.stop();
      status_->setText(qWindowText(w::kExitCode, {static_cast<int32_t>(status.exitCode)}));
    }
  }

  void query() {
    // A tick that finds a request still pending is skipped, so queries never overlap; the next
    // tick tries again.
    if (!runner_->idle()) return;
    const int generation = generation_;
    auto status = std::make_shared<FT_EXEC_STATUS>();
    const std::string address = address_;
    const uint32_t runId = runId_;
    runner_->run(
        [address, runId, status] {
          ConnectionRef connection = openConnection(address);
          if (!connection) return int32_t{FTERR_BAD_SESSION};
          const int32_t result =
              FTQueryRemoteExecuteStatus(connection->session(), runId, status.get());
          noteEngineResult(*connection, result);
          return result;
        },
        [this, generation, status](int32_t result) {
          if (generation != generation_) return;
          // Closing also deletes the dialog, because of WA_DeleteOnClose.
          if (result == FTERR_BAD_SESSION) {
            close();  // the connection is gone
            return;
          }
          // Polling ends on the first failed query, so the warning appears once.
          if (result != 0) {
            poll_.stop();
            QMessageBox::warning(this, qWindowText(text_number::kCaption),
                                 QString::fromStdString(engineErrorText(result)));
            return;
          }
          showStatus(*status);
        });
  }

  std::string address_;
  QComboBox* commandBox_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer poll_;
  RemoteRunner* runner_ = nullptr;
  uint32_t runId_ = 0;
  // Raised by each start, each edit and each success. A result callable acts only if its captured
  // value still equals this.
  int generation_ = 0;
};

}  // namespace

void showRunDialog(QWidget* owner, const std::string& address, const std::string& command) {
  if (address.empty()) return;
  // operator[] inserts a null pointer for a new address. An existing dialog is only raised, and
  // its command line is left as it is.
  QPointer<RunDialog>& dialog = RunDialog::openDialogs()[address];
  if (dialog == nullptr) dialog = new RunDialog(owner, address, command);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

// Modal: runs its own event loop in exec and returns the trimmed, remembered address on success.
std::optional<std::string> showConnectDialog(QWidget* owner) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("ConnectDialog"));
  dialog.setWindowTitle(qWindowText(w::kConnect));
  auto* layout = new QVBoxLayout(&dialog);
  auto* box = new QComboBox(&dialog);
  box->setEditable(true);
  fill(box, loadRememberedAddresses());
  // The list offers remembered addresses, but the edit line starts blank, so Connect stays
  // disabled until something is typed.
  box->setEditText(QString());
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* connectButton =
      buttons->addButton(QObject::tr("&Connect"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  connectButton->setEnabled(false);
  layout->addWidget(new QLabel(QObject::tr("Address:"), &dialog));
  layout->addWidget(box);
  layout->addWidget(buttons);
  QObject::connect(box, &QComboBox::editTextChanged, &dialog,
                   [=](const QString& text) { connectButton->setEnabled(!text.isEmpty()); });
  // Picking an entry from the list accepts the dialog at once.
  QObject::connect(box, qOverload<int>(&QComboBox::activated), &dialog, [&] { dialog.accept(); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const std::string address = box->currentText().trimmed().toStdString();
  // An address of only spaces trims to empty and is treated as a cancel.
  if (address.empty()) return std::nullopt;
  // An address with a connection already open is refused with a notice and is not remembered.
  if (openConnection(address)) {
    QMessageBox::information(owner, qWindowText(text_number::kCaption),
                             qWindowText(text_number::kSessionExists));
    return std::nullopt;
  }
  rememberEntry("Addresses", address);
  return address;
}

bool showSettingsDialog(QWidget* owner) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("SettingsDialog"));
  dialog.setWindowTitle(qWindowText(w::kSettingsTitle));
  // Each check box starts from its bit in the saved options.
  const uint32_t options = loadFilesSettings().options;
  auto* layout = new QVBoxLayout(&dialog);
  auto* tabs = new QTabWidget(&dialog);
  std::vector<std::pair<QCheckBox*, uint32_t>> boxes;
  auto page = [&](const QString& title,
                  std::initializer_list<std::pair<QString, uint32_t>> entries) {
    auto* widget = new QWidget(tabs);
    auto* column = new QVBoxLayout(widget);
    for (const auto& [text, bit] : entries) {
      auto* box = new QCheckBox(text, widget);
      box->setChecked((options & bit) != 0);
      column->addWidget(box);
      boxes.emplace_back(box, bit);
    }
    column->addStretch();
    tabs->addTab(widget, title);
  };
  namespace b = setting_bit;
  page(QObject::tr("General"), {{QObject::tr("&Show actual icons"), b::kActualIcons},
                                {QObject::tr("&Monitor file system changes"), b::kMonitorChanges},
                                {QObject::tr("&Use data compression"), b::kCompression},
                                {QObject::tr("Convert CR/LF in text files"), b::kTextConversion},
                                {QObject::tr("&View network shares"), b::kNetworkShares}});
  page(QObject::tr("Session Log"),
       {{QObject::tr("Log copy activity"), b::kLogCopies},
        {QObject::tr("Log deletion activity"), b::kLogDeletions},
        {QObject::tr("Log renaming activity"), b::kLogRenames},
        {QObject::tr("Log directory creation activity"), b::kLogNewFolders}});
  // These indices follow the order of the General entries, where compression is the third and text
  // conversion the fourth. Reordering that list breaks these two links.
  QCheckBox* compression = boxes[2].first;
  QCheckBox* text = boxes[3].first;
  // Text conversion goes with packing: checking it checks compression,
  // unchecking compression unchecks it.
  QObject::connect(text, &QCheckBox::toggled, &dialog, [=](bool on) {
    if (on) compression->setChecked(true);
  });
  QObject::connect(compression, &QCheckBox::toggled, &dialog, [=](bool on) {
    if (!on) text->setChecked(false);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Starts from the loaded options, so bits that have no check box keep their saved values. Cancel
  // returns false without saving.
  uint32_t chosen = options;
  for (const auto& [box, bit] : boxes)
    chosen = box->isChecked() ? (chosen | bit) : (chosen & ~bit);
  return saveFilesOptions(chosen);
}

}  // namespace zel::ftbrowser::window
