#include "app/desktop.h"

#include <QApplication>
#include <QThread>

#include "app/constants.h"
#include "ui/encryption_app.h"
#include "ui/splash.h"

namespace ostrivan {

int run_desktop(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORG_NAME);

    auto splash = create_splash(QApplication::applicationDirPath());
    if (splash) run_splash_sequence(*splash, [](int ms) { QThread::msleep(ms); });
    EncryptionApp window;
    window.show();
    if (splash) splash->finish(&window);
    return QApplication::exec();
}

}  // namespace ostrivan
