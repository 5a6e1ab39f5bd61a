/*
 * Drives the real window from test code: synthetic clicks, keys and drops go in, and modal widgets
 * that would block the test are answered. Modals are handled from timers, because the call that
 * opens one may not return until it closes; a script must therefore exist, with its steps queued,
 * before the click that brings the modal up. Waiting runs an event loop in wait_until, on which
 * settle and the drop, open and click helpers build. The fixture joins these: restart builds a
 * window from the seams and looks its controls up afresh, and TearDown opens the disk gate before
 * the window goes.
 */
#include "ui/ui_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "core/constants.h"
#include "ui/base/background.h"

namespace ostrivan::testing {
namespace {

constexpr int POLL_MS = 10;
constexpr int WATCHDOG_TICK_MS = 200;
// Measured from the tick that first sees the modal. With a tick each 200 ms, a modal is closed
// roughly 5.0 to 5.4 seconds after it came up.
constexpr qint64 WATCHDOG_LIMIT_MS = 5000;

// Starts at the first call and then runs on for the whole program, so only differences between two
// readings mean anything.
QElapsedTimer& clock() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer;
}

}  // namespace

// The timer fires only once an event loop runs, which may be the modal's own; steps added right
// after construction are therefore in place in time.
ModalScript::ModalScript() {
    QTimer::singleShot(POLL_MS, this, [this] { poll(); });
}

// A step that never ran means an expected modal did not appear, which would otherwise pass
// unnoticed.
ModalScript::~ModalScript() {
    if (!steps_.empty()) ADD_FAILURE() << steps_.size() << " expected modal(s) never came up";
}

ModalScript& ModalScript::then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

ModalScript& ModalScript::answer(QMessageBox::StandardButton button) {
    return then([this, button](QWidget* modal) {
        // Recorded before the click, since the click may close the box and its texts could then no
        // longer be read.
        boxes.push_back(record_box(modal));
        auto* box = qobject_cast<QMessageBox*>(modal);
        QAbstractButton* target = box ? box->button(button) : nullptr;
        if (!target) {
            ADD_FAILURE() << "box \"" << boxes.back().title.toStdString() << "\" has no button "
                          << button;
            // The box is closed even on failure, so the call that opened it returns and the test
            // goes on to report.
            dismiss(modal);
            return;
        }
        QTest::mouseClick(target, Qt::LeftButton);
    });
}

ModalScript& ModalScript::press_enter() {
    return then([this](QWidget* modal) {
        boxes.push_back(record_box(modal));
        QTest::keyClick(modal, Qt::Key_Return);
    });
}

// Adds nothing to `boxes`, so indexes there count only the steps that record a message box. The
// title is checked as well as the fields, and a wrong dialog is closed rather than typed into.
ModalScript& ModalScript::type_again(const QString& password) {
    return then([password](QWidget* modal) {
        auto* field = modal->findChild<QLineEdit*>("confirm_password_input");
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        if (!field || !buttons || modal->windowTitle() != "Confirm Password") {
            ADD_FAILURE() << "expected the \"Confirm Password\" dialog, got \""
                          << modal->windowTitle().toStdString() << '"';
            dismiss(modal);
            return;
        }
        QTest::keyClicks(field, password);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
}

QStringList ModalScript::titles() const {
    QStringList result;
    for (const auto& box : boxes) result << box.title;
    return result;
}

// A QPointer turns null when its widget is destroyed, so a new modal that happens to get the same
// address is not taken for one already handled.
bool ModalScript::handled(QWidget* modal) const {
    return std::any_of(handled_.begin(), handled_.end(),
                       [modal](const QPointer<QWidget>& seen) { return seen == modal; });
}

void ModalScript::poll() {
    // The next poll is armed first: the step below may block in a nested event loop.
    QTimer::singleShot(POLL_MS, this, [this] { poll(); });
    QWidget* modal = QApplication::activeModalWidget();
    // A modal stays active until it closes, perhaps over several polls, and becomes active again
    // when one nested in it closes. Without the handled check it would use up a step meant for a
    // later modal.
    if (!modal || !modal->isVisible() || handled(modal)) return;
    // Marked before the step runs, because polls go on inside a nested event loop the step may
    // start.
    handled_.emplace_back(modal);
    if (steps_.empty()) {
        ADD_FAILURE() << "unexpected modal \"" << modal->windowTitle().toStdString()
                      << "\": " << record_box(modal).text.toStdString();
        dismiss(modal);
        return;
    }
    // Taken off the queue before it is run, so a nested poll finds the following step at the front
    // and not this one again. It also means finished() is true as soon as the last step begins,
    // not when it returns.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(modal);
}

bool title_shows_whole(const QWidget& window) {
    // A window manager's title: a quarter larger than the body's text, in bold, beside an
    // icon and three buttons as tall as the title bar.
    QFont title = window.font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.25);
    const int bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    // The four bar heights stand for the icon and the three buttons: a title 200 pixels wide with
    // a bar of 30 needs a window of at least 320.
    return window.width() >= QFontMetrics(title).horizontalAdvance(window.windowTitle()) + 4 * bar;
}

BoxSeen record_box(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box) {
        // A cut title is a non-fatal failure, so the box is still recorded and the script can
        // still answer it.
        EXPECT_TRUE(title_shows_whole(*box)) << "the title \"" << box->windowTitle().toStdString()
                                             << "\" is cut in a box " << box->width() << " wide";
    }
    if (!box) {
        ADD_FAILURE() << "expected a message box, got "
                      << (modal ? modal->metaObject()->className() : "nothing");
        return {
            modal ? modal->windowTitle() : QString(), QString(), QMessageBox::NoIcon, {}, {}, {}};
    }
    QPushButton* default_button = box->defaultButton();
    return {box->windowTitle(),
            box->text(),
            box->icon(),
            default_button ? box->standardButton(default_button) : QMessageBox::NoButton,
            box->detailedText(),
            box->informativeText()};
}

void dismiss(QWidget* modal) {
    // reject() ends a dialog's exec() with the rejected result. A null `modal` falls through both
    // branches and nothing happens.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else if (modal) {
        modal->close();
    }
}

// The timer repeats and is served by nested event loops too, so it still fires while a modal
// blocks the test's own code.
ModalWatchdog::ModalWatchdog() {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { check(); });
    timer->start(WATCHDOG_TICK_MS);
}

void ModalWatchdog::check() {
    QWidget* modal = QApplication::activeModalWidget();
    const qint64 now = clock().elapsed();
    // Any change of the active modal restarts the count, including a nested one opening or
    // closing; only an unbroken stretch with the same widget on top adds up to the limit.
    if (modal != seen_) {
        seen_ = modal;
        seen_since_ms_ = now;
        return;
    }
    if (!modal || now - seen_since_ms_ < WATCHDOG_LIMIT_MS) return;
    ADD_FAILURE() << "modal \"" << modal->windowTitle().toStdString()
                  << "\" left open; closed by the watchdog";
    dismiss(modal);
    // Forgetting the modal makes the next tick count from zero, so one that refuses to close is
    // reported again after another full limit and not at every tick.
    seen_ = nullptr;
}

core::RunEvent file_started_event(std::size_t index, std::size_t count, const std::string& name,
                                  std::uint64_t size) {
    core::RunEvent event;
    event.kind = core::EventKind::file_started;
    event.index = index;
    event.count = count;
    event.name = name;
    event.path = name;
    event.size = size;
    return event;
}

// Starts from a file_started event with an empty name, so `path` is empty too; a receiver can tell
// the file only by its index.
core::RunEvent bytes_done_event(std::size_t index, std::size_t count, std::uint64_t done,
                                std::uint64_t size) {
    core::RunEvent event = file_started_event(index, count, "", size);
    event.kind = core::EventKind::bytes_done;
    event.done = done;
    return event;
}

core::RunEvent file_failed_event(std::size_t index, std::size_t count, const std::string& name,
                                 const std::string& reason, core::Mode mode) {
    core::RunEvent event = file_started_event(index, count, name);
    event.kind = core::EventKind::file_failed;
    event.reason = reason;
    event.mode = mode;
    return event;
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
    if (condition()) return true;
    // A real event loop, so queued reports are handled the moment they arrive.
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || timer.elapsed() > timeout_ms) loop.quit();
    });
    check.start(5);
    loop.exec();
    // The condition is asked once more, so one that comes true right at the limit still counts,
    // while one that held only for a moment reads as false. It must bear being called repeatedly.
    return condition();
}

// A window with no widget named "background" has nothing to wait for and counts as done.
bool looks_done(QWidget& window) {
    const auto* background = window.findChild<Background*>("background");
    return background == nullptr || background->pending() == 0;
}

bool settle(QWidget& window) {
    return wait_until([&] { return looks_done(window); });
}

bool drop_urls(QWidget& window, const QList<QUrl>& urls, bool wait_for_looks) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // The wait comes first, so looks are waited for even if the drag was refused. False means
    // either that the wait ran out or that the window did not accept the drag.
    return (!wait_for_looks || settle(window)) && enter.isAccepted();
}

bool drop_paths(QWidget& window, const std::vector<std::string>& paths, bool wait_for_looks) {
    QList<QUrl> urls;
    for (const auto& path : paths) {
        // Percent-encoded bytes, so names that are not valid UTF-8 travel as they are.
        const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
        urls << QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
    }
    return drop_urls(window, urls, wait_for_looks);
}

// Aims at the indicator, because the middle of a wide check box can lie beyond its label, where a
// click does not toggle it.
void click_check_box(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

QStringList stored_recent_locations() {
    return QSettings(ORG_NAME, APP_NAME).value("recent_locations").toStringList();
}

namespace {

// Matches both the type and the object name. A miss leaves the field null and clears `complete`,
// so one call reports all missing controls and restart() then stops the test.
template <class T>
void find(EncryptionApp& window, Controls& c, T*& field, const char* name) {
    field = window.findChild<T*>(name);
    if (field) return;
    ADD_FAILURE() << "no control named " << name;
    c.complete = false;
}

}  // namespace

Controls find_controls(EncryptionApp& window) {
    Controls c;
    find(window, c, c.encrypt_radio, "encrypt_radio");
    find(window, c, c.decrypt_radio, "decrypt_radio");
    find(window, c, c.password_input, "password_input");
    find(window, c, c.show_password_btn, "show_password_btn");
    find(window, c, c.generate_pwd_btn, "generate_pwd_btn");
    find(window, c, c.strength_label, "strength_label");
    find(window, c, c.compress_check, "compress_check");
    find(window, c, c.shred_check, "shred_check");
    find(window, c, c.hmac_check, "hmac_check");
    find(window, c, c.select_files_btn, "select_files_btn");
    find(window, c, c.select_folder_btn, "select_folder_btn");
    find(window, c, c.recent_btn, "recent_btn");
    find(window, c, c.clear_btn, "clear_btn");
    find(window, c, c.files_display, "files_display");
    find(window, c, c.progress_bar, "progress_bar");
    find(window, c, c.status_label, "status_label");
    find(window, c, c.process_btn, "process_btn");
    find(window, c, c.light_mode_action, "light_mode_action");
    find(window, c, c.dark_mode_action, "dark_mode_action");
    return c;
}

RunController& run_controller(EncryptionApp& window) {
    auto* run = window.findChild<RunController*>("run_controller");
    // A reference cannot stand for a missing controller, so this throws where the other lookups
    // record a failure.
    if (run == nullptr) throw std::logic_error("the window has no run controller");
    return *run;
}

void trigger(EncryptionApp& window, const char* name) {
    auto* action = window.findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    if (action) action->trigger();
}

void choose_theme(EncryptionApp& window, bool dark) {
    trigger(window, dark ? "dark_mode_action" : "light_mode_action");
}

// An empty display gives a list of one empty string, not an empty list.
QStringList shown_files(const Controls& ui) {
    return ui.files_display->toPlainText().split('\n');
}

QStringList listed_recent_locations(EncryptionApp& window) {
    QStringList listed;
    ModalScript script;
    script.then([&listed](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("recent_list");
        EXPECT_NE(list, nullptr);
        for (int i = 0; list && i < list->count(); ++i) listed << list->item(i)->text();
        dismiss(dialog);
    });
    // The step is queued first, as the list is filled while this click is still being handled;
    // returning `listed` straight after relies on the click not returning before the dialog has
    // closed.
    QTest::mouseClick(window.findChild<QPushButton*>("recent_btn"), Qt::LeftButton);
    return listed;
}

void DiskGate::hold() {
    const std::lock_guard lock(mutex_);
    held_ = true;
}

// Wakes every waiting look at once. A later hold() stops only looks that have not yet passed.
void DiskGate::open() {
    const std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
}

int DiskGate::waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_;
}

void DiskGate::pass(const std::function<void()>& look) {
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // With the gate open the wait returns without releasing the mutex, so waiting() never
        // counts a look that was not held.
        changed_.wait(lock, [this] { return !held_; });
        --waiting_;
    }
    // Runs after the lock is released, so looks can overlap and hold(), open() and waiting() do
    // not block behind a slow one.
    look();
}

void UiTest::SetUp() {
    QSettings(ORG_NAME, APP_NAME).clear();
    restart();
}

void UiTest::TearDown() {
    // Looks still held are let go before the window is destroyed, so no thread stays blocked at
    // the gate. Settings are cleared last, to wipe anything written as the window closes.
    disk_gate->open();
    window.reset();
    QSettings(ORG_NAME, APP_NAME).clear();
}

// Most seams read the fixture's members when called, not when made, so a test can set `now` or add
// chooser answers after the window is built. They hold `this`, so the window must not outlive the
// fixture.
WindowSeams UiTest::seams() {
    WindowSeams seams;
    seams.clock = [this] { return now ? *now : core::steady_milliseconds(); };
    seams.choose_paths = [this](QWidget*, const ChooserRequest& request) {
        if (chooser_answers.empty()) {
            ADD_FAILURE() << "a chooser with no answer: " << request.caption.toStdString();
            return QStringList();
        }
        auto answer = std::move(chooser_answers.front());
        chooser_answers.pop_front();
        return answer(request);
    };
    seams.run.call_for_attention = [this](const QString& title, const QString& text) {
        attention_calls.emplace_back(title, text);
    };
    seams.run.job_made = [this](CryptoWorker& job) { Q_EMIT jobs.made(&job); };
    // Each call a quarter of a second later: every chunk's bytes done are told.
    auto run_ms = std::make_shared<std::atomic<std::int64_t>>(0);
    // fetch_add returns the old value, so the readings are 250, 500, 750 and so on. The counter is
    // shared by copies of the lambda and atomic, and each call to seams() starts a new one.
    seams.run.timing.clock = [run_ms] { return run_ms->fetch_add(250) + 250; };
    seams.run.timing.pause = [] {};
    // Holds its own share of the gate, which therefore lives as long as any look that may still
    // pass it.
    seams.around_disk_look = [gate = disk_gate](const std::function<void()>& look) {
        gate->pass(look);
    };
    return seams;
}

void UiTest::restart() {
    // The old window is gone before the new one reads the settings. Control pointers a test took
    // from it dangle from here on; `ui` is filled again below.
    window.reset();
    window = std::make_unique<EncryptionApp>(seams());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ui = find_controls(*window);
    ASSERT_TRUE(ui.complete);
}

// Keys are sent one by one, so the window sees the text change at each character as with real
// typing.
void UiTest::type_password(const QString& password) {
    ui.password_input->clear();
    QTest::keyClicks(ui.password_input, password);
}

void UiTest::click_start() {
    QTest::mouseClick(ui.process_btn, Qt::LeftButton);
}

bool UiTest::open_paths(const std::vector<std::string>& paths) {
    window->open_paths(paths);
    return settle(*window);
}

bool UiTest::click_and_settle(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton);
    return settle(*window);
}

}  // namespace ostrivan::testing
