#include "ui/ui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "core/constants.h"

namespace ostrivan::testing {
namespace {

constexpr int POLL_MS = 10;
constexpr int WATCHDOG_TICK_MS = 200;
constexpr qint64 WATCHDOG_LIMIT_MS = 5000;

QElapsedTimer& clock() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer;
}

}  // namespace

ModalScript::ModalScript() {
    QTimer::singleShot(POLL_MS, this, [this] { poll(); });
}

ModalScript::~ModalScript() {
    if (!steps_.empty()) ADD_FAILURE() << steps_.size() << " expected modal(s) never came up";
}

ModalScript& ModalScript::then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

ModalScript& ModalScript::answer(QMessageBox::StandardButton button) {
    return then([this, button](QWidget* modal) {
        boxes.push_back(record_box(modal));
        auto* box = qobject_cast<QMessageBox*>(modal);
        QAbstractButton* target = box ? box->button(button) : nullptr;
        if (!target) {
            ADD_FAILURE() << "box \"" << boxes.back().title.toStdString() << "\" has no button "
                          << button;
            dismiss(modal);
            return;
        }
        QTest::mouseClick(target, Qt::LeftButton);
    });
}

QStringList ModalScript::titles() const {
    QStringList result;
    for (const auto& box : boxes) result << box.title;
    return result;
}

bool ModalScript::handled(QWidget* modal) const {
    return std::any_of(handled_.begin(), handled_.end(),
                       [modal](const QPointer<QWidget>& seen) { return seen == modal; });
}

void ModalScript::poll() {
    // The next poll is armed first: the step below may block in a nested event loop.
    QTimer::singleShot(POLL_MS, this, [this] { poll(); });
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || handled(modal)) return;
    handled_.emplace_back(modal);
    if (steps_.empty()) {
        ADD_FAILURE() << "unexpected modal \"" << modal->windowTitle().toStdString()
                      << "\": " << record_box(modal).text.toStdString();
        dismiss(modal);
        return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(modal);
}

BoxSeen record_box(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        ADD_FAILURE() << "expected a message box, got "
                      << (modal ? modal->metaObject()->className() : "nothing");
        return {modal ? modal->windowTitle() : QString(), QString(), QMessageBox::NoIcon};
    }
    return {box->windowTitle(), box->text(), box->icon()};
}

void dismiss(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else if (modal) {
        modal->close();
    }
}

ModalWatchdog::ModalWatchdog() {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { check(); });
    timer->start(WATCHDOG_TICK_MS);
}

void ModalWatchdog::check() {
    QWidget* modal = QApplication::activeModalWidget();
    const qint64 now = clock().elapsed();
    if (modal != seen_) {
        seen_ = modal;
        seen_since_ms_ = now;
        return;
    }
    if (!modal || now - seen_since_ms_ < WATCHDOG_LIMIT_MS) return;
    ADD_FAILURE() << "modal \"" << modal->windowTitle().toStdString()
                  << "\" left open; closed by the watchdog";
    dismiss(modal);
    seen_ = nullptr;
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
    return condition();
}

bool drop_urls(QWidget& window, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return enter.isAccepted();
}

bool drop_paths(QWidget& window, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const auto& path : paths) {
        // Percent-encoded bytes, so names that are not valid UTF-8 travel as they are.
        const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
        urls << QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
    }
    return drop_urls(window, urls);
}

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

void UiTest::SetUp() {
    QSettings(ORG_NAME, APP_NAME).clear();
    window = std::make_unique<EncryptionApp>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void UiTest::TearDown() {
    window.reset();
    QSettings(ORG_NAME, APP_NAME).clear();
}

void UiTest::restart() {
    window.reset();
    window = std::make_unique<EncryptionApp>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void UiTest::type_password(const QString& password) {
    window->password_input->clear();
    QTest::keyClicks(window->password_input, password);
}

void UiTest::click_start() {
    QTest::mouseClick(window->process_btn, Qt::LeftButton);
}

}  // namespace ostrivan::testing
