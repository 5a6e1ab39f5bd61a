/*
 * Builds the start-up picture and steps the messages over it. create_splash() wraps
 * splash_picture() and turns its exceptions into a null pointer, so a caller must check the result
 * before passing it to run_splash_sequence(). Pixmaps need the application object to exist first.
 * The sequence blocks its caller in a local event loop while windows keep repainting.
 */
#include "ui/splash/splash.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <iterator>
#include <stdexcept>

#include "core/constants.h"

namespace ostrivan {
namespace {

constexpr int CANVAS_WIDTH = 800;
constexpr int CANVAS_HEIGHT = 600;
const QColor BACKGROUND(20, 20, 20);

const char* const SKULL[] = {
    "        ___________      ", "       /           \\    ", "      |  O       O  |   ",
    "      |      ^      |   ",  "      |   \\_____/   |   ", "       \\_         _/    ",
    "         |_______|      ",
};

QPixmap blank_canvas() {
    // A new pixmap's contents are undefined until filled.
    QPixmap canvas(CANVAS_WIDTH, CANVAS_HEIGHT);
    canvas.fill(BACKGROUND);
    return canvas;
}

}  // namespace

void draw_splash_texts(QPainter& painter, const QSize& size, bool with_skull) {
    painter.setPen(Qt::white);
    painter.setFont(QFont("Courier", 38, QFont::Bold));
    painter.drawText(QRect(0, 40, size.width(), 60), Qt::AlignCenter, APP_NAME);
    if (with_skull) {
        painter.setFont(QFont("Courier", 14));
        // These positions are fixed for the 800 x 600 canvas, with baselines from 250 to 400; the
        // 7 must match the number of rows in SKULL.
        for (int i = 0; i < 7; ++i) painter.drawText(QPoint(250, 250 + 25 * i), SKULL[i]);
    }
    painter.setFont(QFont("Courier", 14, QFont::Bold));
    painter.drawText(QRect(0, size.height() - 100, size.width(), 50), Qt::AlignCenter, ORG_NAME);
}

// The extern declaration in the header gives this const array external linkage; without it the
// array would be private to this file.
const char* const SPLASH_MESSAGES[4] = {
    "Initializing cryptographic modules...",
    "Loading security protocols...",
    "Preparing encryption engine...",
    "Ready to secure your files...",
};

QPixmap splash_picture(const QString& folder) {
    const QString image_path = QDir(folder).filePath("splash.png");
    const bool have_image = QFileInfo::exists(image_path);
    QPixmap picture;
    if (have_image && picture.load(image_path)) {
        if (picture.size() != QSize(CANVAS_WIDTH, CANVAS_HEIGHT)) {
            // The result can be smaller than the canvas: 1600 x 900 becomes 800 x 450. The texts
            // are therefore placed by the picture's actual size, which puts the footer's band at
            // 350 to 400 there.
            picture = picture.scaled(CANVAS_WIDTH, CANVAS_HEIGHT, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
        }
    } else {
        picture = blank_canvas();
    }
    // A painter cannot be opened on a null pixmap, so this is checked first.
    if (picture.isNull()) throw std::runtime_error("cannot create the splash picture");
    QPainter painter(&picture);
    if (!painter.isActive()) throw std::runtime_error("cannot draw on the splash picture");
    draw_splash_texts(painter, picture.size(), !have_image);
    return picture;
}

std::unique_ptr<QSplashScreen> create_splash(const QString& folder) {
    try {
        auto splash =
            std::make_unique<QSplashScreen>(splash_picture(folder), Qt::WindowStaysOnTopHint);
        splash->setObjectName("splash");
        return splash;
    } catch (const std::exception& e) {
        std::printf("Splash error: %s\n", e.what());
        std::fflush(stdout);
        return nullptr;
    }
}

void run_splash_sequence(QSplashScreen& splash, int step_ms) {
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(step_ms);
    std::size_t shown = 0;
    const auto show_next = [&] {
        // The first message is shown directly, three ticks show the others and the fourth tick
        // ends the loop. At 1350 ms a step that makes 5400 ms, the last message getting its full
        // time.
        if (shown == std::size(SPLASH_MESSAGES)) {
            loop.quit();
            return;
        }
        splash.showMessage(QString(7, QChar('\n')) + SPLASH_MESSAGES[shown++],
                           Qt::AlignBottom | Qt::AlignCenter, Qt::white);
    };
    // The lambda refers to this function's locals, which stay alive because exec() returns only
    // after the loop ends.
    QObject::connect(&timer, &QTimer::timeout, &loop, show_next);
    splash.show();
    show_next();
    timer.start();
    loop.exec();
}

}  // namespace ostrivan
