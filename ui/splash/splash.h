#pragma once
// The start-up splash screen.

#include <QSize>
#include <QSplashScreen>
#include <QString>

#include <memory>

class QPainter;

namespace ostrivan {

/// Builds the splash screen from "splash.png" in `folder` (scaled to fit 800 x 600,
/// with title and footer drawn on it) or, without that file, from a drawn 800 x 600
/// canvas with title, skull drawing and footer. On failure prints
/// "Splash error: {error}" and returns nothing.
[[nodiscard]] std::unique_ptr<QSplashScreen> create_splash(const QString& folder);

/// The picture create_splash shows; throws std::runtime_error when it cannot be drawn.
[[nodiscard]] QPixmap splash_picture(const QString& folder);

/// Draws the white texts of a picture of `size`: the title, the skull drawing when
/// asked, and the footer.
void draw_splash_texts(QPainter& painter, const QSize& size, bool with_skull);

/// The start-up messages, in the order they are shown.
extern const char* const SPLASH_MESSAGES[4];
/// Total time the splash screen is shown, in milliseconds.
inline constexpr int SPLASH_MILLISECONDS = 5400;

/// The time each start-up message is shown.
inline constexpr int SPLASH_STEP_MILLISECONDS = SPLASH_MILLISECONDS / 4;

/// Shows the splash and steps it through the four messages, each for `step_ms`, the event
/// loop running meanwhile (a timer keeps the time; nothing sleeps); returns once the last
/// message has had its time.
void run_splash_sequence(QSplashScreen& splash, int step_ms = SPLASH_STEP_MILLISECONDS);

}  // namespace ostrivan
