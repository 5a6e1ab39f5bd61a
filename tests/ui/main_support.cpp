// The desktop tests run the real widgets on Qt's offscreen platform, with the settings
// store in a temporary folder of their own, and a watchdog against forgotten boxes.

#include <gtest/gtest.h>

#include <QApplication>

#include "support.h"
#include "ui/ui_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // All must be in place before the application object exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const ostrivan::testing::TempDir config, runtime;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));

    QApplication app(argc, argv);
    const ostrivan::testing::ModalWatchdog watchdog;
    return RUN_ALL_TESTS();
}
