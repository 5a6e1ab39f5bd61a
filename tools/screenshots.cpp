// Renders the documentation screenshots of the desktop interface into a folder: the
// window in both themes, the password generator, its choices side by side in both themes
// (radio buttons, check boxes and a spin box, chosen and not), a run in progress and the
// Error box of a run with failed files, its details shown. With a file name after the folder, only
// the window as it opens on the current screen, into that file (for small and scaled
// screens). Run through tools/make-screenshots.sh, which uses the offscreen platform with
// screens of chosen sizes and a throw-away settings folder.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>

#include "core/constants.h"
#include "ui/base/background.h"
#include "ui/password/clipboard_guard.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/run/run_controller.h"
#include "ui/window/encryption_app.h"
#include "ui/window/window_seams.h"

namespace {

bool save(QWidget& widget, const QString& path) {
    widget.show();
    QApplication::processEvents();
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    std::fflush(stdout);
    return ok;
}

bool wait_for(const std::function<bool()>& done);

/// Drops `paths` onto the window, as the user would, and waits for its looks at them.
void drop(ostrivan::EncryptionApp& window, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& path : paths) urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
    const auto* background = window.findChild<ostrivan::Background*>("background");
    wait_for([background] { return background == nullptr || background->pending() == 0; });
}

/// Runs `handle` on the next modal widget to come up (polled, as it opens inside a
/// nested event loop).
void on_next_modal(std::function<void(QWidget*)> handle) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, handle = std::move(handle)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        handle(modal);
    });
    timer->start(20);
}

void press(QWidget* modal, QMessageBox::StandardButton button) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(button)->click();
}

/// Processes events until `done` holds (at most a minute).
bool wait_for(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

template <class T>
T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(name);
}

/// The window's mode and options and the generator's choices, one above the other, on
/// the window's colour: each kind of choice both chosen and not, in the current theme.
bool save_choices(ostrivan::EncryptionApp& window, QWidget& generator, const QString& path) {
    generator.show();
    QApplication::processEvents();
    const QList<QWidget*> parts = {child<QRadioButton>(window, "encrypt_radio")->parentWidget(),
                                   child<QCheckBox>(window, "compress_check")->parentWidget(),
                                   &generator};
    const int margin = 12;
    int width = 0, height = margin;
    for (QWidget* part : parts) {
        width = std::max(width, part->width());
        height += part->height() + margin;
    }
    QImage image(width + 2 * margin, height, QImage::Format_RGB32);
    image.fill(window.palette().color(QPalette::Window));
    QPainter painter(&image);
    int y = margin;
    for (QWidget* part : parts) {
        painter.drawPixmap(margin, y, part->grab());
        y += part->height() + margin;
    }
    painter.end();
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(ostrivan::APP_NAME);
    QApplication::setOrganizationName(ostrivan::ORG_NAME);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs");
    QDir().mkpath(out);

    QTemporaryDir samples;
    const QDir dir(samples.path());
    dir.mkpath("Photos 2026");
    for (const char* name : {"tax-return-2025.pdf", "contracts.zip", "Photos 2026/beach.jpg"}) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write("sample contents\n") < 0) return 1;
    }
    const QStringList chosen = {dir.filePath("tax-return-2025.pdf"), dir.filePath("contracts.zip"),
                                dir.filePath("Photos 2026")};

    // The run shown in progress is held at the start of its second file, and its clock
    // stands where the events sent to it say.
    qint64 now = 0;
    bool hold_second_file = true;
    QSemaphore held, go;
    ostrivan::WindowSeams seams;
    seams.clock = [&now] { return now; };
    seams.run.job_made = [&](ostrivan::CryptoWorker& job) {
        if (!hold_second_file) return;
        QObject::connect(
            &job, &ostrivan::CryptoWorker::run_event, &job,
            [&, gui = job.thread()](const ostrivan::core::RunEvent& event) {
                if (QThread::currentThread() == gui ||
                    event.kind != ostrivan::core::EventKind::file_started || event.index != 1) {
                    return;
                }
                held.release();
                go.acquire();
            },
            Qt::DirectConnection);
    };
    ostrivan::EncryptionApp window(seams);
    drop(window, chosen);
    auto* password = child<QLineEdit>(window, "password_input");
    password->setText("correct-Horse-battery-9");
    if (argc > 2) {  // the window as it opens on this screen, and nothing else
        window.show();
        const QString name = QString::fromLocal8Bit(argv[2]);
        return save(window, out + "/" + name) ? 0 : 1;
    }
    window.resize(900, window.height());  // the usual width, whatever the offscreen screen's
    bool ok = save(window, out + "/window-dark.png");
    ostrivan::ClipboardGuard clipboard(ostrivan::core::steady_milliseconds);
    // Each kind of choice chosen and not: Encrypt, not Decrypt; one option and one set of
    // characters left out.
    child<QCheckBox>(window, "compress_check")->setChecked(true);
    for (const char* theme : {"dark", "light"}) {
        if (QString(theme) == "light") child<QAction>(window, "light_mode_action")->trigger();
        ostrivan::PasswordGeneratorDialog dialog(clipboard, &window);
        dialog.use_special->setChecked(false);
        ok = save_choices(window, dialog, out + "/choices-" + theme + ".png") && ok;
    }
    child<QCheckBox>(window, "compress_check")->setChecked(false);
    ok = save(window, out + "/window-light.png") && ok;
    {
        ostrivan::PasswordGeneratorDialog dialog(clipboard, &window);
        ok = save(dialog, out + "/password-generator.png") && ok;
    }

    // A run held at the start of its second file, shown as a large file reports itself.
    child<QAction>(window, "dark_mode_action")->trigger();
    auto* run = child<ostrivan::RunController>(window, "run_controller");
    bool run_done = false;
    on_next_modal([&](QWidget* modal) {  // the outcome of the run
        press(modal, QMessageBox::Ok);
        run_done = true;
    });
    child<QPushButton>(window, "process_btn")->click();
    ok = wait_for([&] { return held.available() > 0; }) && ok;
    QApplication::processEvents();
    // The events of a large file, second of four: 41% at 310 MB/s, 12 s left.
    const std::uint64_t size = 6'305'084'746;
    ostrivan::core::RunEvent event;
    event.kind = ostrivan::core::EventKind::run_sized;
    event.count = 4;
    event.size = size;
    run->show_progress_or_outcome(event);
    event.kind = ostrivan::core::EventKind::file_started;
    event.index = 1;
    event.name = "contracts.zip";
    run->show_progress_or_outcome(event);
    now = 8338;
    event.kind = ostrivan::core::EventKind::bytes_done;
    event.done = 2'585'084'746;
    run->show_progress_or_outcome(event);
    ok = save(window, out + "/run-in-progress.png") && ok;
    hold_second_file = false;  // the next run goes straight through
    go.release();
    ok = wait_for([&] { return run_done; }) && ok;

    // The containers just made, opened with a wrong password: every file fails.
    QStringList containers;
    for (const char* name : {"tax-return-2025.pdf.enc", "contracts.zip.enc"}) {
        containers << dir.filePath(name);
    }
    drop(window, containers);
    child<QRadioButton>(window, "decrypt_radio")->click();
    password->setText("not-the-password");
    bool box_done = false;
    on_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>{}) {
            if (box->buttonRole(button) == QMessageBox::ActionRole) button->click();  // details
        }
        QApplication::processEvents();
        ok = save(*modal, out + "/error-details.png") && ok;
        press(modal, QMessageBox::Ok);
        box_done = true;
    });
    child<QPushButton>(window, "process_btn")->click();
    ok = wait_for([&] { return box_done; }) && ok;
    return ok ? 0 : 1;
}
