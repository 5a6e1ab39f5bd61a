#pragma once
// Fixtures for the desktop interface tests: a fresh window on cleared settings with its
// controls found by object name, a script that answers modal boxes and dialogs from
// timers, a watchdog that closes any modal widget left open, a watch on the window's
// runs that can hold a job at a known point, and helpers that drop paths onto the window.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support.h"
#include "ui/encryption_app.h"

/// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace ostrivan::testing {

/// A message box as it was shown.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QString details;  // behind "Show Details..."
};

/// Handles the modal widgets that come up while it lives, one step each, in order.
/// Polls from fresh single-shot timers, so a step may itself open a nested modal that
/// the next step handles. A modal that comes up when no step is left is a test failure
/// and is closed at once.
class ModalScript : public QObject {
  public:
    using Step = std::function<void(QWidget* modal)>;

    ModalScript();
    ~ModalScript() override;

    /// Runs `step` on the next modal widget.
    ModalScript& then(Step step);
    /// Records the next message box in `boxes` and presses its `button`.
    ModalScript& answer(QMessageBox::StandardButton button);
    /// Records the next message box in `boxes` and presses Enter on it.
    ModalScript& press_enter();

    bool finished() const { return steps_.empty(); }
    QStringList titles() const;

    std::vector<BoxSeen> boxes;

  private:
    void poll();
    bool handled(QWidget* modal) const;

    std::deque<Step> steps_;
    std::vector<QPointer<QWidget>> handled_;
};

/// Records a message box (fails the test when `modal` is none).
BoxSeen record_box(QWidget* modal);
/// Closes a modal widget without answering it.
void dismiss(QWidget* modal);

/// Closes any modal widget left open for more than a few seconds and fails the
/// running test, so no test can hang on a box. Lives for the whole test program.
class ModalWatchdog : public QObject {
  public:
    ModalWatchdog();

  private:
    void check();
    QPointer<QWidget> seen_;
    qint64 seen_since_ms_ = 0;
};

/// Processes events until `condition` holds or `timeout_ms` passed; returns whether it
/// held. The limit only ends a test that already failed; nothing waits for it.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 120000);

/// Follows the runs a window starts, through its run_started signal: records what each
/// job was given, and can hold a job's thread inside its file_progress report (a direct
/// connection, so the job waits right there) until the test lets it go.
class RunWatch {
  public:
    /// Whether to hold the job at the report for file `index` with `done` bytes done.
    using HoldWhen = std::function<bool(int index, qint64 done)>;

    explicit RunWatch(EncryptionApp& window, HoldWhen hold_when = {});
    /// Lets any held job go on for good.
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    struct Started {
        QStringList files;
        JobMode mode = JobMode::encrypt;
        JobOptions options;
        QPointer<CryptoWorker> job;
    };
    const std::vector<Started>& runs() const { return runs_; }
    /// The latest job, while it exists.
    CryptoWorker* job() const { return runs_.empty() ? nullptr : runs_.back().job.data(); }

    /// Processes events until a job is held; returns whether one is. Reports sent before
    /// the hold have then been delivered to the window.
    bool wait_held();
    /// The file-progress report the job is held at (index, done).
    std::pair<int, qint64> held_at() const;
    /// Lets the held job go on; it may be held again at a later report.
    void release();
    /// Lets the held job go on and holds no job again.
    void open();
    /// For a watch that holds at every report of one file: holds the job's thread in the
    /// middle of that file, after its first chunk (the temporary output exists then).
    /// The job reports progress within a file no sooner than 250 ms after the file began,
    /// so it is held at the file's start that long first.
    bool hold_mid_file();
    /// Holds at every report of file `index`.
    static HoldWhen file(int index) {
        return [index](int i, qint64) { return i == index; };
    }

  private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
    QMetaObject::Connection started_;
    std::vector<Started> runs_;
};

/// Sends a drag-enter and then a drop carrying `urls` to `window`; returns whether the
/// drag was accepted.
bool drop_urls(QWidget& window, const QList<QUrl>& urls);
/// Drops local paths given as file-system bytes.
bool drop_paths(QWidget& window, const std::vector<std::string>& paths);

/// Clicks a check box on its indicator, as a user does.
void click_check_box(QCheckBox* box);

/// The stored recent-locations list, read through a settings object of its own.
QStringList stored_recent_locations();

/// The window's controls, found by their object names.
struct Controls {
    QRadioButton* encrypt_radio = nullptr;
    QRadioButton* decrypt_radio = nullptr;
    QLineEdit* password_input = nullptr;
    QPushButton* show_password_btn = nullptr;
    QPushButton* generate_pwd_btn = nullptr;
    QLabel* strength_label = nullptr;
    QCheckBox* compress_check = nullptr;
    QCheckBox* shred_check = nullptr;
    QCheckBox* hmac_check = nullptr;
    QPushButton* select_files_btn = nullptr;
    QPushButton* select_folder_btn = nullptr;
    QPushButton* recent_btn = nullptr;
    QPushButton* clear_btn = nullptr;
    QTextEdit* files_display = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* process_btn = nullptr;
    QAction* light_mode_action = nullptr;
    QAction* dark_mode_action = nullptr;
    bool complete = true;  // every control was found
};

/// Finds every control of `window` (a test failure for each one missing).
Controls find_controls(EncryptionApp& window);

/// The lines of the selection list's display.
QStringList shown_files(const Controls& ui);

/// The entries the recent-locations dialog lists, read by opening and closing it.
QStringList listed_recent_locations(EncryptionApp& window);

/// Each test starts from cleared settings with a fresh, shown and active window.
class UiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Replaces the window by a new one built from the current settings.
    void restart();
    /// Types `password` into the password field after clearing it.
    void type_password(const QString& password);
    /// Clicks START.
    void click_start();

    std::unique_ptr<EncryptionApp> window;
    Controls ui;
};

}  // namespace ostrivan::testing
