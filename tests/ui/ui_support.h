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

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support.h"
#include "ui/run/run_controller.h"
#include "ui/run_watch_support.h"
#include "ui/window/encryption_app.h"
#include "ui/window/window_seams.h"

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
    QString informative;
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
    /// Types `password` into the next "Confirm Password" dialog and presses OK.
    ModalScript& type_again(const QString& password);

    bool finished() const { return steps_.empty(); }
    QStringList titles() const;

    std::vector<BoxSeen> boxes;

  private:
    void poll();
    bool handled(QWidget* modal) const;

    std::deque<Step> steps_;
    std::vector<QPointer<QWidget>> handled_;
};

/// Whether `window` is wide enough for its title to show whole in a window manager's title
/// bar: the title a quarter larger than the body's text and in bold, beside an icon and
/// three buttons as tall as the title bar.
bool title_shows_whole(const QWidget& window);
/// Records a message box (fails the test when `modal` is none, and when its title would be
/// cut).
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

/// The events a run sends, made by hand for a window to follow without a run.
core::RunEvent file_started_event(std::size_t index, std::size_t count, const std::string& name,
                                  std::uint64_t size = 0);
core::RunEvent bytes_done_event(std::size_t index, std::size_t count, std::uint64_t done,
                                std::uint64_t size);
core::RunEvent file_failed_event(std::size_t index, std::size_t count, const std::string& name,
                                 const std::string& reason, core::Mode mode = core::Mode::decrypt);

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

/// The window's run controller, found by its object name.
RunController& run_controller(EncryptionApp& window);
/// Triggers the window's menu entry whose action is named `name`.
void trigger(EncryptionApp& window, const char* name);
/// Chooses the dark or the light theme in the View menu.
void choose_theme(EncryptionApp& window, bool dark);

/// The lines of the selection list's display.
QStringList shown_files(const Controls& ui);

/// The entries the recent-locations dialog lists, read by opening and closing it.
QStringList listed_recent_locations(EncryptionApp& window);

/// Holds the window's looks at the disk, each on its own thread, as a slow disk would,
/// until opened.
class DiskGate {
  public:
    void hold();
    void open();
    /// Looks waiting at the gate.
    [[nodiscard]] int waiting() const;
    /// Does `look` once the gate is open (on the look's thread).
    void pass(const std::function<void()>& look);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int waiting_ = 0;
};

/// Whether every look the window began at the disk has been handed back to it.
bool looks_done(QWidget& window);
/// Processes events until the window's looks at the disk are done; whether they are.
bool settle(QWidget& window);

/// Each test starts from cleared settings with a fresh, shown and active window, made
/// with the test's seams (`seams()`).
class UiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Replaces the window by a new one built from the current settings.
    void restart();
    /// The seams a window of the test is made with: the clock reads `now` once it is set
    /// (the system's clock before); "Select Files" and "Select Folder" take the next of
    /// `chooser_answers` (a test failure when none is left); a long run's call for
    /// attention is put in `attention_calls`; every job goes to `jobs`; runs pause for
    /// no time between files and tell the bytes done of every chunk; the looks at the
    /// disk pass `disk_gate`.
    WindowSeams seams();
    /// Types `password` into the password field after clearing it.
    void type_password(const QString& password);
    /// Clicks START.
    void click_start();
    /// Gives the window paths as the command line does, and waits for the looks at them.
    bool open_paths(const std::vector<std::string>& paths);
    /// Clicks `control` and waits for the looks at the disk the click began.
    bool click_and_settle(QWidget* control);

    std::unique_ptr<EncryptionApp> window;
    Controls ui;
    std::optional<qint64> now;
    std::deque<std::function<QStringList(const ChooserRequest&)>> chooser_answers;
    std::vector<std::pair<QString, QString>> attention_calls;
    JobFeed jobs;
    std::shared_ptr<DiskGate> disk_gate = std::make_shared<DiskGate>();
};

}  // namespace ostrivan::testing
