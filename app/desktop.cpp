#include "app/desktop.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "app/secret_memory.h"
#include "app/startup.h"
#include "app/stop_signals.h"
#include "core/base/messages.h"
#include "core/constants.h"
#include "core/crypto/self_test.h"
#include "job/crypto_worker.h"
#include "ui/base/message_box.h"
#include "ui/splash/splash.h"
#include "ui/window/encryption_app.h"

namespace ostrivan {
namespace {

constexpr char CONSOLE_HINT[] = "for the console mode, see: ostrivan --cli --help";

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

/// Qt ends the process with an abort when no platform can be opened; a missing
/// display is better told in words.
bool display_available() {
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

/// Descriptors the window needs free to start, beyond the standard streams and the
/// signal pipe: on X it started with 7 and no fewer (measured; offscreen with 3), and a
/// desktop bus, an input method and the first run take some more.
constexpr std::size_t DESCRIPTORS_TO_START = 32;

/// Fails the start-up unless DESCRIPTORS_TO_START more descriptors can be opened: short
/// of one while it starts, the toolkit ends the process with an abort. `open_fd` is any
/// open descriptor, copied to take up the room.
void require_descriptors(int open_fd) {
    std::array<int, DESCRIPTORS_TO_START> copies{};
    copies.fill(-1);
    int error = 0;
    for (int& copy : copies) {
        copy = ::fcntl(open_fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            error = errno;
            break;
        }
    }
    for (const int copy : copies) {
        if (copy >= 0) ::close(copy);
    }
    if (error != 0) throw std::system_error(error, std::generic_category(), "descriptors");
}

/// Whether any argument is `long_name` or `short_name`.
bool asks_for(int argc, char** argv, const char* long_name, const char* short_name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], long_name) == 0) return true;
        if (short_name != nullptr && std::strcmp(argv[i], short_name) == 0) return true;
    }
    return false;
}

}  // namespace

void end_runs_on_stop_signal(QObject& window, const StopSignals& signals) {
    auto* notifier = new QSocketNotifier(signals.notifier(), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        const auto jobs = window.findChildren<CryptoWorker*>();
        for (CryptoWorker* job : jobs) job->request_stop();
        for (CryptoWorker* job : jobs) job->wait();
        StopSignals::end_by(StopSignals::caught());
    });
}

int run_desktop(int argc, char** argv) {
    // Asked for help or the version, the program answers and opens no window (and
    // needs no display to answer).
    if (asks_for(argc, argv, "--help", "-h")) {
        std::printf(
            "%s opens its window, with the files and folders given as arguments "
            "chosen; %s\n",
            APP_NAME, CONSOLE_HINT);
        return 0;
    }
    if (asks_for(argc, argv, "--version", nullptr)) {
        std::printf("%s %s\n", APP_NAME, VERSION);
        return 0;
    }
    if (!display_available()) {
        std::fprintf(stderr, "ostrivan: no display to open the window on; %s\n", CONSOLE_HINT);
        return 1;
    }
    // Until the event loop runs, no run can have begun and nothing needs cleaning up:
    // a stop signal ends the program at once, wherever its start-up may be waiting.
    StopSignals stop_signals(SignalAction::end_at_once);
    require_descriptors(stop_signals.notifier());
    protect_secret_memory();
    // Every argument is a path the user chose: Qt is handed none of them, so that a file
    // named like one of Qt's own options ("-reverse", "-stylesheet x") is chosen, not
    // obeyed.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORG_NAME);

    if (auto failure = core::run_self_test()) {
        show_message_box(nullptr, BoxStyle::standard, QMessageBox::Critical,
                         core::msg::SELF_TEST_FAILED,
                         QString::fromStdString(core::self_test_failure(*failure)));
        return 1;
    }
    auto splash = create_splash(QApplication::applicationDirPath());
    if (splash) run_splash_sequence(*splash);
    EncryptionApp window;
    end_runs_on_stop_signal(window, stop_signals);
    // "ostrivan PATH..." (a file manager's "open with") starts with those paths chosen,
    // as the bytes they were given.
    window.open_paths(std::vector<std::string>(argv + 1, argv + argc));
    window.show();
    if (splash) splash->finish(&window);
    // From here a signal reaches the event loop, which stops the window's run cleanly.
    stop_signals.set_action(SignalAction::stop_cleanly);
    start_up_done();
    return QApplication::exec();
}

}  // namespace ostrivan
