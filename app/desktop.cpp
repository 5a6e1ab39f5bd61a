#include "app/desktop.h"

#include <QApplication>
#include <QThread>

#include "core/constants.h"
#include "core/self_test.h"
#include "ui/encryption_app.h"
#include "ui/message_box.h"
#include "ui/splash.h"

namespace ostrivan {

int run_desktop(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORG_NAME);

    if (auto failure = core::run_self_test()) {
        show_message_box(nullptr, BoxStyle::standard, QMessageBox::Critical, "Self-test failed",
                         QString::fromStdString(*failure) +
                             ". The crypto library misbehaves; the program will not encrypt or "
                             "decrypt anything.");
        return 1;
    }
    auto splash = create_splash(QApplication::applicationDirPath());
    if (splash) {
        run_splash_sequence(*splash,
                            [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
    }
    EncryptionApp window;
    window.show();
    if (splash) splash->finish(&window);
    return QApplication::exec();
}

}  // namespace ostrivan
