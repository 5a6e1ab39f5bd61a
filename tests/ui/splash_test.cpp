// The splash picture, drawn or loaded from "splash.png", and the start-up messages, timed
// with the event loop running.
// What is drawn is checked through a recording paint device (texts, fonts, colours,
// placement by the font's own metrics) and through regions of the picture, never
// through glyph positions, so the fonts installed do not matter.

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

#include <algorithm>

#include "ui/splash/splash.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

const QColor BACKGROUND(20, 20, 20);
const QColor PICTURE_COLOUR(0, 40, 200);

/// One text as drawn: its characters, font, colour and baseline origin.
struct DrawnText {
    QString text;
    QFont font;
    QColor colour;
    QPointF origin;
};

/// A paint device that draws nothing and records the texts drawn on it.
class TextRecorder : public QPaintDevice {
  public:
    explicit TextRecorder(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<DrawnText>& texts() const { return engine_.texts; }

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            case PdmNumColors:
                return INT_MAX;
            default:
                return 96;  // resolutions, and sizes in millimetres
        }
    }

  private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& changed) override {
            if (changed.state() & DirtyPen) pen = changed.pen();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& origin, const QTextItem& item) override {
            texts.push_back({item.text(), item.font(), pen.color(), origin});
        }
        Type type() const override { return User; }
        QPen pen;
        std::vector<DrawnText> texts;
    };
    QSize size_;
    mutable Engine engine_;
};

std::vector<DrawnText> record(QSize size, bool with_skull) {
    TextRecorder device(size);
    QPainter painter(&device);
    draw_splash_texts(painter, size, with_skull);
    painter.end();
    return device.texts();
}

/// The text's line box, measured with its own font on the recording device.
QRectF line_box(const DrawnText& drawn, QPaintDevice& device) {
    const QFontMetricsF metrics(drawn.font, &device);
    return {drawn.origin.x(), drawn.origin.y() - metrics.ascent(),
            metrics.horizontalAdvance(drawn.text), metrics.ascent() + metrics.descent()};
}

void expect_font(const QFont& font, int points, bool bold) {
    EXPECT_EQ(font.family(), "Courier");
    EXPECT_EQ(font.pointSize(), points);
    EXPECT_EQ(font.bold(), bold);
}

/// Centred horizontally on the full width and vertically in the band top..bottom.
void expect_centred(const DrawnText& drawn, QSize size, int top, int bottom) {
    TextRecorder device(size);
    const QRectF box = line_box(drawn, device);
    EXPECT_NEAR(box.center().x(), size.width() / 2.0, 1.0) << drawn.text.toStdString();
    EXPECT_NEAR(box.center().y(), (top + bottom) / 2.0, 1.0) << drawn.text.toStdString();
}

const QStringList SKULL = {
    "        ___________      ", "       /           \\    ", "      |  O       O  |   ",
    "      |      ^      |   ",  "      |   \\_____/   |   ", "       \\_         _/    ",
    "         |_______|      ",
};

TEST(Splash, DrawsTitleSkullAndFooterInWhite) {
    for (const QSize size : {QSize(800, 600), QSize(800, 400)}) {
        for (bool with_skull : {true, false}) {
            SCOPED_TRACE(std::to_string(size.height()) + (with_skull ? " with skull" : ""));
            const auto texts = record(size, with_skull);
            ASSERT_EQ(texts.size(), with_skull ? 9u : 2u);
            for (const auto& drawn : texts) EXPECT_EQ(drawn.colour, QColor(Qt::white));

            EXPECT_EQ(texts.front().text, "Ostrivan");
            expect_font(texts.front().font, 38, true);
            expect_centred(texts.front(), size, 40, 100);

            EXPECT_EQ(texts.back().text, "Aldervane");
            expect_font(texts.back().font, 14, true);
            expect_centred(texts.back(), size, size.height() - 100, size.height() - 50);

            for (int i = 0; with_skull && i < 7; ++i) {
                const DrawnText& line = texts[static_cast<std::size_t>(i) + 1];
                EXPECT_EQ(line.text, SKULL[i]);
                expect_font(line.font, 14, false);
                EXPECT_EQ(line.origin, QPointF(250, 250 + 25 * i));
            }
        }
    }
}

/// Whether a pixel is covered by white text: light in every channel, which neither
/// background is. Edges of glyphs are blended, so this asks for a quarter of white or so.
bool inked(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return std::min({c.red(), c.green(), c.blue()}) >= 80;
}

/// Pixels of white text inside `area`.
int white_pixels(const QImage& image, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) count += inked(image, x, y);
    }
    return count;
}

/// The band between y = top and y = bottom across the full width.
QRect band(const QImage& image, int top, int bottom) {
    return QRect(0, top, image.width(), bottom - top);
}

/// Far more of the picture is its background than text.
void expect_mostly(const QImage& image, const QColor& colour) {
    int matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) matching += image.pixelColor(x, y) == colour;
    }
    EXPECT_GT(matching, image.width() * image.height() * 9 / 10);
}

struct PictureCase {
    const char* name;
    QSize given;  // a splash.png of this size; empty: none; invalid: an unreadable one
    QSize result;
    QColor background;
    bool skull;
};

TEST(Splash, PictureIsTheCanvasOrTheScaledImageWithItsTexts) {
    const std::vector<PictureCase> cases = {
        {"no splash.png", QSize(0, 0), {800, 600}, BACKGROUND, true},
        {"unreadable splash.png", QSize(-1, -1), {800, 600}, BACKGROUND, false},
        {"800 x 600", {800, 600}, {800, 600}, PICTURE_COLOUR, false},
        {"1600 x 1200", {1600, 1200}, {800, 600}, PICTURE_COLOUR, false},
        {"1000 x 500", {1000, 500}, {800, 400}, PICTURE_COLOUR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        if (!c.given.isValid()) {
            write_file(folder / "splash.png", "this is not an image");
        } else if (!c.given.isEmpty()) {
            QImage given(c.given, QImage::Format_RGB32);
            given.fill(c.background);
            ASSERT_TRUE(given.save(QString::fromStdString(folder / "splash.png"), "PNG"));
        }
        const QImage image = splash_picture(QString::fromStdString(folder.path())).toImage();
        ASSERT_EQ(image.size(), c.result);
        expect_mostly(image, c.background);
        const int h = image.height();
        EXPECT_GT(white_pixels(image, band(image, 40, 100)), 0) << "title";
        EXPECT_GT(white_pixels(image, band(image, h - 100, h - 50)), 0) << "footer";
        // Between the bands (with room for fonts of any height) only the skull is white.
        const int skull = white_pixels(image, band(image, 110, h - 110));
        EXPECT_EQ(skull > 0, c.skull) << "skull";
    }
}

TEST(Splash, ScreenShowsThePictureAndStaysOnTop) {
    TempDir empty;
    const QString folder = QString::fromStdString(empty.path());
    const auto splash = create_splash(folder);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash->pixmap().toImage(), splash_picture(folder).toImage());
}

/// The horizontal extent of the white text in `area`, or an empty range.
std::pair<int, int> white_extent(const QImage& image, const QRect& area) {
    int left = image.width(), right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!inked(image, x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return {left, right};
}

TEST(Splash, SequenceShowsFourMessagesWhileTheEventLoopRuns) {
    TempDir empty;
    const auto splash = create_splash(QString::fromStdString(empty.path()));
    ASSERT_NE(splash, nullptr);
    QStringList messages;
    std::vector<QImage> shown;
    QObject::connect(splash.get(), &QSplashScreen::messageChanged, [&](const QString& message) {
        messages << message;
        EXPECT_TRUE(splash->isVisible());
        shown.push_back(splash->grab().toImage());
    });
    // Posted before: handled while the messages are shown, not after.
    bool event_loop_ran = false;
    QTimer::singleShot(0, [&] { event_loop_ran = messages.size() < 4; });
    // Each message for 1350 ms in the program; a millisecond here.
    EXPECT_EQ(SPLASH_STEP_MILLISECONDS, 1350);
    run_splash_sequence(*splash, 1);
    EXPECT_TRUE(event_loop_ran);
    const QString feeds(7, '\n');
    EXPECT_EQ(messages, (QStringList{feeds + "Initializing cryptographic modules...",
                                     feeds + "Loading security protocols...",
                                     feeds + "Preparing encryption engine...",
                                     feeds + "Ready to secure your files..."}));
    // White text at the bottom, centred; the picture itself has nothing there.
    const QImage picture = splash->pixmap().toImage();
    const QRect bottom(0, 550, 800, 50);
    ASSERT_EQ(white_pixels(picture, bottom), 0);
    for (const QImage& image : shown) {
        ASSERT_EQ(image.size(), QSize(800, 600));
        const auto [left, right] = white_extent(image, bottom);
        ASSERT_LT(left, right);
        EXPECT_NEAR((left + right) / 2.0, 400.0, 8.0);
    }
}

}  // namespace
}  // namespace ostrivan::testing
