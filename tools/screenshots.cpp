// Renders the documentation screenshots of the desktop interface into a folder.
// Run through tools/make-screenshots.sh, which uses the offscreen platform and a
// throw-away settings folder.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "core/constants.h"
#include "ui/encryption_app.h"
#include "ui/password_generator_dialog.h"

namespace {

bool save(QWidget& widget, const QString& path) {
    widget.show();
    QApplication::processEvents();
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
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
    QDir(samples.path()).mkpath("Photos 2026");
    for (const char* name : {"tax-return-2025.pdf", "contracts.zip"}) {
        QFile file(QDir(samples.path()).filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return 1;
    }

    ostrivan::EncryptionApp window;
    for (const char* name : {"tax-return-2025.pdf", "contracts.zip", "Photos 2026"}) {
        window.files_to_process << QDir(samples.path()).filePath(name);
    }
    window.update_files_display();
    window.password_input->setText("correct-Horse-battery-9");
    bool ok = save(window, out + "/window-dark.png");
    window.set_theme(false);
    ok = save(window, out + "/window-light.png") && ok;

    ostrivan::PasswordGeneratorDialog dialog(&window);
    ok = save(dialog, out + "/password-generator.png") && ok;
    return ok ? 0 : 1;
}
