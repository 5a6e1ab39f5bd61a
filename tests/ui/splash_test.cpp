// The splash picture, drawn or loaded from "splash.png", and the timed start-up messages.

#include <QImage>
#include <QPixmap>
#include <QSplashScreen>

#include "ui/splash.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

const QColor BACKGROUND(20, 20, 20);
const QColor PICTURE_COLOUR(0, 40, 200);

/// Pixels of pure white inside `area`.
int white_pixels(const QImage& image, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += image.pixelColor(x, y) == QColor(Qt::white);
        }
    }
    return count;
}

/// The band between y = top and y = bottom across the full width.
QRect band(const QImage& image, int top, int bottom) {
    return QRect(0, top, image.width(), bottom - top);
}

void expect_corners(const QImage& image, const QColor& colour) {
    const int w = image.width() - 1, h = image.height() - 1;
    for (QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
        EXPECT_EQ(image.pixelColor(corner), colour) << corner.x() << "," << corner.y();
    }
}

/// Title in the band 40-100 and footer in the band from height-100 to height-50.
void expect_title_and_footer(const QImage& image) {
    const int h = image.height();
    EXPECT_GT(white_pixels(image, band(image, 40, 100)), 0) << "title";
    EXPECT_GT(white_pixels(image, band(image, h - 100, h - 50)), 0) << "footer";
    EXPECT_EQ(white_pixels(image, band(image, 0, 40)), 0);
    EXPECT_EQ(white_pixels(image, band(image, h - 50, h)), 0);
}

const QRect SKULL_AREA(250, 230, 550, 180);

TEST(Splash, DrawnCanvasHasTitleSkullAndFooter) {
    TempDir empty;
    const QImage image = splash_picture(QString::fromStdString(empty.path())).toImage();
    ASSERT_EQ(image.size(), QSize(800, 600));
    expect_corners(image, BACKGROUND);
    expect_title_and_footer(image);
    EXPECT_GT(white_pixels(image, SKULL_AREA), 0) << "skull";
    EXPECT_EQ(white_pixels(image, QRect(0, 230, 250, 180)), 0) << "skull starts at x = 250";
    EXPECT_EQ(white_pixels(image, band(image, 100, 225)), 0);
    EXPECT_EQ(white_pixels(image, band(image, 415, 500)), 0);
}

struct PictureCase {
    QSize given;
    QSize result;
};

TEST(Splash, PictureIsScaledToFitWithTitleAndFooterButNoSkull) {
    for (const auto& c :
         {PictureCase{{800, 600}, {800, 600}}, PictureCase{{1600, 1200}, {800, 600}},
          PictureCase{{1000, 500}, {800, 400}}}) {
        SCOPED_TRACE(std::to_string(c.given.width()) + "x" + std::to_string(c.given.height()));
        TempDir folder;
        QImage given(c.given, QImage::Format_RGB32);
        given.fill(PICTURE_COLOUR);
        ASSERT_TRUE(given.save(QString::fromStdString(folder / "splash.png"), "PNG"));
        const QImage image = splash_picture(QString::fromStdString(folder.path())).toImage();
        ASSERT_EQ(image.size(), c.result);
        expect_corners(image, PICTURE_COLOUR);
        expect_title_and_footer(image);
        EXPECT_EQ(white_pixels(image, band(image, 100, image.height() - 100)), 0) << "no skull";
    }
}

TEST(Splash, UnreadablePictureGivesThePlainCanvasWithoutSkull) {
    TempDir folder;
    write_file(folder / "splash.png", "this is not an image");
    const QImage image = splash_picture(QString::fromStdString(folder.path())).toImage();
    ASSERT_EQ(image.size(), QSize(800, 600));
    expect_corners(image, BACKGROUND);
    expect_title_and_footer(image);
    EXPECT_EQ(white_pixels(image, band(image, 100, 500)), 0) << "no skull";
}

TEST(Splash, ScreenShowsThePictureAndStaysOnTop) {
    TempDir empty;
    const QString folder = QString::fromStdString(empty.path());
    const auto splash = create_splash(folder);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash->pixmap().toImage(), splash_picture(folder).toImage());
}

TEST(Splash, SequenceShowsFourMessagesWithAPauseAfterEach) {
    TempDir empty;
    const auto splash = create_splash(QString::fromStdString(empty.path()));
    ASSERT_NE(splash, nullptr);
    std::vector<int> pauses;
    QStringList messages;
    std::vector<QImage> shown;
    run_splash_sequence(*splash, [&](int ms) {
        pauses.push_back(ms);
        messages << splash->message();
        EXPECT_TRUE(splash->isVisible());
        shown.push_back(splash->grab().toImage());
    });
    EXPECT_EQ(pauses, std::vector<int>(4, 1350));
    const QString feeds(7, '\n');
    EXPECT_EQ(messages, (QStringList{feeds + "Initializing cryptographic modules...",
                                     feeds + "Loading security protocols...",
                                     feeds + "Preparing encryption engine...",
                                     feeds + "Ready to secure your files..."}));
    // White text at the bottom, centred; the picture itself has nothing there.
    const QImage picture = splash->pixmap().toImage();
    ASSERT_EQ(white_pixels(picture, QRect(0, 560, 800, 40)), 0);
    for (const QImage& image : shown) {
        ASSERT_EQ(image.size(), QSize(800, 600));
        EXPECT_GT(white_pixels(image, QRect(250, 560, 300, 40)), 0);
        EXPECT_EQ(white_pixels(image, QRect(0, 560, 200, 40)), 0);
        EXPECT_EQ(white_pixels(image, QRect(600, 560, 200, 40)), 0);
    }
}

}  // namespace
}  // namespace ostrivan::testing
